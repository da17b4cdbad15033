/*
 * Resolves the parent of the given folder, with textual normalization as the fallback, and returns
 * its first matching log subfolder or else the given folder.
 */
#include "log_folder.h"

namespace tally {

std::filesystem::path initial_log_folder(const std::filesystem::path& program_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path up = fs::weakly_canonical(fs::absolute(program_dir / "..", ec), ec);
  if (ec) up = (program_dir / "..").lexically_normal();
  for (const char* name : {"log", "Log"}) {
    const fs::path candidate = up / name;
    if (fs::is_directory(candidate, ec)) return candidate;
  }
  return program_dir;
}

}  // namespace tally
