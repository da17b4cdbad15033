#include "tree_search.h"

#include "tree_moves.h"
#include "ui_dialogs.h"

namespace {
constexpr const char* kHint = "Поиск...";
}

TTreeSearch::TTreeSearch(wxTextCtrl* field, wxButton* button, Hooks hooks) : field_(field), hooks_(std::move(hooks)) {
  button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SearchBtnClick(); });
  // The hint goes when the field is clicked or when typing starts in it. Not when it
  // merely gets the focus: as the window's first control it has it from the start, and
  // the hint would never be seen.
  auto clear_hint = [this] {
    if (U(field_->GetValue()) == kHint) field_->ChangeValue("");
  };
  field_->Bind(wxEVT_LEFT_DOWN, [clear_hint](wxMouseEvent& e) {
    clear_hint();
    e.Skip();
  });
  field_->Bind(wxEVT_CHAR_HOOK, [this, clear_hint](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
      SearchBtnClick();
      return;
    }
    if (e.GetUnicodeKey() != WXK_NONE && e.GetUnicodeKey() >= ' ') clear_hint();
    e.Skip();
  });
}

TTreeRef TTreeSearch::SearchBtnClick() {
  const TTreeRef found = SearchNode({TreeRefKind::Root, 0, 0}, U(field_->GetValue()), false);
  if (found.kind != TreeRefKind::None && hooks_.select) hooks_.select(found);
  if (hooks_.focus_tree) hooks_.focus_tree();
  return found;
}
