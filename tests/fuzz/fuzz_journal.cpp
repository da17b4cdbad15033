// The journal viewer's readers: a file of any bytes, read as each of the four kinds
// (the first byte picks the kind, several threads for larger inputs), either loads or is
// refused with a message naming its line.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/journal.h"
#include "scratch_dir.h"

namespace {
std::filesystem::path g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzz::MakeScratchDir("journal");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kExt[] = {".alarms", ".action", ".param", ".stat"};
  const std::filesystem::path file = g_dir / (std::string("j") + kExt[data[0] % 4]);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 1, std::streamsize(size - 1));
  }
  tally::ReadOptions opt;
  opt.threads = (data[0] & 0x10) ? 3 : 1;
  opt.min_chunk_bytes = 64;
  tally::ReadResult r = tally::OpenLog(file, nullptr, opt);
  if (!r.ok() && r.error.empty() && !r.cancelled) __builtin_trap();
  return 0;
}
