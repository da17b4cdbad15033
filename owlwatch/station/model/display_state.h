// What the tree and the maps show for the state of nodes, slots, groups and areas: the
// display state of a node, the colours of the state frames, the tree images. The 1 s
// tick calls RefreshDisplayModel; the views then repaint only what changed.
#pragma once

#include <cstdint>
#include <vector>

#include "map_model.h"

// Colours as 0xRRGGBB.
constexpr uint32_t COL_LIME = 0x00FF00, COL_RED = 0xFF0000, COL_GRAY = 0x808080, COL_YELLOW = 0xFFFF00,
                   COL_MAROON = 0x800000, COL_BTNFACE = 0xF0F0F0, COL_OLIVE = 0x808000, COL_SILVER = 0xC0C0C0,
                   COL_BLUE = 0x0000FF, COL_BLACK = 0x000000, COL_SEL_NODE = 0x44BAFF;

// Tree images (index in the tree's image list).
enum TreeImage : int {
  IMG_AREA = 0, IMG_OTHER = 4, IMG_3U = 5, IMG_SLOT_NORMA = 6, IMG_GROUP = 7, IMG_ALARM = 8, IMG_MASKED = 9,
  IMG_NOLINK = 10, IMG_UDP = 11, IMG_ROOT = 12, IMG_WAITING = 14, IMG_OTHER_NOANS = 15, IMG_AREA_ALARM = 16,
  IMG_GROUP_ALARM = 17, IMG_ANCHOR = 18, IMG_REG = 20, IMG_STOPPED = 21,
};
constexpr int TREE_IMAGE_COUNT = 22;

// DEV_RefreshState: computes (and stores) the node's display state.
TDevState DEV_RefreshState(T3UDev& d);
uint32_t DevStateColor(int state);
// The tree image of a new node item by kind.
int NodeKindImage(int kind);
// Main_RefreshTree's choice for a node; -1 = no change from current.
int NodeTreeImage(const T3UDev& d, int current);
int SlotTreeImage(int level);
int GroupTreeImage(int group);
// Area image from its Survey mark and whether a group item under it shows 17.
int AreaTreeImage(int area);

// Groups_Check: the alarm mark of every group, and the look of every group frame.
void Groups_Check();
// The look of one node's frame: selection outline every time, state and colour; true
// when the look changed (the plate must be repainted).
bool DEV_RefreshIcon(int node);
// The look of every node frame (selection outline every time, colour on state change).
// Returns the nodes whose look changed.
std::vector<int> Nodes_RefreshIcons();
