// The editing side of the maps, wired into the main window as one component: the link
// pick started from a plate's "Связи" submenu and completed on the maps, the parameter
// labels (menu, dialog, drag on their circle, the 1 s refresh) and the statistic labels
// of the tool bar ("Стат.параметр: ", BrdBox, PrmBox, "Отобразить").
//
// Main thread only. The editor is owned by the main window; it keeps pointers to the two
// maps and the two tool-bar boxes, which live as long as the window. It hooks itself into
// both maps (MapEditHooks) and binds the boxes itself.
#pragma once

#include <wx/combobox.h>
#include <wx/window.h>

#include <functional>

#include "link_pick.h"
#include "map_canvas.h"
#include "map_menus.h"
#include "param_labels.h"

class MapEditor : public MapEditHooks {
 public:
  MapEditor(wxWindow* frame, TMapCanvas* area_map, TMapCanvas* group_map, wxComboBox* brd, wxComboBox* prm);

  // The plate menu items of this component: LinkKind (tag = kind) and CM_AddLabel.
  // Group links: group >= 0 with node 0.
  void Command(MenuId id, int tag, int node, int group);
  // "Добавить метку", "Изменить метку", "Удалить метку".
  void CM_AddLabelClick(int node);
  void ChangeLabClick(int index);
  void DelLabClick(int index);
  // BrdBox chosen: PrmBox refilled.
  void BrdBoxClick();
  // "Отобразить".
  void ShowLabBtnClick();
  // The 1 s tick (after login): labels and statistic labels refreshed, boards added to
  // BrdBox, a pick of another user dropped.
  void Tick();

  LinkPick& pick() { return pick_; }
  // Whether a label menu would open now (tests), and the label under a point (-1).
  int LabelAt(const wxPoint& logical) const;
  int StatLabelAt(const wxPoint& logical) const;
  // Tests: the label menu is not shown but its items recorded.
  bool popups_enabled = true;
  int last_label_menu = -1;

  // --- MapEditHooks -----------------------------------------------------------------
  bool LabelPress(TMapCanvas& map, const wxPoint& p) override;
  bool LabelDrag(TMapCanvas& map, const wxPoint& p) override;
  bool LabelRelease(TMapCanvas& map) override;
  bool LabelMenu(TMapCanvas& map, const wxPoint& p, const wxPoint& screen) override;
  void PlatePress(bool area_map, int node_or_group) override;
  const TMapCtl* DragCircle() const override { return drag_.active ? &drag_.circle : nullptr; }

 private:
  bool RunLabelForm(int index, int node);
  void SetCursor(bool cross);

  wxWindow* frame_;
  TMapCanvas *area_, *group_;
  wxComboBox *brd_, *prm_;
  LinkPick pick_;
  TLabelDrag drag_;
};
