// One map of the main window, drawn from the model: the area map (group plates of the
// current area and the lines between linked groups) or the group map (the background
// picture of the current group, the lines between linked nodes, node plates with their
// state frames, names and labels). Plates are pressed, moved, snapped and dropped here;
// right clicks select the plate and then ask the host for its menu. The link pick and
// the labels take their share of the mouse through MapEditHooks; links and labels are
// drawn by link_draw and label_draw, in the fonts of the settings (map_fonts).
#pragma once

#include <wx/scrolwin.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "map_model.h"

class MapCanvasHost {
 public:
  virtual ~MapCanvasHost() = default;
  // The selection changed on the map: the tree must show it.
  virtual void MapSelectionChanged() = 0;
  virtual void NodePlateMenu(int node, const wxPoint& screen) = 0;
  virtual void GroupPlateMenu(int group, const wxPoint& screen) = 0;
  // Right click outside any plate, at a point of the map (logical coordinates).
  virtual void MapMenu(bool area_map, const wxPoint& logical, const wxPoint& screen) = 0;
  // A dropped node plate: its new place (for the debug panel's button).
  virtual void PlateDropped(int left, int top) {}
  virtual void FocusTree() {}
  // The plate's state frame is drawn white (the alarm blink) while this is true.
  virtual bool PlateWhite(int node) { return false; }
};

class TMapCanvas;

// What the map editor (link pick, labels) sees of the mouse on a map. The Label* calls
// come before the plates see the event and return true when they took it.
class MapEditHooks {
 public:
  virtual ~MapEditHooks() = default;
  virtual bool LabelPress(TMapCanvas& map, const wxPoint& logical) { return false; }
  virtual bool LabelDrag(TMapCanvas& map, const wxPoint& logical) { return false; }
  virtual bool LabelRelease(TMapCanvas& map) { return false; }
  virtual bool LabelMenu(TMapCanvas& map, const wxPoint& logical, const wxPoint& screen) { return false; }
  // A left press on a node plate (group map) or on a group plate or name (area map),
  // before the map selects it.
  virtual void PlatePress(bool area_map, int node_or_group) {}
  // The dotted circle of a label being dragged, nullptr when none.
  virtual const TMapCtl* DragCircle() const { return nullptr; }
};

class TMapCanvas : public wxScrolledCanvas {
 public:
  TMapCanvas(wxWindow* parent, bool area_map, MapCanvasHost* host);

  // The model changed: plates kept inside the map, new virtual size and a repaint.
  void Rebuild();
  void SetEditHooks(MapEditHooks* hooks) { hooks_ = hooks; }
  // The right click on a point: the plate under it is selected, then its menu (or the
  // label's, or the map's) is asked for.
  void RightClickAt(const wxPoint& logical, const wxPoint& screen);
  // Width of the picture of a node's plate.
  int PictureWidth(int node) { return NodePicture(node).GetWidth(); }
  // Group map: the background picture of a group (ShowMapImage); -1 or no picture: none.
  void ShowMapImage(int group);
  // Loads a picture file into the cache of background pictures; false with err.
  static bool PIC_Load(const std::string& path, std::string& err);
  // Scrolls so that a node's plate is in view (MAP_SETFOCUS_DEV).
  void ScrollToNode(int node);
  // Draws the map as shown into a bitmap of the client size.
  wxBitmap Render();

  bool area_map() const { return area_map_; }
  bool has_background() const { return bg_.IsOk(); }
  // What the last paint drew: node numbers (group map) or group indices (area map).
  const std::vector<int>& drawn() const { return drawn_; }

  // Mouse handling on logical points, used by the events and by tests.
  void PressAt(const wxPoint& logical, bool left);
  void DragTo(const wxPoint& logical);
  void ReleaseAt(const wxPoint& logical, bool left);
  void DoubleClickAt(const wxPoint& logical);
  // A double click on a node plate (group map): the node's window opens.
  std::function<void(int node)> on_plate_dclick;
  // Plate under a point: node number (0 none) / group index (-1 none).
  int NodeAt(const wxPoint& logical) const;
  int GroupAt(const wxPoint& logical) const;
  // The move frame (Border / BorderGr) and whether it shows.
  const wxRect& frame() const { return frame_; }
  bool frame_visible() const { return frame_visible_; }

 private:
  void OnPaint(wxPaintEvent&);
  void OnMouse(wxMouseEvent&);
  void Draw(wxDC& dc);
  void DrawFrames(wxDC& dc, const std::vector<int>& nodes);
  void DrawNode(wxDC& dc, int n);
  const wxBitmap& NodePicture(int n);

  bool area_map_;
  MapCanvasHost* host_;
  MapEditHooks* hooks_ = nullptr;
  wxBitmap bg_;
  std::vector<int> drawn_;
  int press_node_ = 0;
  int press_group_ = -1;
  wxRect frame_;
  bool frame_visible_ = false;
  bool left_down_ = false;
  static std::map<std::string, wxBitmap> pictures_;  // background pictures by path
  std::map<std::string, wxBitmap> icons_;            // own plate pictures by path
};
