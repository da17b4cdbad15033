#include "tree_search.h"

#include "tree_moves.h"
#include "ui_dialogs.h"

namespace {
constexpr const char* kHint = "Поиск...";
}

TTreeSearch::TTreeSearch(wxTextCtrl* field, wxButton* button, Hooks hooks) : field_(field), hooks_(std::move(hooks)) {
  button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SearchBtnClick(); });
  field_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    if (U(field_->GetValue()) == kHint) field_->ChangeValue("");
    e.Skip();
  });
  field_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) SearchBtnClick();
    else e.Skip();
  });
}

TTreeRef TTreeSearch::SearchBtnClick() {
  const TTreeRef found = SearchNode({TreeRefKind::Root, 0, 0}, U(field_->GetValue()), false);
  if (found.kind != TreeRefKind::None && hooks_.select) hooks_.select(found);
  if (hooks_.focus_tree) hooks_.focus_tree();
  return found;
}
