/*
 * Finds the program's folder from a filled environment variable, else from the link
 * /proc/self/exe, falling back to the current folder when that link cannot be read.
 */
#include "proc/prog_dir.h"

#include <cstdlib>
#include <system_error>

namespace plat {

std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path program_dir(const char* env_var) {
  if (env_var != nullptr) {
    const char* v = std::getenv(env_var);
    if (v != nullptr && *v != '\0') {
      std::error_code ec;
      auto p = std::filesystem::absolute(v, ec);
      return ec ? std::filesystem::path(v) : p;
    }
  }
  return executable_dir();
}

}  // namespace plat
