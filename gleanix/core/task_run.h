// The collection started by the daily task when there is no display: the same run as
// the window's, its log printed to the given stream.
#pragma once

#include <filesystem>
#include <ostream>

#include "core/collect.h"

namespace gleanix {

// A RunUi that writes the log to a stream as it comes, and keeps it for the log file.
class StreamRunUi : public RunUi {
 public:
  explicit StreamRunUi(std::ostream& out) : out_(out) {}
  void Log(std::string_view text) override {
    out_ << text;
    out_.flush();
    text_ += text;
  }
  const std::string& Text() const { return text_; }

 private:
  std::ostream& out_;
  std::string text_;
};

// Runs of the daily task keep their log in <program folder>/log/<YYYY-MM-DD>.log: each
// run appends its lines and its result under a line with its start time, so the result
// is there even when nobody was at the screen.
std::filesystem::path TaskLogPath(const std::filesystem::path& programFolder, const std::string& date);
bool AppendTaskLog(const std::filesystem::path& programFolder, std::string_view text, std::string* err = nullptr);

// The order a run takes from the settings and the node list file of a program folder;
// false with why when the node list file is there but cannot be read.
bool OrderFromFiles(const std::filesystem::path& programFolder, CollectionOrder& order, std::string* why);

// One collection over the node list file; prints the log and the result, and appends
// both to the task's log file. Returns the exit status: 0 for a finished run, 1 when the
// run could not start (the node list unreadable, the archive not writable).
int RunTaskHeadless(const std::filesystem::path& programFolder, std::ostream& out);

// False when the task's environment says today is not one of its interval days.
bool TaskDueToday();

}  // namespace gleanix
