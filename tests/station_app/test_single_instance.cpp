// One station per program folder, whatever path or runtime folder a copy comes by.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "single_instance.h"

namespace fs = std::filesystem;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/owl_single_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "prog");
    fs::create_directories(root_ / "run1");
    fs::create_directories(root_ / "run2");
    fs::permissions(root_ / "run1", fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(root_ / "run2", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(root_ / "prog", root_ / "link");
    const char* old = std::getenv("OWLWATCH_RUNTIME_DIR");
    old_runtime_ = old ? old : "";
    setenv("OWLWATCH_RUNTIME_DIR", (root_ / "run1").c_str(), 1);
  }
  void TearDown() override {
    if (old_runtime_.empty())
      unsetenv("OWLWATCH_RUNTIME_DIR");
    else
      setenv("OWLWATCH_RUNTIME_DIR", old_runtime_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
  std::string old_runtime_;
};

// A second copy in another process (flock holds between processes as between two
// openings in one): true when it may run.
bool OtherProcessAcquires(const std::string& dir, const std::string& runtime) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    setenv("OWLWATCH_RUNTIME_DIR", runtime.c_str(), 1);
    SingleInstance s;
    ::_exit(s.Acquire(dir, nullptr) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_F(SingleInstanceTest, SecondCopyOnTheSameFolderIsRefusedWhateverItsPath) {
  SingleInstance first;
  ASSERT_TRUE(first.Acquire((root_ / "prog").string() + "/", nullptr));

  // Through a symlink, an untidy path, or with another runtime folder.
  EXPECT_FALSE(OtherProcessAcquires((root_ / "link").string(), (root_ / "run1").string()));
  EXPECT_FALSE(OtherProcessAcquires((root_ / "prog" / "." / "").string(), (root_ / "run1").string()));
  EXPECT_FALSE(OtherProcessAcquires((root_ / "link").string(), (root_ / "run2").string()));
  {
    setenv("OWLWATCH_RUNTIME_DIR", (root_ / "run2").c_str(), 1);
    SingleInstance second;
    EXPECT_FALSE(second.Acquire((root_ / "link").string(), nullptr));
  }
  EXPECT_EQ(SingleInstance::NameFor((root_ / "link").string()), SingleInstance::NameFor((root_ / "prog").string()));

  // Another folder runs beside it; once the first gives up, a new copy may run.
  fs::create_directories(root_ / "other");
  EXPECT_TRUE(OtherProcessAcquires((root_ / "other").string(), (root_ / "run1").string()));
  first.Release();
  EXPECT_TRUE(OtherProcessAcquires((root_ / "link").string(), (root_ / "run2").string()));
}

// Nothing in the folder can be removed to let a second copy in: a lock file of an older
// copy deleted, every file in the folder deleted, the folder renamed.
TEST_F(SingleInstanceTest, NothingRemovedFromTheFolderLetsASecondCopyIn) {
  { std::ofstream(root_ / "prog" / "owlwatch.lock") << ""; }
  { std::ofstream(root_ / "prog" / "config.ini") << ""; }
  SingleInstance first;
  ASSERT_TRUE(first.Acquire((root_ / "prog").string(), nullptr));
  for (const auto& e : fs::directory_iterator(root_ / "prog")) fs::remove(e.path());
  EXPECT_TRUE(fs::is_empty(root_ / "prog"));
  EXPECT_FALSE(OtherProcessAcquires((root_ / "prog").string(), (root_ / "run2").string()));
  fs::rename(root_ / "prog", root_ / "moved");
  EXPECT_FALSE(OtherProcessAcquires((root_ / "moved").string(), (root_ / "run2").string()));
  first.Release();
  EXPECT_TRUE(OtherProcessAcquires((root_ / "moved").string(), (root_ / "run2").string()));
}
