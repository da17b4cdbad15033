// A present board in a node's slot with named parameters and their values, as the
// decoders leave it; shared by the model and window tests of the parameter views.
#pragma once

#include <string>
#include <vector>

#include "node_model.h"

inline void FillBoard(int node, int slot, const std::string& name, const std::vector<std::string>& params,
                      const std::vector<std::string>& values = {}) {
  TSLOTS& s = DEVS[node].Slots[slot];
  s.Present = true;
  s.Name = name;
  s.ParCount = int(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    s.Params[int(i) + 1].SetName(params[i]);
    s.Params[int(i) + 1].Value = i < values.size() ? values[i] : "v" + std::to_string(i);
  }
}
