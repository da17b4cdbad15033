/*
 * Sets GDK_GL when absent; otherwise ours_ stays false and Restore leaves the user's value.
 */
#include "toolkit_gl.h"

#include <cstdlib>

namespace {
constexpr const char* kVar = "GDK_GL";
}

ToolkitGlProbeOff::ToolkitGlProbeOff() {
  if (std::getenv(kVar) == nullptr) ours_ = ::setenv(kVar, "disable", 0) == 0;
}

void ToolkitGlProbeOff::Restore() {
  if (ours_) ::unsetenv(kVar);
  ours_ = false;
}
