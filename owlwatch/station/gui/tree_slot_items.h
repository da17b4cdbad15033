// The main tree's board items, kept per node: a node's block of SLOT_MAX items is made
// with its first board item and dropped with the node's last one. A map of 2000 nodes of
// 22 boards then holds 2000 small blocks instead of 44000 separately allocated entries.
//
// An item counts as held while its tree id is set; Item is the main window's record of a
// tree item (id, parent, text, image, sync generation). Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "node_model.h"

template <class Item>
class TreeSlotItems {
 public:
  TreeSlotItems() : nodes_(std::size_t(DEV_MAX) + 1) {}

  // Slot s (1..SLOT_MAX) of node n (1..DEV_MAX); the node's block is made on first use.
  Item& at(int n, int s) {
    auto& block = nodes_[std::size_t(n)];
    if (!block) block = std::make_unique<Block>();
    return (*block)[std::size_t(s - 1)];
  }
  // The held item of slot s of node n, or nullptr.
  const Item* find(int n, int s) const {
    if (n < 1 || n > DEV_MAX || s < 1 || s > SLOT_MAX) return nullptr;
    const auto& block = nodes_[std::size_t(n)];
    if (!block) return nullptr;
    const Item& it = (*block)[std::size_t(s - 1)];
    return it.id.IsOk() ? &it : nullptr;
  }
  // Forgets node n's items (their tree items go with the node's own).
  void drop_node(int n) { nodes_[std::size_t(n)].reset(); }
  void clear() {
    for (auto& block : nodes_) block.reset();
  }
  // f(n, s, item) for every held item, in node then slot order; f returns false to stop.
  template <class F>
  void each(F&& f) {
    for (std::size_t n = 1; n < nodes_.size(); ++n) {
      if (!nodes_[n]) continue;
      for (std::size_t s = 0; s < std::size_t(SLOT_MAX); ++s) {
        Item& it = (*nodes_[n])[s];
        if (it.id.IsOk() && !f(int(n), int(s + 1), it)) return;
      }
    }
  }
  // Every held item for which gone(item) is true is passed to drop(item) and forgotten; a
  // node's block goes with its last item.
  template <class Gone, class Drop>
  void remove_if(Gone&& gone, Drop&& drop) {
    for (std::size_t n = 1; n < nodes_.size(); ++n) {
      if (!nodes_[n]) continue;
      bool any = false;
      for (Item& it : *nodes_[n]) {
        if (!it.id.IsOk()) continue;
        if (gone(it)) {
          drop(it);
          it = Item{};
        } else {
          any = true;
        }
      }
      if (!any) nodes_[n].reset();
    }
  }

 private:
  using Block = std::array<Item, std::size_t(SLOT_MAX)>;
  std::vector<std::unique_ptr<Block>> nodes_;  // node number -> its block, or none
};
