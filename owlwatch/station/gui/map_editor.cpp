/*
 * Gives the link pick and the labels their share of the mouse on both maps, and keeps label texts
 * and the statistic choices up to date. The canvases call it as their MapEditHooks: LabelPress
 * starts drag_, LabelDrag moves it and LabelRelease ends it, and a true result keeps the event
 * from the plates. Plate presses go on to pick_, which Command has started with a link kind.
 */
#include "map_editor.h"

#include <wx/menu.h>

#include <algorithm>

#include "label_form.h"
#include "session_state.h"
#include "ui_dialogs.h"

namespace {
void SetItems(wxComboBox* box, const std::vector<std::string>& items) {
  wxArrayString a;
  for (const auto& s : items) a.Add(W(s));
  box->Set(a);
}
}  // namespace

// The canvases and the callbacks hold plain pointers to this object, so it must stay at its
// address for as long as they may use it.
MapEditor::MapEditor(wxWindow* frame, TMapCanvas* area_map, TMapCanvas* group_map, wxComboBox* brd, wxComboBox* prm)
    : frame_(frame), area_(area_map), group_(group_map), brd_(brd), prm_(prm) {
  area_->SetEditHooks(this);
  group_->SetEditHooks(this);
  pick_.current_user = [] { return CUR_USER; };
  pick_.on_cursor = [this](bool cross) { SetCursor(cross); };
  // True redraws the area map, where lines join groups; false redraws the group map, where they
  // join nodes.
  pick_.on_stored = [this](bool group_map_changed) {
    if (group_map_changed) area_->Rebuild();
    else group_->Rebuild();
  };
  brd_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { BrdBoxClick(); });
}

void MapEditor::SetCursor(bool cross) {
  // wxNullCursor gives the windows their default cursor back.
  const wxCursor c = cross ? wxCursor(wxCURSOR_CROSS) : wxNullCursor;
  area_->SetCursor(c);
  group_->SetCursor(c);
}

void MapEditor::Command(MenuId id, int tag, int node, int group) {
  if (id == MenuId::CM_AddLabel) return CM_AddLabelClick(node);
  if (id != MenuId::LinkKind) return;
  // A node takes precedence over a group. Its tag is limited to 0 to 7, so 9 becomes 7; for a
  // group only zero or not zero counts.
  if (node != 0) pick_.StartNode(node, uint8_t(std::clamp(tag, 0, 7)));
  else if (group >= 0) pick_.StartGroup(group, tag != 0);
}

// ---------------------------------------------------------------------------------
// Parameter labels
// ---------------------------------------------------------------------------------

bool MapEditor::RunLabelForm(int index, int node) {
  // Index -1 with a node is for a new label; an existing one comes as its index with node 0. The
  // model is declared before the dialog that uses it, so it is destroyed after it.
  TLabelFormModel m;
  m.Show(index, node);
  TLabelForm dlg(frame_, m);
  const bool done = Ui().ShowModal(dlg) == wxID_OK;
  group_->Rebuild();
  return done;
}

void MapEditor::CM_AddLabelClick(int node) {
  if (!CheckAdmin()) return;
  if (node < 1 || node > DEV_MAX || !DEVS[node].Used) return;
  CUR_DEV = node;
  RunLabelForm(-1, node);
  MAP_MODIFIED = true;
}

void MapEditor::ChangeLabClick(int index) {
  if (!CheckAdmin()) return;
  if (index < 0 || index >= int(PARAM_LABELS.size())) return;
  RunLabelForm(index, 0);
}

void MapEditor::DelLabClick(int index) {
  if (!CheckAdmin()) return;
  if (index < 0 || index >= int(PARAM_LABELS.size())) return;
  LabelDelete(index);
  MAP_MODIFIED = true;
  group_->Rebuild();
}

int MapEditor::LabelAt(const wxPoint& p) const {
  // Goes from the last label to the first, so the later one wins where labels overlap.
  for (int i = int(PARAM_LABELS.size()) - 1; i >= 0; --i)
    if (PARAM_LABELS[std::size_t(i)].Lbl.contains(p.x, p.y)) return i;
  return -1;
}

int MapEditor::StatLabelAt(const wxPoint& p) const {
  if (CUR_GROUP < 0 || CUR_GROUP >= int(GROUPS.size())) return 0;
  for (int n : GROUPS[std::size_t(CUR_GROUP)].Nodes)
    if (NODE_CTLS[n].StatLabel.contains(p.x, p.y)) return n;
  return 0;
}

bool MapEditor::LabelPress(TMapCanvas& map, const wxPoint& p) {
  if (map.area_map()) return false;
  const int i = LabelAt(p);
  // Parameter labels come before statistic ones, which are looked up only when no parameter label
  // is hit.
  const int s = i < 0 ? StatLabelAt(p) : 0;
  if (i < 0 && s == 0) return false;
  // A label takes the press; only the map editing mode moves it.
  if (MAP_EDIT) {
    drag_ = i >= 0 ? LabelDragStart(i, false) : LabelDragStart(s, true);
    map.Refresh(false);
  }
  return true;
}

bool MapEditor::LabelDrag(TMapCanvas& map, const wxPoint& p) {
  if (!drag_.active) return false;
  // If editing is switched off during a drag, the label stops moving, but the event is still
  // taken.
  if (MAP_EDIT) LabelDragTo(drag_, {p.x, p.y});
  map.Refresh(false);
  return true;
}

bool MapEditor::LabelRelease(TMapCanvas& map) {
  if (!drag_.active) return false;
  drag_ = TLabelDrag{};
  if (MAP_EDIT) MAP_MODIFIED = true;
  map.Rebuild();
  return true;
}

bool MapEditor::LabelMenu(TMapCanvas& map, const wxPoint& p, const wxPoint& screen) {
  if (map.area_map()) return false;
  const int i = LabelAt(p);
  // Statistic labels are not looked up here, so a right click on one goes on to the plate or the
  // map.
  if (i < 0) return false;
  // Users other than the administrator get no label menu; the click is still the label's.
  if (!IS_ADMIN) return true;
  // Recorded before the popup check, so the label hit is known even when popups are disabled.
  last_label_menu = i;
  if (!popups_enabled) return true;
  wxMenu menu;
  menu.Append(1, W("Изменить метку"));
  menu.Append(2, W("Удалить метку"));
  // Waits for the choice; a menu closed without one returns neither 1 nor 2, and nothing happens.
  const int chosen = frame_->GetPopupMenuSelectionFromUser(menu, frame_->ScreenToClient(screen));
  if (chosen == 1) ChangeLabClick(i);
  else if (chosen == 2) DelLabClick(i);
  return true;
}

void MapEditor::PlatePress(bool area_map, int x) {
  if (area_map) pick_.PressGroup(x);
  else pick_.PressNode(x);
}

// ---------------------------------------------------------------------------------
// Statistic labels and the tick
// ---------------------------------------------------------------------------------

void MapEditor::BrdBoxClick() {
  SetItems(prm_, StatParams(CUR_GROUP, U(brd_->GetStringSelection())));
  // The parameters belong to the chosen board, so a choice made for the previous board is cleared.
  prm_->SetSelection(wxNOT_FOUND);
}

void MapEditor::ShowLabBtnClick() {
  ShowStatLabels(CUR_GROUP, U(brd_->GetStringSelection()), U(prm_->GetStringSelection()));
  group_->Rebuild();
}

void MapEditor::Tick() {
  if (!LOGGED_IN) return;
  pick_.CheckUser();
  int changed = RefreshLabels();
  changed += RefreshStatLabels(CUR_GROUP);
  // Both refreshes report how much changed; the map is repainted only when that is not zero.
  if (changed) group_->Refresh(false);
  std::vector<std::string> current;
  for (unsigned i = 0; i < brd_->GetCount(); ++i) current.push_back(U(brd_->GetString(i)));
  // New boards are appended instead of filling the list again, so the user's current choice stays.
  for (const auto& b : StatBoardsToAdd(CUR_GROUP, current)) brd_->Append(W(b));
}
