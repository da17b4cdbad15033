// Runs that need no chassis: no nodes, nodes nobody answers for, bad addresses, an
// archive that cannot be made, and Cancel.
#include <gtest/gtest.h>

#include "core/archive.h"
#include "core/collect.h"
#include "run_ui.h"
#include "temp_dir.h"

using namespace gleanix;
using gleanix_test::ReadBytes;
using gleanix_test::RecordingUi;
using gleanix_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Port 1 of the loopback: the connection is refused at once.
NodeParams Closed(const std::string& name) { return NodeParams{"127.0.0.1:1", name, "admin", "pw"}; }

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
  order.keptCount = 1;
  RunResult r = CollectAll(ui, order);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(ui.log, "Группа A\nГруппа Б\n");
  EXPECT_EQ(ReadBytes(dir / "configs" / "2024-03-05" / "nodes.txt"), "0 0");
  EXPECT_EQ(counts.total, 0);
  // A run without nodes rotates nothing away.
  EXPECT_TRUE(fs::exists(dir / "configs" / "2024-03-01"));
  EXPECT_EQ(ResultText(counts), "Успешно опрошено 0 из 0 узлов");
}

TEST(Collect, CountsThatCannotBeWrittenAreReported) {
  TempDir dir;
  fs::create_directories(dir / "configs" / "2024-03-05");
  // A full disk: every write to /dev/full fails.
  fs::create_symlink("/dev/full", dir / "configs" / "2024-03-05" / "nodes.txt");
  RunCounts counts;
  RecordingUi ui;
  RunResult r = CollectAll(ui, Order(dir, {GroupParams{"A", {}}}, counts));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(ui.log, "Группа A\nНе удалось записать файл nodes.txt\n");
}

TEST(Collect, TheArchiveIsPrivate) {
  TempDir dir;
  RunCounts counts;
  RecordingUi ui;
  ASSERT_TRUE(CollectAll(ui, Order(dir, {GroupParams{"A", {}}}, counts)).started);
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(dir / "configs"), fs::perms::owner_all);
  EXPECT_EQ(mode(dir / "configs" / "2024-03-05"), fs::perms::owner_all);

  // A configuration file is created 0600, and an older one of wider mode is narrowed.
  const fs::path file = dir / "configs" / "2024-03-05" / "n.xml";
  for (bool existed : {false, true}) {
    if (existed) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    std::FILE* f = OpenPrivateFile(file);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(mode(file), fs::perms::owner_read | fs::perms::owner_write) << existed;
  }
}

TEST(Collect, UnreachableAndBadAddresses) {
  TempDir dir;
  RunCounts counts;
  RecordingUi ui;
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
  EXPECT_EQ(ui.steps, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ReadBytes(r.runFolder / "nodes.txt"), "0 3");
  EXPECT_EQ(ui.begun, 1);
  EXPECT_EQ(ui.ended, 1);
}

TEST(Collect, CancelAfterTheThirdNodeStopsEverything) {
  TempDir dir;
  RunCounts counts;
  RecordingUi ui;
  ui.cancelAfter = 3;
  GroupList g{GroupParams{"G1", {Closed("a"), Closed("b")}}, GroupParams{"G2", {Closed("c"), Closed("d")}},
              GroupParams{"G3", {Closed("e")}}};
  RunResult r = CollectAll(ui, Order(dir, g, counts));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(counts.total, 3);
  EXPECT_EQ(ui.log.find("Группа G3"), std::string::npos);
  EXPECT_EQ(ui.log.find("\nd\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(r.runFolder / "nodes.txt"), "0 3");
}

TEST(Collect, ArchiveThatCannotBeMadeStopsBeforeAnyNode) {
  TempDir dir;
  RunCounts counts;
  RecordingUi ui;
  auto order = Order(dir, {GroupParams{"G", {Closed("a")}}}, counts);
  order.saveFolder = (dir / "deleted" / "folder").string();
  RunResult r = CollectAll(ui, order);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(counts.total, 0);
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
  auto order = Order(dir, {}, counts);
  order.saveFolder = (dir / "elsewhere").string();
  RunResult r = CollectAll(ui, order);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.runFolder, dir / "elsewhere" / "configs" / "2024-03-05");
  EXPECT_FALSE(fs::exists(dir / "configs"));
}

TEST(SaveAll, UnreachableNodesPrintNotOk) {
  RecordingUi ui;
  GroupList g{GroupParams{"G", {Closed("a"), NodeParams{"bad", "b", "", ""}}}};
  ASSERT_TRUE(SaveAllNodes(ui, g));
  EXPECT_EQ(ui.out, "Not OK\nNot OK\n");
  EXPECT_EQ(ui.log, "");
  EXPECT_TRUE(ui.finished);
  EXPECT_EQ(ui.steps, (std::vector<int>{0, 1}));
}
