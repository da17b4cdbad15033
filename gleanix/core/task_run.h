// The collection started by the daily task when there is no display: the same run as
// the window's, its log printed to the given stream.
#pragma once

#include <filesystem>
#include <ostream>

#include "core/collect.h"

namespace gleanix {

// A RunUi that writes the log to a stream as it comes.
class StreamRunUi : public RunUi {
 public:
  explicit StreamRunUi(std::ostream& out) : out_(out) {}
  void Log(std::string_view text) override {
    out_ << text;
    out_.flush();
  }

 private:
  std::ostream& out_;
};

// The order a run takes from the settings and the node list file of a program folder.
CollectionOrder OrderFromFiles(const std::filesystem::path& programFolder);

// One collection over the node list file; prints the log and the result. Returns the
// exit status: 0 for a finished run, 1 when the run could not start.
int RunTaskHeadless(const std::filesystem::path& programFolder, std::ostream& out);

// False when the task's environment says today is not one of its interval days.
bool TaskDueToday();

}  // namespace gleanix
