// A RunUi that records what a run shows and cancels after a given number of steps.
#pragma once

#include <string>
#include <vector>

#include "core/collect.h"

namespace gleanix_test {

class RecordingUi : public gleanix::RunUi {
 public:
  void Log(std::string_view text) override { log += text; }
  void Out(std::string_view text) override { out += text; }
  void Begin() override { ++begun; }
  bool Step(int value) override {
    steps.push_back(value);
    return cancelAfter < 0 || int(steps.size()) < cancelAfter;
  }
  void Finish(bool finished) override { this->finished = finished; }
  void End() override { ++ended; }

  std::string log, out;
  std::vector<int> steps;
  int cancelAfter = -1;
  int begun = 0, ended = 0;
  bool finished = false;
};

}  // namespace gleanix_test
