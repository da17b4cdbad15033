/*
 * Checks the settings file of key=value lines: defaults, number parsing, rewriting of single lines
 * and errors. ParseSettings gets text directly, while LoadSettings and WriteSetting work on a file
 * in a TempDir. After writes the raw bytes are often compared, because line order, line ends and
 * foreign lines have to survive.
 */
#include <gtest/gtest.h>

#include "core/settings.h"
#include "temp_dir.h"
#include "text/cp1251.h"

using namespace gleanix;
using gleanix_test::ReadBytes;
using gleanix_test::TempDir;
using gleanix_test::WriteBytes;

TEST(Settings, MissingFileKeepsDefaultsAndFirstWriteMakesOneLine) {
  TempDir dir;
  Settings s;
  LoadSettings(dir.path(), s);
  EXPECT_EQ(s.keptCount, 2);
  EXPECT_EQ(s.saveRepeats, 0);
  EXPECT_TRUE(s.taskTime.empty());
  EXPECT_TRUE(s.saveFolder.empty());

  ASSERT_TRUE(WriteSetting(dir.path(), kKeyNumber, "5"));
  // The first write creates the file with just the key it was given; the other defaults are not
  // spelled out.
  EXPECT_EQ(ReadBytes(SettingsPath(dir.path())), "Number=5\r\n");
}

// Leading digits are enough, so 12abc gives 12. With no digits, or a number too large for int32_t,
// keptCount stays at its default of 2. 256 does not fit the uint8_t of saveRepeats and reads as 0.
TEST(Settings, ReaderValues) {
  struct Case {
    std::string line;
    int32_t kept;
    uint8_t repeats;
  } cases[] = {
      {"Number= 7", 7, 0},       {"Number=-3", -3, 0},    {"Number=12abc", 12, 0},
      {"Number=abc", 2, 0},      {"Number=99999999999", 2, 0},
      {"Backup=2", 2, 2},        {"Backup=256", 2, 0},    {"Backup=1", 2, 1},
      {"  Number=9", 2, 0},  // a key counts only at the start of a line
  };
  for (const auto& c : cases) {
    Settings s;
    ParseSettings(c.line + "\r\n", s);
    EXPECT_EQ(s.keptCount, c.kept) << c.line;
    EXPECT_EQ(s.saveRepeats, c.repeats) << c.line;
  }
  Settings s;
  ParseSettings("Time=06:30:00\r\nTime=07:00:00\nNumber=4", s);
  EXPECT_EQ(s.taskTime, "07:00:00");  // the last line wins; a last line without CR LF counts
  EXPECT_EQ(s.keptCount, 4);
}

TEST(Settings, WriterKeepsOrderAndForeignLines) {
  TempDir dir;
  ASSERT_TRUE(WriteSetting(dir.path(), kKeyTime, "06:30:00"));
  ASSERT_TRUE(WriteSetting(dir.path(), kKeyFolder, "/srv/архив"));
  ASSERT_TRUE(WriteSetting(dir.path(), kKeyNumber, "3"));
  // The folder goes in as UTF-8 and is stored as cp1251.
  EXPECT_EQ(ReadBytes(SettingsPath(dir.path())),
            "Time=06:30:00\r\nFolder=" + plat::utf8_to_cp1251("/srv/архив") + "\r\nNumber=3\r\n");

  // A foreign line stays; a last line without a line end gets one; Time= is replaced in
  // place.
  WriteBytes(SettingsPath(dir.path()), "Time=01:00:00\r\nnote\r\nBackup=1");
  // An empty value keeps the key's line, and with it the key's place in the file.
  ASSERT_TRUE(WriteSetting(dir.path(), kKeyTime, ""));
  EXPECT_EQ(ReadBytes(SettingsPath(dir.path())), "Time=\r\nnote\r\nBackup=1\r\n");
}

TEST(Settings, FolderHoldingTimeKeyIsNeverOverwritten) {
  TempDir dir;
  // The folder name contains "Time=", so a writer that searched for the key anywhere in the text
  // would cut into the Folder line.
  const auto folder = dir / "a Time=b";
  // The folder has to exist, because loading gives an empty saveFolder for one that does not.
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(WriteSetting(dir.path(), kKeyFolder, folder.string()));
  ASSERT_TRUE(WriteSetting(dir.path(), kKeyTime, "05:00:00"));
  Settings s;
  LoadSettings(dir.path(), s);
  EXPECT_EQ(s.saveFolder, folder.string());
  EXPECT_EQ(s.taskTime, "05:00:00");
}

TEST(Settings, FolderThatNoLongerExistsReadsEmptyButStaysInFile) {
  TempDir dir;
  ASSERT_TRUE(WriteSetting(dir.path(), kKeyFolder, (dir / "gone").string()));
  Settings s;
  LoadSettings(dir.path(), s);
  EXPECT_TRUE(s.saveFolder.empty());
  // Loading blanks the value in memory and leaves the line alone, so the path counts again once
  // the folder is back.
  EXPECT_NE(ReadBytes(SettingsPath(dir.path())).find("gone"), std::string::npos);
}

TEST(Settings, DeleteIsQuietWhenMissing) {
  TempDir dir;
  EXPECT_TRUE(DeleteSettings(dir.path()));
  ASSERT_TRUE(WriteSetting(dir.path(), kKeyNumber, "3"));
  EXPECT_TRUE(DeleteSettings(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(SettingsPath(dir.path())));
}

// data/data.ini that is a folder: the defaults, and a write that fails with a message.
TEST(Settings, SettingsFileThatIsAFolderIsAnErrorNotACrash) {
  TempDir dir;
  // This makes data.ini itself a folder, along with its parent.
  std::filesystem::create_directories(SettingsPath(dir.path()));
  Settings s;
  LoadSettings(dir.path(), s);
  EXPECT_EQ(s.keptCount, 2);
  std::string err;
  EXPECT_FALSE(WriteSetting(dir.path(), kKeyNumber, "5", &err));
  EXPECT_NE(err.find("это папка, а не файл"), std::string::npos) << err;
}
