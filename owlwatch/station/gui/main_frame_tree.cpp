// The main window's tree made from the map model: SyncTree follows the model's
// additions, removals, renames and moves between parents; after a move by drag and drop
// the items are made again in the model's order, and the items that were open stay open.
#include <functional>
#include <set>

#include "display_state.h"
#include "main_frame.h"
#include "tree_data.h"
#include "ui_dialogs.h"

void TFmain::SetItemImage(Item& it, int image) {
  if (image < 0 || image == it.image || !it.id.IsOk()) return;
  MainTree->SetItemImage(it.id, image, wxTreeItemIcon_Normal);
  MainTree->SetItemImage(it.id, image, wxTreeItemIcon_Selected);
  it.image = image;
}

void TFmain::SyncTree() {
  tree_dirty_ = false;
  const uint32_t gen = ++generation_;
  const bool guard = tree_guard_;
  tree_guard_ = true;
  MainTree->Freeze();
  std::vector<wxTreeItemId> to_expand;
  // A new item comes with the image of its state: a later change of image measures the
  // item's text again (thousands of text layouts on a map's first load).
  auto sync_item = [&](Item& it, const wxTreeItemId& parent, const std::string& text, int image, TreeData* data) {
    if (it.id.IsOk() && it.parent != parent) {
      MainTree->Delete(it.id);
      it = Item{};
    }
    if (!it.id.IsOk()) {
      it.id = MainTree->AppendItem(parent, W(text), image, image, data);
      it.parent = parent;
      it.text = text;
      it.image = image;
      if (to_expand.empty() || to_expand.back() != parent) to_expand.push_back(parent);
    } else {
      delete data;
      if (it.text != text) {
        MainTree->SetItemText(it.id, W(text));
        it.text = text;
      }
    }
    it.seen = gen;
  };
  for (std::size_t a = 0; a < AREAS.size(); ++a) {
    const TAreaRec& ar = AREAS[a];
    Item& ai = area_items_[ar.Id];
    sync_item(ai, TREE_ROOT, AreaTreeText(int(a)), AreaTreeImage(int(a)), new TreeData(TreeRefKind::Area, ar.Id));
    for (int g : ar.Groups) {
      const TStructGr& gr = GROUPS[std::size_t(g)];
      Item& gi = group_items_[gr.Id];
      if (gi.id.IsOk() && gi.parent != ai.id) {
        // Moved to another area: its nodes follow with it.
        for (int n = 1; n <= DEV_MAX; ++n)
          if (node_items_[std::size_t(n)].parent == gi.id) {
            node_items_[std::size_t(n)] = Item{};
            slot_items_.drop_node(n);  // their tree items went with the group's
          }
      }
      sync_item(gi, ai.id, GroupTreeText(g), GroupTreeImage(g), new TreeData(TreeRefKind::Group, gr.Id));
      for (int n : gr.Nodes) {
        if (!DEVS[n].Used) continue;
        Item& ni = node_items_[std::size_t(n)];
        if (ni.id.IsOk() && ni.parent != gi.id) slot_items_.drop_node(n);
        const int state_image = NodeTreeImage(DEVS[n], -1);
        sync_item(ni, gi.id, NodeTreeText(n), state_image >= 0 ? state_image : NodeKindImage(DEVS[n].DevType),
                  new TreeData(TreeRefKind::Node, uint32_t(n)));
        DEVS[n].Node = ni.id.GetID();
        for (int s = 1; s <= SLOT_MAX; ++s) {
          TSLOTS& slot = DEVS[n].Slots[s];
          if (!slot.Present) continue;
          Item& si = slot_items_.at(n, s);
          sync_item(si, ni.id, SlotTreeText(n, s), SlotTreeImage(slot.AlrLevel),
                    new TreeData(TreeRefKind::Slot, uint32_t(n), s));
          slot.Node = si.id.GetID();
        }
      }
    }
  }
  // Items of objects that are gone, the deepest first.
  slot_items_.remove_if([&](const Item& si) { return si.seen != gen; },
                        [&](const Item& si) { MainTree->Delete(si.id); });
  for (int n = 1; n <= DEV_MAX; ++n) {
    Item& ni = node_items_[std::size_t(n)];
    if (ni.id.IsOk() && ni.seen != gen) {
      MainTree->Delete(ni.id);
      ni = Item{};
    }
  }
  for (auto* m : {&group_items_, &area_items_})
    for (auto it = m->begin(); it != m->end();) {
      if (it->second.seen != gen) {
        if (it->second.id.IsOk()) MainTree->Delete(it->second.id);
        it = m->erase(it);
      } else {
        ++it;
      }
    }
  for (const auto& p : to_expand)
    if (p.IsOk() && !MainTree->IsExpanded(p)) MainTree->Expand(p);
  MainTree->Thaw();
  tree_guard_ = guard;
  RefreshTreeImages();
}


void TFmain::TreeMoved(const TTreeRef& moved) {
  auto key = [](const TTreeRef& r) { return std::make_tuple(int(r.kind), r.index, r.slot); };
  std::set<std::tuple<int, int, int>> open;
  std::function<void(const wxTreeItemId&, bool)> walk = [&](const wxTreeItemId& item, bool restore) {
    if (restore) {
      if (open.count(key(RefOf(item))) && MainTree->ItemHasChildren(item)) MainTree->Expand(item);
      else if (item != TREE_ROOT && MainTree->IsExpanded(item)) MainTree->Collapse(item);
    } else if (MainTree->IsExpanded(item)) {
      open.insert(key(RefOf(item)));
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = MainTree->GetFirstChild(item, cookie); c.IsOk(); c = MainTree->GetNextChild(item, cookie))
      walk(c, restore);
  };
  walk(TREE_ROOT, false);
  open.insert(key(TreeRefParent(moved)));
  const bool guard = tree_guard_;
  tree_guard_ = true;
  MainTree->DeleteChildren(TREE_ROOT);
  area_items_.clear();
  group_items_.clear();
  for (Item& it : node_items_) it = Item{};
  slot_items_.clear();
  SyncTree();
  tree_guard_ = true;
  walk(TREE_ROOT, true);
  tree_guard_ = guard;
  MainTreeClick(moved);
  SelectCurrentInTree();
  ShowMapImage(CUR_GROUP);
  ShowMaps();
}
