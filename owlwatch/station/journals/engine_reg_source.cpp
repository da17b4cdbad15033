/*
 * Adapts the 1-based REGS2 table for the statistics: a picked board is stored as its owner, a
 * request without a callback is dropped, and entries out of range read as empty.
 */
#include "engine_reg_source.h"

#include "reg_list.h"

namespace journals {

void EngineRegStatSource::PickBoard(int node, int slot) {
  REGS2_DEV = node;
  REGS2_SLOT = slot;
}

void EngineRegStatSource::RequestPair(int node, int slot, int pair) {
  if (request_) request_(node, slot, pair);
}

void EngineRegStatSource::Entry(int r, int e, std::string& name, std::string& value) const {
  if (r < 1 || r > REGS_COUNT || e < 1 || e > REGS_ENTRIES) {
    name.clear();
    value.clear();
    return;
  }
  const TREGS_PAR& p = REGS2.Par(r, e);
  name = p.Name;
  value = p.Value;
}

}  // namespace journals
