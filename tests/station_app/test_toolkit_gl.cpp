// The GL probe is off only while the toolkit starts: the programs the station starts
// later get the environment the station got, and a GDK_GL of the user's own is kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "toolkit_gl.h"

namespace {

std::optional<std::string> Env() {
  const char* v = std::getenv("GDK_GL");
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(ToolkitGlProbeOff, DisablesOnlyForTheStartAndKeepsTheUsersSetting) {
  ::unsetenv("GDK_GL");
  {
    ToolkitGlProbeOff off;
    EXPECT_EQ(Env(), "disable");
    off.Restore();
    EXPECT_EQ(Env(), std::nullopt);
  }
  EXPECT_EQ(Env(), std::nullopt);

  ::setenv("GDK_GL", "always", 1);
  {
    ToolkitGlProbeOff off;
    EXPECT_EQ(Env(), "always");
  }
  EXPECT_EQ(Env(), "always");
  ::unsetenv("GDK_GL");
}

}  // namespace
