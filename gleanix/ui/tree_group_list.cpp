#include "ui/tree_group_list.h"

namespace gleanix {

namespace {
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8); }
}  // namespace

treeGroupList::treeGroupList(wxWindow* parent, std::filesystem::path programFolder)
    : wxTreeListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTL_SINGLE),
      programFolder_(std::move(programFolder)) {
  AppendColumn(W("Название"), wxCOL_WIDTH_AUTOSIZE, wxALIGN_LEFT, wxCOL_RESIZABLE);
  AppendColumn("IP", wxCOL_WIDTH_AUTOSIZE, wxALIGN_LEFT, wxCOL_RESIZABLE);
  FillFromFile();
}

void treeGroupList::FillFromFile() {
  GroupList fresh;
  readError.clear();
  if (!ReadNodeList(programFolder_, fresh, &readError)) fresh.clear();
  groups = std::move(fresh);
  ShowGroups();
}

void treeGroupList::Rebuild() { ShowGroups(); }

void treeGroupList::ShowGroups() {
  DeleteAllItems();
  const wxTreeListItem root = GetRootItem();
  for (const auto& g : groups) {
    wxTreeListItem gi = AppendItem(root, W(g.name), -1, -1, new treeNodeData<GroupParams>(GroupParams{g.name, {}}));
    for (const auto& n : g.nodes) {
      wxTreeListItem ni = AppendItem(gi, W(n.name), -1, -1, new treeNodeData<NodeParams>(n));
      SetItemText(ni, 1, W(n.ip));
    }
    Expand(gi);
  }
  Refresh();
}

bool treeGroupList::SaveNodeList(std::string* err) {
  GroupList fromItems;
  for (wxTreeListItem gi = GetFirstChild(GetRootItem()); gi.IsOk(); gi = GetNextSibling(gi)) {
    auto* gd = dynamic_cast<treeNodeData<GroupParams>*>(GetItemData(gi));
    GroupParams g;
    if (gd != nullptr) g.name = gd->value.name;
    for (wxTreeListItem ni = GetFirstChild(gi); ni.IsOk(); ni = GetNextSibling(ni)) {
      auto* nd = dynamic_cast<treeNodeData<NodeParams>*>(GetItemData(ni));
      if (nd != nullptr) g.nodes.push_back(nd->value);
    }
    fromItems.push_back(std::move(g));
  }
  return WriteNodeList(programFolder_, fromItems, err);
}

}  // namespace gleanix
