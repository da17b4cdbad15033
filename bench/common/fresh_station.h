// A station's settings out of the box: a program folder of its own without config.ini,
// read the way the station reads it at start (every parameter of every board polled,
// 500 ms pause, ...). Needs station_core.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "cfg_globals.h"
#include "mib_dict.h"
#include "mlog.h"
#include "station_settings.h"

namespace bench {

class FreshStationSettings {
 public:
  // PROG_DIR becomes an empty folder of the bench's own for the object's lifetime.
  FreshStationSettings() {
    char tmpl[] = "/tmp/owl-bench-station-XXXXXX";
    if (const char* made = ::mkdtemp(tmpl)) dir_ = made;
    PROG_DIR = dir_.string() + "/";
    ConfLoad();
    mlog_take_pending();  // "cannot be read, defaults taken": that is the point
  }
  ~FreshStationSettings() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  FreshStationSettings(const FreshStationSettings&) = delete;
  FreshStationSettings& operator=(const FreshStationSettings&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// Every dictionary entry back to "not polled": the minimal mix (boards, alarms, names,
// clock, no parameter values).
inline void poll_no_dictionary_entry() {
  for (int k = 1; k <= BRD_KINDS; ++k)
    for (int i = 1; i <= MIB_PARS[k].Count; ++i) MIB_PARS[k].Names[i].PollDef = 0;
}

}  // namespace bench
