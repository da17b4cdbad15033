// Runs that need no chassis: no nodes, nodes nobody answers for, bad addresses, an
// archive that cannot be made, and Cancel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "core/archive.h"
#include "core/collect.h"
#include "core/safe_file.h"
#include "core/task_run.h"
#include "run_ui.h"
#include "temp_dir.h"

using namespace gleanix;
using gleanix_test::ReadBytes;
using gleanix_test::RecordingUi;
using gleanix_test::TempDir;
using gleanix_test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Port 1 of the loopback: the connection is refused at once.
NodeParams Closed(const std::string& name) { return NodeParams{"127.0.0.1:1", name, "admin", "pw"}; }

// Only the address of counts is stored, so the caller's object must outlive the order. The fixed
// date puts the run folder at configs/2024-03-05 under the temporary folder, which lets the tests
// name it without asking the clock. Fields not set here keep their defaults until a test changes
// them.
CollectionOrder Order(const TempDir& dir, GroupList groups, RunCounts& counts) {
  CollectionOrder o;
  o.groups = std::move(groups);
  o.counts = &counts;
  o.programFolder = dir.path();
  o.dateText = "2024-03-05";
  return o;
}

}  // namespace

TEST(Collect, GroupsWithoutNodesMakeTheRunFolderAndCountZero) {
  TempDir dir;
  fs::create_directories(dir / "configs" / "2024-03-01");
  fs::create_directories(dir / "configs" / "2024-03-02");
  fs::create_directories(dir / "configs" / "2024-03-03");
  RunCounts counts;
  RecordingUi ui;
  auto order = Order(dir, {GroupParams{"A", {}}, GroupParams{"Б", {}}}, counts);
  // Three earlier folders against a limit of one: a rotation would have something to delete, so
  // the survival of the oldest folder below proves that none took place.
  order.keptCount = 1;
  RunResult r = CollectAll(ui, order);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(ui.log, "Группа A\nГруппа Б\n");
  // The file holds the successes, one space and the total, with no line end after them.
  EXPECT_EQ(ReadBytes(dir / "configs" / "2024-03-05" / "nodes.txt"), "0 0");
  EXPECT_EQ(counts.total, 0);
  // A run without nodes rotates nothing away.
  EXPECT_TRUE(fs::exists(dir / "configs" / "2024-03-01"));
  EXPECT_EQ(ResultText(counts), "Успешно опрошено 0 из 0 узлов");
}

// What can stand at an archive file's name besides a regular file: each is refused with
// its reason, nothing waits on a pipe and nothing is written through a link.
struct OddPath {
  // Goes into failure messages, since all the kinds run through the same loop.
  const char* what;
  // Puts the odd object at the first path. The second path names an ordinary file, which only the
  // link to a file makes use of.
  std::function<void(const fs::path& at, const fs::path& elsewhere)> make;
  // The exact text expected after the path and ": " in the log or the error string.
  const char* reason;
};

// The ASSERT_EQ in the pipe entry is allowed because the lambda returns void; on failure it ends
// that lambda, not the calling test.
std::vector<OddPath> OddPaths() {
  return {
      {"link to /dev/full", [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/full", at); },
       "это символьная ссылка, а не обычный файл"},
      {"link to a file", [](const fs::path& at, const fs::path& other) { fs::create_symlink(other, at); },
       "это символьная ссылка, а не обычный файл"},
      {"pipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
       "это канал (FIFO), а не обычный файл"},
      {"folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, "это папка, а не файл"},
  };
}

TEST(Collect, CountsAreWrittenOnlyIntoARegularFile) {
  // Each kind gets its own temporary folder, because the object made at nodes.txt is still there
  // when the pass ends.
  for (const auto& odd : OddPaths()) {
    TempDir dir;
    const fs::path run = dir / "configs" / "2024-03-05";
    fs::create_directories(run);
    // This file is the target of the second kind of link, so a write that followed the link would
    // replace "keep".
    WriteBytes(dir / "other.txt", "keep");
    odd.make(run / "nodes.txt", dir / "other.txt");
    RunCounts counts;
    RecordingUi ui;
    RunResult r = CollectAll(ui, Order(dir, {GroupParams{"A", {}}}, counts));
    // Failing to write the counts does not undo the run: it still reports that it started, and the
    // failure shows in the log alone.
    EXPECT_TRUE(r.started) << odd.what;
    EXPECT_EQ(ui.log, "Группа A\nНе удалось записать файл nodes.txt\n" + (run / "nodes.txt").string() + ": " +
                          odd.reason + "\n")
        << odd.what;
    EXPECT_EQ(ReadBytes(dir / "other.txt"), "keep") << odd.what;
    // The comment takes the same road.
    odd.make(run / "comment.txt", dir / "other.txt");
    // WriteComment reports the refusal through its return value; there is no log to look at here.
    EXPECT_FALSE(WriteComment(run, "x")) << odd.what;
    EXPECT_EQ(ReadBytes(dir / "other.txt"), "keep") << odd.what;
  }
}

TEST(Collect, TheArchiveIsPrivate) {
  TempDir dir;
  RunCounts counts;
  RecordingUi ui;
  ASSERT_TRUE(CollectAll(ui, Order(dir, {GroupParams{"A", {}}}, counts)).started);
  // perms::all covers 07777, so a stray set-ID or sticky bit would fail the comparisons as well as
  // a group or world bit.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(dir / "configs"), fs::perms::owner_all);
  EXPECT_EQ(mode(dir / "configs" / "2024-03-05"), fs::perms::owner_all);

  // A configuration is written into a new 0600 file that then takes its name.
  fs::path temp;
  // The path of the new file comes back through temp. The target n.xml need not exist for this.
  std::FILE* f = CreateTempBeside(dir / "configs" / "2024-03-05" / "n.xml", temp, nullptr);
  ASSERT_NE(f, nullptr);
  // Closing the handle leaves the file in place, and the checks below still need it under its
  // temporary name.
  std::fclose(f);
  EXPECT_EQ(temp.parent_path(), dir / "configs" / "2024-03-05");
  // rfind with position 0 is a prefix test: the name is a dot, the target's name, another dot and
  // then a part that is not checked. Staying in the target's folder keeps a later rename within
  // one file system.
  EXPECT_EQ(temp.filename().string().rfind(".n.xml.", 0), 0u);
  EXPECT_EQ(mode(temp), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Collect, UnreachableAndBadAddresses) {
  TempDir dir;
  RunCounts counts;
  RecordingUi ui;
  // One well-formed address that refuses the connection, then a host name and an address with a
  // path after it. The last two are turned down as addresses, with a different message.
  GroupList g{GroupParams{"G", {Closed("Мёртвый"), NodeParams{"chassis.example", "Имя", "a", "b"},
                                NodeParams{"127.0.0.1/x", "Путь", "a", "b"}}}};
  RunResult r = CollectAll(ui, Order(dir, g, counts));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(ui.log,
            "Группа G\n"
            "Мёртвый\nБлок недоступен\n\n"
            "Имя\nНеверный адрес блока\n\n"
            "Путь\nНеверный адрес блока\n\n");
  EXPECT_EQ(counts.total, 3);
  EXPECT_EQ(counts.success, 0);
  // The progress steps are numbered from 0, and nodes with a bad address take a step like the
  // others.
  EXPECT_EQ(ui.steps, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ReadBytes(r.runFolder / "nodes.txt"), "0 3");
  // One Begin and one End for the whole run, however its nodes fare.
  EXPECT_EQ(ui.begun, 1);
  EXPECT_EQ(ui.ended, 1);
}

TEST(Collect, CancelAfterTheThirdNodeStopsEverything) {
  TempDir dir;
  RunCounts counts;
  RecordingUi ui;
  // The third node is c, the first of G2, so the stop falls inside a group: d must be missing from
  // the log, and so must the heading of G3.
  ui.cancelAfter = 3;
  GroupList g{GroupParams{"G1", {Closed("a"), Closed("b")}}, GroupParams{"G2", {Closed("c"), Closed("d")}},
              GroupParams{"G3", {Closed("e")}}};
  RunResult r = CollectAll(ui, Order(dir, g, counts));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(counts.total, 3);
  EXPECT_EQ(ui.log.find("Группа G3"), std::string::npos);
  // With the line ends around it the search matches a whole log line, not a letter inside some
  // other text.
  EXPECT_EQ(ui.log.find("\nd\n"), std::string::npos);
  // The counts are written after a cancelled run too, and they cover the three nodes that were
  // polled.
  EXPECT_EQ(ReadBytes(r.runFolder / "nodes.txt"), "0 3");
}

TEST(Collect, ArchiveThatCannotBeMadeStopsBeforeAnyNode) {
  TempDir dir;
  RunCounts counts;
  RecordingUi ui;
  auto order = Order(dir, {GroupParams{"G", {Closed("a")}}}, counts);
  // Neither deleted nor folder exists. The run must report this instead of creating the missing
  // parents of the save folder.
  order.saveFolder = (dir / "deleted" / "folder").string();
  RunResult r = CollectAll(ui, order);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(counts.total, 0);
  // The archive is prepared before Begin, so a failure there opens no progress display and logs no
  // group heading.
  EXPECT_EQ(ui.begun, 0);
  EXPECT_EQ(ui.log.find("Группа"), std::string::npos);
  EXPECT_NE(ui.log.find("Не удалось создать папку архива"), std::string::npos) << ui.log;
  EXPECT_NE(ui.log.find("Опрос не проводился\n"), std::string::npos);
}

TEST(Collect, SaveFolderHoldsTheArchive) {
  TempDir dir;
  fs::create_directories(dir / "elsewhere");
  RunCounts counts;
  RecordingUi ui;
  // An empty group list is enough here, since the run folder is made even when there is nothing to
  // poll.
  auto order = Order(dir, {}, counts);
  order.saveFolder = (dir / "elsewhere").string();
  RunResult r = CollectAll(ui, order);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.runFolder, dir / "elsewhere" / "configs" / "2024-03-05");
  // A save folder replaces the program folder as the parent of configs; nothing is made in both
  // places.
  EXPECT_FALSE(fs::exists(dir / "configs"));
}

TEST(SaveAll, UnreachableNodesPrintNotOk) {
  RecordingUi ui;
  GroupList g{GroupParams{"G", {Closed("a"), NodeParams{"bad", "b", "", ""}}}};
  // The result is true although both nodes failed. Failures of single nodes are told through Out,
  // and the log stays empty.
  ASSERT_TRUE(SaveAllNodes(ui, g));
  EXPECT_EQ(ui.out, "Not OK: a (127.0.0.1:1) — блок недоступен\nNot OK: b (bad) — неверный адрес блока\n");
  EXPECT_EQ(ui.log, "");
  EXPECT_TRUE(ui.finished);
  EXPECT_EQ(ui.steps, (std::vector<int>{0, 1}));
}

TEST(TaskLog, WrittenOnlyIntoARegularFileAndNeverWaits) {
  for (const auto& odd : OddPaths()) {
    TempDir dir;
    fs::create_directories(dir / "log");
    WriteBytes(dir / "other.txt", "keep");
    // The odd object has to stand at the very name that AppendTaskLog works out, so the path comes
    // from the same two functions the log's readers use.
    const fs::path log = TaskLogPath(dir.path(), TodayText());
    odd.make(log, dir / "other.txt");
    std::string err;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(AppendTaskLog(dir.path(), "line\n", &err)) << odd.what;
    // Opening a pipe for writing normally blocks until a reader appears, and no reader ever comes
    // here. The two seconds leave room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << odd.what;
    EXPECT_EQ(err, log.string() + ": " + odd.reason) << odd.what;
    EXPECT_EQ(ReadBytes(dir / "other.txt"), "keep") << odd.what;
  }
  // A regular file is appended to, run after run.
  TempDir dir;
  ASSERT_TRUE(AppendTaskLog(dir.path(), "one\n"));
  ASSERT_TRUE(AppendTaskLog(dir.path(), "two\n"));
  const std::string text = ReadBytes(TaskLogPath(dir.path(), TodayText()));
  // The second header follows directly on the first run's text, so the earlier entry was kept and
  // no blank line was put between them.
  EXPECT_NE(text.find("one\n--- start_task "), std::string::npos) << text;
  // The text passed in ends the file unchanged, with no closing line added by the log.
  EXPECT_EQ(text.substr(text.size() - 4), "two\n");
}
