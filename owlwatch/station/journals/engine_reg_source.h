// The regenerator statistics over the engine's table REGS2: the board the statistics
// pick becomes the owner of REGS2 (REGS2_DEV, REGS2_SLOT), the dump reads its entries,
// and the pair requests go to the function given (the DSL board's regenerator data
// request of the session).
#pragma once

#include <functional>

#include "journals.h"

namespace journals {

class EngineRegStatSource : public RegStatSource {
 public:
  using Request = std::function<void(int node, int slot, int pair)>;
  explicit EngineRegStatSource(Request request = {}) : request_(std::move(request)) {}
  void SetRequest(Request request) { request_ = std::move(request); }

  void PickBoard(int node, int slot) override;
  void RequestPair(int node, int slot, int pair) override;
  void Entry(int r, int e, std::string& name, std::string& value) const override;

 private:
  Request request_;
};

}  // namespace journals
