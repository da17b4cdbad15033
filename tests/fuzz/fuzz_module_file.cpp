// Module configuration files: a file of any bytes opens or is refused with a message;
// what opened saves again.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fakes.h"
#include "scratch_dir.h"

namespace {
std::filesystem::path g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzz::MakeScratchDir("module");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = g_dir / "module.xbc";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  jibtest::Bench bench;
  if (bench.form.OpenModuleFile(file) == jib::TMainForm::FileResult::Done)
    (void)bench.form.SaveModuleFile(g_dir / "saved.xbc");
  return 0;
}
