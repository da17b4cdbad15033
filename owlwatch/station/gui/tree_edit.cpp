/*
 * Renames areas and groups and moves map objects by dragging tree items. A drag starts in
 * OnBeginDrag, which stores the object and starts the timer; ticks then scroll, expand items and
 * set the cursor until OnEndDrag stops them and queues Drop. DragAccepts only steers the cursor,
 * while TreeDrop makes the final decision.
 */
#include "tree_edit.h"

#include <wx/settings.h>

#include "mlog.h"
#include "ui_dialogs.h"

TTreeEdit::TTreeEdit(wxWindow* owner, wxTreeCtrl* tree, Hooks hooks)
    : owner_(owner), tree_(tree), hooks_(std::move(hooks)) {
  tree_->Bind(wxEVT_TREE_BEGIN_DRAG, &TTreeEdit::OnBeginDrag, this);
  tree_->Bind(wxEVT_TREE_END_DRAG, &TTreeEdit::OnEndDrag, this);
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DragTimerTick(); });
}

TTreeEdit::~TTreeEdit() { timer_.Stop(); }

void TTreeEdit::RenameClick() {
  if (!CheckAdmin()) return;
  // A selected group takes precedence: the area is renamed only when CUR_GROUP is negative.
  const bool area = CUR_GROUP < 0;
  if (area && CUR_AREA < 0) {
    mLog("Не найден Sender");
    return;
  }
  const int index = area ? CUR_AREA : CUR_GROUP;
  std::string name = area ? AreaTreeText(index) : GroupTreeText(index);
  if (!Ui().Input(owner_, area ? "Переименование области" : "Переименование группы",
                  area ? "Введите название области" : "Введите название группы", name))
    return;
  const std::string refusal = NameRefusal(name, area, index);
  if (!refusal.empty()) {
    Ui().Message(owner_, refusal, "3U-OVERWARDEN", BoxIcon::Warning);
    return;
  }
  if (area ? !RenameArea(index, name) : !RenameGroup(index, name)) return;
  Journal().WriteAction(area ? "Область изменена" : "Группа изменена");
  MapView().ShowMaps();
}

void TTreeEdit::OnBeginDrag(wxTreeEvent& e) {
  const wxTreeItemId item = e.GetItem();
  if (!item.IsOk() || !IS_ADMIN) return;
  // The dragged item is the selected one, and the selection follows it.
  if (tree_->GetSelection() != item) tree_->SelectItem(item);
  dragged_ = hooks_.ref_of(item);
  if (dragged_.kind == TreeRefKind::None || dragged_.kind == TreeRefKind::Slot ||
      dragged_.kind == TreeRefKind::Root)
    return;
  dragging_ = true;
  timer_.Start(100);
  // wx refuses a tree drag unless the handler allows it, so the early returns above leave the drag
  // unstarted.
  e.Allow();
}

void TTreeEdit::OnEndDrag(wxTreeEvent& e) {
  const bool was = dragging_;
  dragging_ = false;
  timer_.Stop();
  tree_->SetCursor(wxNullCursor);
  // The tree finishes its own drag handling first; the move rebuilds its items.
  const wxTreeItemId target = e.GetItem();
  // A release over empty space gives an invalid target, which Drop turns down. dragged_ is read
  // when the queued call runs, not here.
  if (was) tree_->CallAfter([this, target] { Drop(dragged_, target); });
}

bool TTreeEdit::Drop(const TTreeRef& dragged, const wxTreeItemId& target) {
  dragging_ = false;
  if (!target.IsOk()) return false;
  const std::optional<TTreeRef> moved = TreeDrop(dragged, hooks_.ref_of(target));
  if (!moved) return false;
  if (hooks_.moved) hooks_.moved(*moved);
  return true;
}

void TTreeEdit::DragTimerTick() {
  if (!dragging_) return;
  const wxPoint p = tree_->ScreenToClient(wxGetMousePosition());
  const wxSize size = tree_->GetClientSize();
  int flags = 0;
  const wxTreeItemId under = tree_->HitTest(p, flags);
  TDragTick t;
  t.x = p.x;
  t.y = p.y;
  t.width = size.x;
  t.height = size.y;
  t.hscroll_height = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, tree_);
  t.vscroll_width = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, tree_);
  t.item_under = under.IsOk();
  const TDragActions act = scroll_.Step(t);
  if (act.lines != 0 || act.columns != 0) {
    int x = 0, y = 0;
    tree_->GetViewStart(&x, &y);
    // Positions are clamped at 0, since Scroll takes -1 to mean that the axis stays as it is.
    tree_->Scroll(std::max(0, x + act.columns), std::max(0, y + act.lines));
  }
  if (act.expand && under.IsOk() && tree_->ItemHasChildren(under) && !tree_->IsExpanded(under)) tree_->Expand(under);
  // The item was looked up before any scrolling in this tick, so the cursor can lag behind the
  // item now under the mouse until the next tick, 100 ms later.
  const bool ok = under.IsOk() && DragAccepts(dragged_, hooks_.ref_of(under));
  tree_->SetCursor(wxCursor(ok ? wxCURSOR_ARROW : wxCURSOR_NO_ENTRY));
}
