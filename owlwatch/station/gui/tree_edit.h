// Editing the map in the navigation tree: renaming an area or a group from the tree and
// plate menus, and moving areas, groups and nodes by dragging their items. The rules
// (who may go where, what a move takes away) are the map model's (tree_moves.h); this
// component reads the mouse, asks the questions, and after an accepted move hands the
// moved object to the window, which rebuilds the tree from the model.
//
// Main thread. The component binds the drag events of the tree it is given and owns its
// 100 ms drag timer; the tree belongs to its parent window.
#pragma once

#include <wx/timer.h>
#include <wx/treectrl.h>

#include <functional>

#include "map_model.h"
#include "tree_moves.h"

class TTreeEdit {
 public:
  struct Hooks {
    std::function<TTreeRef(const wxTreeItemId&)> ref_of;  // the object of a tree item
    std::function<void(const TTreeRef&)> moved;           // after an accepted drop
  };
  TTreeEdit(wxWindow* owner, wxTreeCtrl* tree, Hooks hooks);
  ~TTreeEdit();

  // TM_MenuRenameClick for an area or a group (a node goes to the node dialog, which
  // the window opens itself): administrator only; the input box; an empty name or the
  // name of another area (group) is refused with a message.
  void RenameClick();
  // The drop of dragged on target (also called by tests); true when something moved.
  bool Drop(const TTreeRef& dragged, const wxTreeItemId& target);
  // One tick of the drag timer.
  void DragTimerTick();

  bool dragging() const { return dragging_; }

 private:
  void OnBeginDrag(wxTreeEvent& e);
  void OnEndDrag(wxTreeEvent& e);

  wxWindow* owner_;
  wxTreeCtrl* tree_;
  Hooks hooks_;
  wxTimer timer_;
  TDragScroll scroll_;
  TTreeRef dragged_;
  bool dragging_ = false;  // TREE_DRAGGING
};
