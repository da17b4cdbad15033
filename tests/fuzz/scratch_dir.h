// A scratch folder for targets that must go through a file: in memory (/dev/shm) where
// the machine has it, since a disk file rewritten at every run costs more than the run,
// and removed when the fuzzer ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline std::filesystem::path& ScratchDir() {
  static std::filesystem::path dir;
  return dir;
}

inline std::filesystem::path MakeScratchDir(const std::string& name) {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/fuzz-" + name + "-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) ::abort();
  ScratchDir() = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
  });
  return ScratchDir();
}

}  // namespace fuzz
