// The search line over the navigation tree: the text field "Поиск..." and its button.
// The button (or Enter in the field) finds the first item of the whole tree, in tree
// order, whose text contains the typed text whatever its letter case (Cyrillic too),
// and hands it to select; the tree gets the focus in any case. The first click into the
// field empties the "Поиск..." hint.
//
// Main thread. The component only binds the two controls it is given (owned by their
// parent window); the search itself is SearchNode of the map model.
#pragma once

#include <wx/button.h>
#include <wx/textctrl.h>

#include <functional>

#include "map_model.h"

class TTreeSearch {
 public:
  struct Hooks {
    std::function<void(const TTreeRef&)> select;  // select the item and run the tree click
    std::function<void()> focus_tree;
  };
  TTreeSearch(wxTextCtrl* field, wxButton* button, Hooks hooks);
  // SearchBtnClick; returns what was found (None when nothing).
  TTreeRef SearchBtnClick();

 private:
  wxTextCtrl* field_;
  Hooks hooks_;
};
