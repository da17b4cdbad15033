#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ini/ini_file.h"
#include "text/cp1251.h"

using namespace plat;
namespace fs = std::filesystem;

TEST(Ini, WindowsReaderRules) {
  IniFile ini;
  ini.parse_utf8(
      "garbage before any section\n"
      "[Main]\n"
      "  Key  =  value with spaces   \r\n"
      "key=second spelling is ignored\n"
      "Quoted=\"  inner  \"\n"
      "NoEquals\n"
      "Empty=\n"
      "[ДЕВ Секция]\n"
      "Имя=x\n"
      "[main]\n"
      "Other=1\n");
  EXPECT_EQ(ini.read_string("MAIN", "KEY"), "value with spaces");
  EXPECT_EQ(ini.read_string("main", "quoted"), "  inner  ");
  EXPECT_EQ(ini.read_string("Main", "Empty", "def"), "");
  EXPECT_EQ(ini.read_string("Main", "Missing", "def"), "def");
  EXPECT_EQ(ini.read_string("Main", "Other"), "1");  // a repeated section adds to the first
  EXPECT_EQ(ini.read_string("дев секция", "имя"), "x");
  EXPECT_EQ(ini.key_count("Main"), 4u);
  EXPECT_FALSE(ini.has_key("Main", "NoEquals"));
}

// Sections with no lines, one right after another, and one that ends the text without a
// line end: every key lands in its own section and none is lost.
TEST(Ini, EmptyAndAdjacentSections) {
  for (const char* text : {"[A]\n[B]\nk=1\n[C]\n[D]", "[A]\r\n[B]\r\nk=1\r\n[C]\r\n[D]\r\n", "[A]\n\n[B]\nk=1\n[C]\n\n[D]\nz"}) {
    IniFile ini;
    ini.parse_utf8(text);
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"A", "B", "C", "D"})) << text;
    EXPECT_EQ(ini.key_count("A"), 0u) << text;
    EXPECT_EQ(ini.read_string("B", "k"), "1") << text;
    EXPECT_EQ(ini.key_count("C"), 0u) << text;
  }
  IniFile last;
  last.parse_utf8("[A]\nx=1\n[B]\ny=2");
  EXPECT_EQ(last.read_string("B", "y"), "2");
}

// Names fold whatever comes first: Latin, Cyrillic (Ё included) or a mix of both.
TEST(Ini, FoldsLatinAndCyrillicInAnyOrder) {
  EXPECT_EQ(ini_fold("  Name[12] "), "name[12]");
  EXPECT_EQ(ini_fold("Node ДЕВ Ёж ё"), "node дев ёж ё");
  EXPECT_EQ(ini_fold("ЁЖ Node"), "ёж node");
  EXPECT_EQ(ini_fold(""), "");
}

TEST(Ini, Integers) {
  IniFile ini;
  ini.parse_utf8("[S]\na=42\nb=-7\nc=$1F\nd=0x10\ne=12abc\nf=99999999999\ng= 5 \nh=\n");
  EXPECT_EQ(ini.read_int("S", "a", 0), 42);
  EXPECT_EQ(ini.read_int("S", "b", 0), -7);
  EXPECT_EQ(ini.read_int("S", "c", 0), 31);
  EXPECT_EQ(ini.read_int("S", "d", 0), 16);
  EXPECT_EQ(ini.read_int("S", "e", 3), 3);
  EXPECT_EQ(ini.read_int("S", "f", 3), 3);
  EXPECT_EQ(ini.read_int64("S", "f", 3), 99999999999LL);
  EXPECT_EQ(ini.read_int("S", "g", 0), 5);
  EXPECT_EQ(ini.read_int("S", "h", 9), 9);
  EXPECT_TRUE(ini.read_bool("S", "a", false));
  EXPECT_FALSE(ini.read_bool("S", "zzz", false));
  EXPECT_TRUE(ini.read_bool("S", "e", true));
}

TEST(Ini, WritesInOrderWithCrlfAndCp1251) {
  IniFile ini;
  ini.write_string("Statistic", "Folder", "/tmp");
  ini.write_int("Admin", "N", 5);
  ini.write_bool("Statistic", "Save", true);
  ini.write_string("Область", "Имя", "Я");
  ini.write_string("statistic", "folder", "/var");  // replaces in place
  EXPECT_EQ(ini.to_bytes(),
            "[Statistic]\r\nFolder=/var\r\nSave=1\r\n\r\n[Admin]\r\nN=5\r\n\r\n[\xCE\xE1\xEB\xE0\xF1\xF2\xFC]\r\n"
            "\xC8\xEC\xFF=\xDF\r\n");
  ini.erase_section("admin");
  ini.delete_key("Statistic", "Save");
  EXPECT_EQ(ini.to_bytes(),
            "[Statistic]\r\nFolder=/var\r\n\r\n[\xCE\xE1\xEB\xE0\xF1\xF2\xFC]\r\n\xC8\xEC\xFF=\xDF\r\n");
}

TEST(Ini, SaveIsAtomicWithMode) {
  const fs::path dir = fs::temp_directory_path() / ("ini_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "config.ini";
  IniFile ini;
  ini.write_string("A", "k", "v");
  std::string err;
  ASSERT_TRUE(ini.save(file, 0600, &err)) << err;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  IniFile back;
  ASSERT_TRUE(back.load(file));
  EXPECT_EQ(back.read_string("A", "k"), "v");
  // Only the file itself is left: no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
  // A missing file loads as empty.
  IniFile none;
  EXPECT_TRUE(none.load(dir / "missing.ini"));
  EXPECT_TRUE(none.sections().empty());
  // Saving into a folder that does not exist fails and says so.
  EXPECT_FALSE(ini.save(dir / "nope" / "x.ini", 0600, &err));
  EXPECT_FALSE(err.empty());
  fs::remove_all(dir);
}

TEST(Ini, RoundTripKeepsEveryKey) {
  IniFile ini;
  ini.parse_utf8("[A]\r\nx=1\r\nМодуль 1: Авария приёмника=0\r\n[B]\r\ny=2\r\n");
  IniFile again;
  again.parse(ini.to_bytes());
  EXPECT_EQ(again.to_bytes(), ini.to_bytes());
  EXPECT_EQ(again.read_string("A", "Модуль 1: Авария приёмника   "), "0");
}

// Values the reader would change (edge blanks, a pair of quotes around them) are written
// in quotes; saving and loading again, as a map is saved and loaded, changes nothing.
TEST(Ini, ValuesReadBackAsTheyWereWritten) {
  const char* const values[] = {"plain", "  lead", "trail ", "\"quoted\"", "'single'", "''''''",
                                "\"", "\"half", "a \"b\" c", "\t", ""};
  IniFile ini;
  for (std::size_t i = 0; i < std::size(values); ++i) ini.write_string("S", "k" + std::to_string(i), values[i]);
  IniFile back;
  back.parse(ini.to_bytes());
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(back.read_string("S", "k" + std::to_string(i)), values[i]) << i;
  EXPECT_EQ(back.to_bytes(), ini.to_bytes());
  // Only those values get quotes.
  EXPECT_NE(ini.to_bytes().find("k0=plain\r\n"), std::string::npos);
  EXPECT_NE(ini.to_bytes().find("k8=a \"b\" c\r\n"), std::string::npos);
  EXPECT_NE(ini.to_bytes().find("k1=\"  lead\"\r\n"), std::string::npos);
}

// A folder (or a device) where a file is expected: a clear error, never a huge buffer.
TEST(Ini, ReaderTakesRegularFilesOnly) {
  const fs::path dir = fs::temp_directory_path() / ("ini_dir_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "config.ini");
  std::string bytes = "old", err;
  EXPECT_FALSE(read_file(dir / "config.ini", bytes, &err));
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(err.find("is a folder"), std::string::npos) << err;
  IniFile ini;
  err.clear();
  EXPECT_FALSE(ini.load(dir / "config.ini", &err));
  EXPECT_NE(err.find("is a folder"), std::string::npos) << err;
  EXPECT_FALSE(read_file("/dev/null", bytes, &err));
  EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
  EXPECT_FALSE(read_file(dir / "missing", bytes, &err));
  EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
  // Only a name that is not there at all is a missing file; a link to nothing is not.
  EXPECT_TRUE(ini.load(dir / "missing"));
  fs::create_symlink("missing", dir / "link.ini");
  EXPECT_FALSE(ini.load(dir / "link.ini", &err));
  // A regular file still reads whole.
  std::ofstream(dir / "a.ini", std::ios::binary) << "[A]\r\nk=v\r\n";
  ASSERT_TRUE(read_file(dir / "a.ini", bytes, &err)) << err;
  EXPECT_EQ(bytes, "[A]\r\nk=v\r\n");
  fs::remove_all(dir);
}
