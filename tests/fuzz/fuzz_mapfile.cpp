// The map file loader: any bytes load without a crash (bad entries are skipped), and the
// map that loaded is saved, loaded again and saved to the same text.
//
// Between runs only what a run used is reset: clearing all 2000 node entries would cost
// far more than the load itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "map_file.h"
#include "map_model.h"
#include "mib_dict.h"
#include "mlog.h"
#include "text/cp1251.h"

namespace {

void ResetUsed() {
  for (int n = 1; n <= DEV_MAX; ++n) {
    if (!DEVS[n].Used) continue;
    DEV_LINKS.clear_node(n);
    NODE_CTLS[n] = TNodeCtls{};
    DEV_GROUP[n] = -1;
    DEV_CLEAR_FULL(DEVS[n]);
  }
  AREAS.clear();
  GROUPS.clear();
  PARAM_LABELS.clear();
  TP_DATS.clear();
  GR_LINKS.clear();
  CUR_AREA = CUR_GROUP = -1;
  CUR_DEV = CUR_SLOT = 0;
  AREA_COUNTER = GROUP_COUNTER = 0;
  MAP_LOADING = MAP_MODIFIED = false;
  mlog_take_pending();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MIBs_INIT();
  MapModelReset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LoadMapBytes(bytes, false, "fuzz.ini");
  const std::string first = MapFileText();
  ResetUsed();
  LoadMapBytes(plat::utf8_to_cp1251(first), false, "fuzz.ini");
  const std::string second = MapFileText();
  ResetUsed();
  if (first != second) {
    std::fprintf(stderr, "saved:\n%s\nsaved again:\n%s\n", first.c_str(), second.c_str());
    __builtin_trap();
  }
  return 0;
}
