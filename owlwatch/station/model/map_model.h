// The loaded map apart from the node records themselves: areas, groups, parameter labels,
// sensor names of TP nodes, links between nodes and between groups, the selection, and
// the drawable controls of every plate. Also the life cycle of these objects: creation of
// areas, groups, nodes and labels, cloning, and the deferred deletion of nodes, groups and
// areas.
//
// Everything lives on the main thread. The model is the truth: the navigation tree and
// the two maps are views that read it (IMapView tells them what changed). Hierarchy:
// an area holds an ordered list of group indices, a group holds an ordered list of node
// numbers (tree order), and every node knows its group (DEV_GROUP).
//
// Controls are not window objects: each plate, name, state shape and label is a TMapCtl
// record made from a template descriptor (TCtlTemplate) by fCreateClone. The map canvases
// draw them and hit-test them. The node record's GuiHandle fields (Plate, NameLabel,
// StatLabel, Img.Shape) point at the node's TMapCtl records.
//
// The side effects that belong to other parts of the station reach them through three
// small interfaces installed at start: IPollControl (poll threads), IJournal (action
// log) and IMapView (tree, maps, dialogs' progress). Each has a default that does
// nothing harmful, so tests install only what they look at.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "node_model.h"
#include "notify.h"

// ---------------------------------------------------------------------------------
// Controls: template descriptors and their clones
// ---------------------------------------------------------------------------------

// A drawable control of a map. Positions are client coordinates of the map canvas.
struct TMapCtl {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;
  std::string Text;  // labels: the text shown
  std::string Hint;  // plates: the tool tip
  bool Exists = false;  // created (false for a control never cloned or freed)
  bool contains(int x, int y) const {
    return Exists && Visible && x >= Left && y >= Top && x < Left + Width && y < Top + Height;
  }
};

// A template descriptor: what fCreateClone copies.
struct TCtlTemplate {
  const char* Name;
  int Left, Top, Width, Height;
  bool Visible;      // copied only for images (plates); other clones come out visible
  bool IsImage;
  int FontSize;      // labels
  bool Bold;
};

// The form's templates.
extern const TCtlTemplate T_PlateThread;  // node plate 30 x 30
extern const TCtlTemplate T_DevName;      // node name under the plate
extern const TCtlTemplate T_StatLabel;    // statistic label
extern const TCtlTemplate T_DevShape;     // state frame behind a node plate
extern const TCtlTemplate T_ParamLabel;   // parameter label
extern const TCtlTemplate T_PlateGroup;   // group plate 30 x 30
extern const TCtlTemplate T_GroupName;    // group name under the plate
extern const TCtlTemplate T_GrShape;      // state frame behind a group plate

// A new control from a template at (left, top); -1 takes the template's value. Images
// keep the template's visibility; every other clone comes out visible.
TMapCtl fCreateClone(const TCtlTemplate& tmpl, int left = -1, int top = -1);

// The controls of one node on the group map, with its state frame's look.
struct TNodeCtls {
  TMapCtl Plate, NameLabel, StatLabel, Shape;
  uint32_t ShapeColor = 0x808000;  // 0xRRGGBB (olive until the first refresh)
  uint32_t PenColor = 0x000000;
  int PenWidth = 1;
  // A name read with a map is measured when its node is first shown (Devs_Click): the
  // group map shows one group's names, and each measurement lays the text out anew.
  bool NameWidthPending = false;
};
extern OneBased<TNodeCtls, DEV_MAX> NODE_CTLS;

// ---------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------

struct TAreaRec {
  std::string Name;            // text of the area's tree item
  bool Survey = false;         // map key Survey
  std::vector<int> Groups;     // its groups (indices in GROUPS) in tree order
  uint32_t Id = 0;             // identity that survives index shifts
  bool Deleting = false;       // "Удаление области..."
};

struct TStructGr {
  bool Used = true;
  std::string Name;            // text of the group's tree item
  int Area = -1;               // index in AREAS of its area
  TMapCtl NameLabel, Plate, Shape;
  bool IcoTrans = true;
  std::string BG;              // background picture of the group map
  bool HasAlarm = false;       // a polled node of the group is in alarm or without link
  bool Survey = false;         // polling of the whole group is stopped
  std::vector<int> Nodes;      // its nodes in tree order
  uint32_t Id = 0;
  bool Deleting = false;       // "Удаление группы..."
  uint32_t ShapeColor = 0x00FF00;
  uint32_t PenColor = 0x000000;
  int PenWidth = 1;
  bool NameWidthPending = false;  // as a node's: measured when first shown (Devs_Click)
};

struct TParamLabel {
  int DevID = 0;    // 1..DEV_MAX
  int SlotID = 0;   // 1..SLOT_MAX
  int ParamID = 0;  // 1..PAR_MAX
  std::string BorderValue;
  TMapCtl Lbl;
  bool Past = false;  // the value is past the threshold: drawn red (RefreshLabels)
};

struct TTPDat {
  int DevID = 0;
  std::array<std::string, 8> DatName;  // sensor names 1..8 at [0..7]
};

extern std::vector<TAreaRec> AREAS;
extern std::vector<TStructGr> GROUPS;
extern std::vector<TParamLabel> PARAM_LABELS;
extern std::vector<TTPDat> TP_DATS;
// The group of each node (index in GROUPS), -1 for none; index 0 unused.
extern std::array<int, DEV_MAX + 1> DEV_GROUP;

// GR_LINKS: square table of the groups, symmetric.
class TGrLinks {
 public:
  int size() const { return n_; }
  bool get(int g, int h) const;
  void set(int g, int h, bool v);  // sets both cells
  void grow();                     // one more row and column, all false
  void remove(int g);              // drops row and column g
  void clear() { n_ = 0; cells_.clear(); }

 private:
  int n_ = 0;
  std::vector<uint8_t> cells_;
};
extern TGrLinks GR_LINKS;

// DEV_LINKS: DEV_MAX x DEV_MAX bytes indexed by two node numbers from 1; a cell holds
// 0, a TLinkKind 1..7 or ten times one. A node's row is made when a link of it is first
// set and dropped when the node's links are cleared: most nodes of a large map have no
// link, and a table of zeros need not be held.
enum TLinkKind : uint8_t {
  LK_NONE = 0, LK_LINE = 1, LK_DP_TRANSDP = 2, LK_DP_ENDDP = 3, LK_TRANSDP = 4,
  LK_ENDDP = 5, LK_CURRENTLOOP = 6, LK_INFSIGNAL = 7,
};
class TDevLinks {
 public:
  TDevLinks();
  uint8_t get(int a, int b) const;
  void set(int a, int b, uint8_t v);  // one cell; v must be a valid cell value
  void clear_node(int n);             // row and column n
  void clear_all();
  // Stores a link picked from p to q (kind 0 removes it): [p][q] = k, [q][p] = 10 k.
  void pick(int p, int q, uint8_t kind);
 private:
  void put(int a, int b, uint8_t v);
  std::vector<std::unique_ptr<uint8_t[]>> rows_;  // node - 1 -> its row; none while all 0
  std::vector<uint32_t> count_;                   // set cells in each node's row and column

};
extern TDevLinks DEV_LINKS;
// True for 0, 1..7 and 10, 20 .. 70.
bool IsLinkCellValue(int v);
// The value seen from the other end of a link: v x 10 below 10, v div 10 from 10 on.
uint8_t LinkOtherEnd(uint8_t v);

// ---------------------------------------------------------------------------------
// Selection and map state
// ---------------------------------------------------------------------------------

// CUR_DEV (the selected node) is declared with the engine's station state (notify.h).
extern int CUR_AREA;         // index in AREAS, -1 none
extern int CUR_GROUP;        // index in GROUPS, -1 none
extern int CUR_SLOT;         // slot of CUR_DEV chosen in the tree, 0 none
extern double MAP_SCALE;     // 1.0; nothing changes it
extern uint16_t AREA_COUNTER, GROUP_COUNTER;
extern bool MAP_LOADING;     // a map file is being opened
extern bool MAP_MODIFIED;
extern bool GR_CHANGED;
extern bool MAP_DRAGGED;
extern bool PLATE_DBLCLICKED;
extern bool SHOW_LABELS;     // tool button ShowLabel is down
extern bool MAP_EDIT;        // tool button MapEdit is down

// Node dialog globals.
extern int EDIT_INDEX;       // 0 or less: add mode; n: edit node n
extern int ADD_DEV_NUM, ADD_DEV_LEFT, ADD_DEV_TOP;
extern std::string ADD_PRESET_IP;
extern std::string ADD_ICO_PATH;
extern std::array<std::string, 8> TP_NAMES;
extern const std::array<std::string, 8> TP_DEF_NAMES;

// Default names proposed by the add dialogs.
std::string NextAreaName();   // "Область " + (AREA_COUNTER + 1)
std::string NextGroupName();  // "ГруппаIP " + (GROUP_COUNTER + 1)

// ---------------------------------------------------------------------------------
// Interfaces to the rest of the station
// ---------------------------------------------------------------------------------

// Poll threads of the nodes.
class IPollControl {
 public:
  virtual ~IPollControl() = default;
  // Creates the node's poll thread, paused (TThrHttp_Create).
  virtual void CreateThread(int node, int kind) = 0;
  // Polling on/off (DEV_POLL_ONOFF): 0 off, 1 on, 2 toggle, 3 restore PollSaved.
  virtual void PollOnOff(int node, int mode) = 0;
  // Asks for the deletion of a node (Thread_NeedDest): polling on, DelReq.
  virtual void NeedDest(int node) = 0;
  // Asks the node's thread to end (Thread_DelStart); its last report later removes the
  // node through Thr_Panel_Destroy.
  virtual void DelStart(int node) = 0;
  // The node has a poll thread.
  virtual bool HasThread(int node) = 0;
  // The node's kind changed: the old thread is cut off and ended, a new one made for the
  // new kind, resumed unless the old one was paused.
  virtual void ReplaceThread(int node, int kind) = 0;
};

// A poll control without threads: polling flags only; a thread asked to end "ends" at
// once and is handed out by TakeEnded (the station then calls Thr_Panel_Destroy). Used
// until the engine's threads are wired, and by tests.
class LocalPollControl : public IPollControl {
 public:
  void CreateThread(int node, int kind) override;
  void PollOnOff(int node, int mode) override;
  void NeedDest(int node) override;
  void DelStart(int node) override;
  bool HasThread(int node) override;
  void ReplaceThread(int node, int kind) override;
  // Nodes whose thread has ended since the last call.
  std::vector<int> TakeEnded();
  std::array<bool, DEV_MAX + 1> threads{};
  int replaced = 0;

 private:
  std::vector<int> ended_;
};

// The action log.
class IJournal {
 public:
  virtual ~IJournal() = default;
  // An action without a node: group, address and name columns "---".
  virtual void WriteAction(const std::string& text) = 0;
  // An action on a node (its group, address text and name).
  virtual void WriteLogAct(int node, const std::string& text) = 0;
};

// What the views must know.
class IMapView {
 public:
  virtual ~IMapView() = default;
  // Areas, groups or nodes were added, removed or renamed: the tree must follow.
  virtual void StructureChanged() {}
  // Devs_Click: show the maps of the selection.
  virtual void ShowMaps() {}
  // The background picture of the group map (ShowMapImage).
  virtual void ShowMapImage(int group) {}
  // The tree must select the item of this object (area, group or node).
  virtual void SelectArea(int area) {}
  virtual void SelectGroup(int group) {}
  virtual void SelectNode(int node) {}
  // Tree and maps disabled while a group is being deleted.
  virtual void SetMapsEnabled(bool enabled) {}
  // Width in pixels of a label text (single line) in a font.
  virtual int TextWidth(const std::string& text, int font_size, bool bold);
  // A progress line of the map loader (Wait_msg).
  virtual void WaitMsg(const std::string& text) {}
  // The 1 s tick should come soon (after 20 ms).
  virtual void TickSoon() {}
};

void SetPollControl(IPollControl* p);  // nullptr restores the local one
IPollControl& PollControl();
void SetJournal(IJournal* j);          // nullptr restores the debug-log journal
IJournal& Journal();
void SetMapView(IMapView* v);          // nullptr restores the silent view
IMapView& MapView();

// ---------------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------------

struct TPoint {
  int x = 0, y = 0;
  bool operator==(const TPoint&) const = default;
};
// The k-th object from 0: top = 16 + (k mod 8)(h + 4), left = 16 + (k div 8)(w + 4).
TPoint GridPlace(int k, int w, int h);
// Each coordinate to (value div 10) x 10, truncating toward zero.
void Snap_Coords(int& x, int& y);
// Name label under a plate: top = plate top + plate height + 1, centred.
void SetCoords(const TMapCtl& plate, TMapCtl& label);
// State frame of a node: 2 px larger on every side; of a group: 1 px.
void DEV_SHAPE_SET_COORDS(int node);
void GROUP_SHAPE_SET_COORDS(int group);

// ---------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------

// Everything empty (start, tests): tables, links, selection, counters, node records.
void MapModelReset();
// While on, creations refresh no view (the map loaders show the maps once at the end).
void MapBatch(bool on);
// Text, size and place of a node's name label from its record.
void NodeNameLabelRefresh(int node);
// The names on the maps of the current area and group whose width is still to be
// measured (read with a map, not shown since) are measured now: a map drawn while a map
// is being read places them as it will after the load.
void MeasureShownNames();

// The smallest free node number, or 0 when the table is full.
int Thread_FindNew();

// Appends an area, selects it (CUR_AREA, CUR_GROUP -1, CUR_DEV 0) and shows the maps.
int AddArea(const std::string& name);
// Creates a group in the current area (or the last; "Область 1" when none) and selects
// it; returns its index.
int Group_Add(const std::string& name, int top, int left, const std::string& picture);
// Creates a node from the settings fields of rec in the current group (a new group when
// none is selected); returns its number or -1 when the table is full.
int Thread_Add(const T3UDev& rec, bool own_sensor_names);
// Appends a parameter label of node/slot/param at (left, top). False (nothing added)
// when a number is out of range.
bool Label_Add(int node, int slot, int param, const std::string& border, int left, int top);
void LabelDelete(int index);
void TPDatDelete(int index);
// Index in TP_DATS of the node's entry, -1 when none.
int TPDatFind(int node);
// Adds a copy of the node beside it; returns the clone's number or -1.
int Clone(int node);
// The clone's name: "(копия)" appended unless already present, cut to 50 characters.
std::string CloneName(const std::string& name);

// Copies the settings fields of a node record.
void DEV_PARAMS_DEV2DEV(T3UDev& dst, const T3UDev& src);

// Removes a node whose poll thread has ended.
void Dev_Del(int node);
// Called when a node's poll thread has ended; errors are swallowed.
void Thr_Panel_Destroy(int node);

// Group and area deletion. Each deletion keeps its own target (the group or area it was
// started for), whatever the selection does meanwhile.
void Group_Delete(int group);
bool checkGr(int group);
void Area_Delete(int area);
bool checkArea(int area);
// One tick of the group deletion timer and of the area deletion timer; true while
// either has work left.
bool DeleteTimerTick();
bool DelAreaTimerTick();
bool DeletionPending();
// The deletion part of the 1 s tick: a node whose deletion was asked and not started
// gets its thread asked to end.
void Threads_CheckDeletions();

// Starts deleting every area (map clearing); DoomsdayTick reports true once AREAS is
// empty.
void ClearAll();

// Lookups.
int Find_Group_DEV(int node);             // group of a node, -1
int Find_Group_ByName(std::string_view name);
int Find_Area_ByName(std::string_view name);
int Find_Group_ById(uint32_t id);
int Find_Area_ById(uint32_t id);
int Find_Dev_ByPlate(const void* ctl);    // node whose plate is ctl, 0
int Find_Group_ByPlate(const void* ctl);  // group whose plate is ctl, -1

// ---------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------

enum class TreeRefKind { None, Root, Area, Group, Node, Slot };
struct TTreeRef {
  TreeRefKind kind = TreeRefKind::None;
  int index = 0;  // area, group or node number
  int slot = 0;   // slot of a slot item
  bool operator==(const TTreeRef&) const = default;
};

// MainTreeClick for the selected item (also run after every programmatic selection):
// sets CUR_AREA, CUR_GROUP, CUR_DEV, CUR_SLOT and GR_CHANGED, and shows the maps.
void MainTreeClick(const TTreeRef& item);
// The tree item of the current selection.
TTreeRef CurrentTreeRef();
// ShowAreaMap and ShowGrMap on the model: visibility of every plate.
void Devs_Click();
// Texts of the tree.
std::string AreaTreeText(int area);
std::string GroupTreeText(int group);
std::string NodeTreeText(int node);
std::string SlotTreeText(int node, int slot);
// Map link of a node (kind NK_OTHER, console path "maplink"): the tree item its
// parameters name (first by text ignoring case, then "[" + text + "]"), depth first.
TTreeRef FindMapLinkTarget(int node);

// Rights: true for the administrator; otherwise the "no rights" message is shown
// through the view's message function and false returned.
extern std::function<void()> NoRightsHook;
bool CheckAdmin();
constexpr const char* NO_RIGHTS_TEXT = "У вас нет прав для этого действия!";
