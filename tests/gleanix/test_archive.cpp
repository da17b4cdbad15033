/*
 * Runs the archive functions against real folders in a temporary directory and compares what is
 * left on disk with exact expected names and bytes. Each test builds its own archive, usually with
 * MakeRun, calls the function, then lists the result through Names. Rotation gets the most cases:
 * which entries count as old runs, how the kept count is limited, and that the current run's
 * folder outlives the clean-up. The rest cover file naming, the small text files in a run folder
 * and the archive listing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "core/archive.h"
#include "temp_dir.h"
#include "text/cp1251.h"

using namespace gleanix;
using gleanix_test::ReadBytes;
using gleanix_test::TempDir;
using gleanix_test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Sorted because directory_iterator gives no fixed order; files and folders are both listed,
// without descending.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The presence of comment.txt is what exempts a run from rotation.
void MakeRun(const fs::path& archive, const std::string& name, bool commented = false) {
  fs::create_directories(archive / name);
  WriteBytes(archive / name / "A.xml", "<config/>");
  if (commented) WriteBytes(archive / name / "comment.txt", "keep");
}

}  // namespace

// Noon and tm_isdst = -1, which lets mktime work out daylight saving, keep a clock shift from
// moving the date.
TEST(Archive, DateTextIsZeroPadded) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  EXPECT_EQ(DateText(std::chrono::system_clock::from_time_t(std::mktime(&tm))), "2024-03-07");
}

TEST(Archive, RotationKeepsNewestUncommentedAndEverythingElse) {
  TempDir dir;
  const auto archive = dir / "configs";
  for (const char* d : {"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-04"}) MakeRun(archive, d);
  MakeRun(archive, "2023-01-01", true);       // commented: kept however old
  MakeRun(archive, "old");                    // foreign names are never candidates
  MakeRun(archive, "2024-01-01_backup");
  WriteBytes(archive / "2020-01-01", "stray");  // a file of digits and dashes is a candidate

  // The run folder does not exist yet, so the count of 2 applies to the older entries: 03-03 and
  // 03-04 stay, 03-01, 03-02 and the stray 2020 file go, and 03-05 comes on top.
  RotateResult r = RotateArchive("2024-03-05", archive, 2);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.runFolder, archive / "2024-03-05");
  EXPECT_EQ(Names(archive), (std::vector<std::string>{"2023-01-01", "2024-01-01_backup", "2024-03-03", "2024-03-04",
                                                      "2024-03-05", "old"}));
}

TEST(Archive, RunWithoutNodesDeletesNothing) {
  TempDir dir;
  const auto archive = dir / "configs";
  for (const char* d : {"2024-03-01", "2024-03-02", "2024-03-03"}) MakeRun(archive, d);
  // With rotation off, a count of 1 removes nothing: three old runs plus the new folder make four.
  RotateResult r = RotateArchive("2024-03-05", archive, 1, /*rotate=*/false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Names(archive).size(), 4u);
  EXPECT_TRUE(fs::is_directory(archive / "2024-03-05"));
}

TEST(Archive, KeptCountIsClampedAndTheRunFolderSurvives) {
  TempDir dir;
  const auto archive = dir / "configs";
  // Same-day folder exists uncommented; a hand-edited 0 would have deleted it.
  MakeRun(archive, "2024-03-05");
  MakeRun(archive, "2024-03-04");
  MakeRun(archive, "2024-03-03");
  // Zero is raised to 1. The run folder already exists here, so it takes that one place itself and
  // both older runs go.
  RotateResult r = RotateArchive("2024-03-05", archive, 0);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Names(archive), (std::vector<std::string>{"2024-03-05"}));
  // The existing folder is reused with its contents, not emptied and made again.
  EXPECT_TRUE(fs::exists(archive / "2024-03-05" / "A.xml"));

  // A name that sorts above the run folder does not push the run folder out.
  MakeRun(archive, "9999");
  // 9999 fills the only place, yet the run folder stays as well, so two entries remain with a
  // count of 1.
  r = RotateArchive("2024-03-05", archive, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Names(archive), (std::vector<std::string>{"2024-03-05", "9999"}));

  // Above 100 counts as 100.
  for (int i = 1; i <= 105; ++i) MakeRun(archive, "1000-" + std::to_string(1000 + i));
  r = RotateArchive("2024-03-05", archive, 1000);
  ASSERT_TRUE(r.ok);
  // 107 candidates (9999, the run folder and 105 others): the newest 100 stay.
  EXPECT_EQ(Names(archive).size(), 100u);
  // After 9999 and the run folder, 98 places are left for 1000-1008 to 1000-1105, so 1000-1007 is
  // the newest one deleted.
  EXPECT_TRUE(fs::exists(archive / "1000-1105"));
  EXPECT_FALSE(fs::exists(archive / "1000-1007"));
}

TEST(Archive, ListingFailureStopsRotation) {
  TempDir dir;
  // Rotation does not create a missing archive, unlike ListArchive, and no run folder is made
  // after the failure.
  RotateResult r = RotateArchive("2024-03-05", dir / "missing", 2);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(Archive, UniqueNamesAndFileNames) {
  TempDir dir;
  const auto a = dir / "A.xml";
  EXPECT_EQ(UniqueXmlName(a), a);
  WriteBytes(a, "x");
  WriteBytes(dir / "A_1.xml", "x");
  EXPECT_EQ(UniqueXmlName(a), dir / "A_2.xml");
  fs::remove(dir / "A_1.xml");
  WriteBytes(dir / "A_2.xml", "x");
  // The lowest free number is taken, even when a higher one is in use.
  EXPECT_EQ(UniqueXmlName(a), dir / "A_1.xml");

  EXPECT_EQ(ConfigFileName("A/B\\C"), "A_B_C.xml");
  EXPECT_EQ(ConfigFileName("Узел 1"), "Узел 1.xml");
  // Only the separator is replaced; without it the leading dots cannot lead out of the folder.
  EXPECT_EQ(ConfigFileName("../x"), ".._x.xml");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // goes on after each replacement
}

TEST(Archive, SmallFilesAndTheirReaders) {
  TempDir dir;
  const auto run = dir / "2024-03-05";
  fs::create_directories(run);
  ASSERT_TRUE(WriteNodeCounts(run, 3, 5));
  EXPECT_EQ(ReadBytes(run / "nodes.txt"), "3 5");
  EXPECT_EQ(ReadNodeCounts(run), "3 из 5");
  ASSERT_TRUE(WriteComment(run, "Перед заменой\r\nплаты"));
  // The file holds CP1251 while callers pass and get UTF-8, and the CR LF pair survives both ways.
  EXPECT_EQ(ReadBytes(run / "comment.txt"), plat::utf8_to_cp1251("Перед заменой\r\nплаты"));
  EXPECT_EQ(ReadComment(run), "Перед заменой\r\nплаты");
  EXPECT_FALSE(WriteComment(dir / "2024-03-06", "x"));  // no run folder: nothing written
  EXPECT_FALSE(fs::exists(dir / "2024-03-06"));

  WriteBytes(run / "nodes.txt", "");
  // An empty file still yields the separator word with blank numbers; only a missing file gives an
  // empty text.
  EXPECT_EQ(ReadNodeCounts(run), " из ");
  EXPECT_EQ(ReadNodeCounts(dir / "none"), "");
}

TEST(Archive, ListIsSortedAndMakesTheFolder) {
  TempDir dir;
  const auto archive = dir / "configs";
  std::vector<ArchiveRow> rows;
  ASSERT_TRUE(ListArchive(archive, rows));
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(fs::is_directory(archive));

  for (const char* d : {"2024-03-05", "2024-02-28", "2024-03-01"}) fs::create_directories(archive / d);
  WriteBytes(archive / "2024-03-01" / "nodes.txt", "3 5");
  WriteBytes(archive / "loose.txt", "x");
  ASSERT_TRUE(ListArchive(archive, rows));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].name, "2024-02-28");
  EXPECT_EQ(rows[1].name, "2024-03-01");
  EXPECT_EQ(rows[1].counts, "3 из 5");
  EXPECT_EQ(rows[1].comment, "");
  EXPECT_EQ(rows[2].name, "2024-03-05");
  // A loose file is listed as a row too, with empty counts.
  EXPECT_EQ(rows[3].name, "loose.txt");
  EXPECT_EQ(rows[3].counts, "");

  // Only the last folder of the path is created; missing parents make the listing fail.
  ASSERT_FALSE(ListArchive(dir / "no" / "such" / "configs", rows));
}
