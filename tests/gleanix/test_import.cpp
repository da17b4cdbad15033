/*
 * Checks how two text formats become a GroupList: the sectioned map file, and the block list with
 * one semicolon-separated node per line. Small builders make CP1251 map text, which goes either
 * straight to ParseMap or through a file to ImportMap, whose result is read back from the node
 * list in a temporary directory. A map import replaces the stored list only on success, while
 * block lines are merged into the list passed in.
 */
#include <gtest/gtest.h>

#include "core/import.h"
#include "temp_dir.h"
#include "text/cp1251.h"

using namespace gleanix;
using gleanix_test::ReadBytes;
using gleanix_test::TempDir;
using gleanix_test::WriteBytes;

namespace {

// A map file as the station writes it (UTF-8 here, CP1251 with CR LF on disk).
std::string Map(const std::string& groups, const std::string& devs) {
  // Groups come before [DevNodes], so a test can cut the text at that heading and keep a complete
  // group section without devices.
  std::string text = "[AreaNodes]\nName[1]=Область 1\nSurvey[1]=0\n[GroupNodes]\nSelected=0\n" + groups +
                     "[DevNodes]\n" + devs + "[Labels]\n[TPDat]\n[GroupConnect]\n[DevConnect]\n";
  std::string out;
  for (char c : text) {
    // Line ends are expanded while the text is still UTF-8; this is safe byte by byte because '\n'
    // never occurs inside a multibyte character.
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return plat::utf8_to_cp1251(out);
}

// The number in brackets ties the lines of one entry together. The parent must match the area name
// that Map writes.
std::string Group(int n, const std::string& name) {
  return "Name[" + std::to_string(n) + "]=" + name + "\nTop[" + std::to_string(n) + "]=16\nLeft[" +
         std::to_string(n) + "]=8\nParent[" + std::to_string(n) + "]=Область 1\nBG[" + std::to_string(n) +
         "]=\nSurvey[" + std::to_string(n) + "]=0\n";
}

// A device refers to its group by name through parent, not by number. In these tests type 1 is
// imported and types 0 and 2 are skipped; port and hideName insert the optional lines.
std::string Dev(int n, const std::string& ip, const std::string& name, const std::string& login,
                const std::string& pass, int type, const std::string& parent, bool port = false,
                bool hideName = false) {
  const std::string i = "[" + std::to_string(n) + "]";
  std::string s = "IP" + i + "=" + ip + "\n";
  if (port) s += "PORT" + i + "=8080\n";
  s += "Name" + i + "=" + name + "\n";
  if (hideName) s += "NotShowName" + i + "=1\n";
  s += "Login" + i + "=" + login + "\nPass" + i + "=" + pass + "\nType" + i + "=" + std::to_string(type) + "\nAnchor" +
       i + "=0\nTop" + i + "=16\nLeft" + i + "=16\nStatLabelTop" + i + "=16\nStatLabelLeft" + i + "=47\nParent" + i +
       "=" + parent + "\nSurvey" + i + "=0\nICOPATH" + i + "=\nICOTRANS" + i + "=1\nMaskALR" + i + "=\n";
  return s;
}

}  // namespace

TEST(MapImport, OnlyKv3uNodesWithTheirGroups) {
  GroupList g;
  const std::string map = Map(Group(1, "G1") + Group(2, "G2"),
                              Dev(1, "10.0.0.1", "Пинг", "admin", "", 2, "G1") +
                                  Dev(2, "10.0.0.2/1-A", "КВ-2", "admin", "", 0, "G1") +
                                  Dev(3, "10.0.0.3", "Шасси", "admin", "секрет", 1, "G2"));
  ASSERT_EQ(ParseMap(map, g), MapImport::Imported);
  // G1 stays in the result although both of its devices are skipped, so groups are kept even when
  // empty.
  EXPECT_EQ(g, (GroupList{GroupParams{"G1", {}}, GroupParams{"G2", {NodeParams{"10.0.0.3", "Шасси", "admin", "секрет"}}}}));
}

TEST(MapImport, OptionalLinesDoNotShiftAnything) {
  // PORT[n] after IP[n] and NotShowName[n] after Name[n] are read by key, so the node is
  // taken with its own name, login and password.
  GroupList g;
  // The first device has both optional lines and the second only NotShowName, so a reader counting
  // lines from IP[n] would take wrong fields for at least one of them.
  const std::string map = Map(Group(1, "G"), Dev(1, "10.0.0.1", "A", "root", "pw", 1, "G", true, true) +
                                                 Dev(2, "10.0.0.2", "B", "admin", "1", 1, "G", false, true));
  ASSERT_EQ(ParseMap(map, g), MapImport::Imported);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].nodes, (std::vector<NodeParams>{{"10.0.0.1", "A", "root", "pw"}, {"10.0.0.2", "B", "admin", "1"}}));
}

TEST(MapImport, DroppedEntriesAndDuplicateGroups) {
  GroupList g;
  // Of four devices, the first is dropped for its empty login and the second because no group is
  // called "Nowhere", which leaves two. Groups are not merged or dropped: the second "Same" and
  // the unnamed one keep their places.
  const std::string map = Map(Group(1, "Same") + Group(2, "Same") + Group(3, ""),
                              Dev(1, "10.0.0.1", "no login", "", "x", 1, "Same") +
                                  Dev(2, "10.0.0.2", "no group", "admin", "", 1, "Nowhere") +
                                  Dev(3, "10.0.0.3", "first", "admin", "", 1, "Same") +
                                  Dev(4, "10.0.0.4", "second", "admin", "", 1, "Same"));
  ASSERT_EQ(ParseMap(map, g), MapImport::Imported);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].nodes.size(), 2u);  // every node goes to the first group of the name
  EXPECT_TRUE(g[1].nodes.empty());
  EXPECT_EQ(g[2].name, "");
}

TEST(MapImport, WrongAndDamagedFilesLeaveTheListAlone) {
  TempDir dir;
  const GroupList before{GroupParams{"Old", {NodeParams{"1.1.1.1", "n", "l", "p"}}}};
  ASSERT_TRUE(WriteNodeList(dir.path(), before));
  // The raw bytes are kept so that a refused import can be shown to leave the stored file
  // identical, not merely equal after parsing.
  const std::string list = ReadBytes(NodeListPath(dir.path()));

  // A valid map from which the damaged cases are cut. The markers searched for are ASCII, so they
  // are found unchanged in the CP1251 text.
  std::string good = Map(Group(1, "G"), Dev(1, "10.0.0.1", "A", "admin", "", 1, "G"));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a map", "[Something]\r\nx=1\r\n"},
      {"cut before devices", good.substr(0, good.find("[DevNodes]"))},
      {"cut inside a node", good.substr(0, good.find("Type[1]"))},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / "map.ini", c.bytes);
    std::string log;
    EXPECT_EQ(ImportMap(dir / "map.ini", dir.path(), [&](std::string_view t) { log += t; }), MapImport::WrongFile)
        << c.name;
    EXPECT_EQ(log, "Неверный файл!\n") << c.name;
    EXPECT_EQ(ReadBytes(NodeListPath(dir.path())), list) << c.name;
  }
  // A file that does not exist gives NotOpened, distinct from WrongFile, and a null log callback
  // is accepted.
  EXPECT_EQ(ImportMap(dir / "none.ini", dir.path(), nullptr), MapImport::NotOpened);

  WriteBytes(dir / "map.ini", good);
  ASSERT_EQ(ImportMap(dir / "map.ini", dir.path(), nullptr), MapImport::Imported);
  GroupList after;
  ReadNodeList(dir.path(), after);
  // "Old" is gone: a successful import replaces the previous list and does not add to it.
  EXPECT_EQ(after, (GroupList{GroupParams{"G", {NodeParams{"10.0.0.1", "A", "admin", ""}}}}));
}

TEST(MapImport, AMapSavedAsUtf8IsReadAsUtf8OrRefused) {
  TempDir dir;
  const GroupList before{GroupParams{"Old", {NodeParams{"1.1.1.1", "n", "l", "p"}}}};
  ASSERT_TRUE(WriteNodeList(dir.path(), before));
  const std::string list = ReadBytes(NodeListPath(dir.path()));

  // The same map in UTF-8, with and without a byte order mark: the names and logins
  // come out as they were typed.
  const std::string utf8 = plat::cp1251_to_utf8(
      Map(Group(1, "Кольцо"), Dev(1, "10.0.0.1", "Шасси №1", "оператор", "пароль", 1, "Кольцо")));
  const GroupList want{GroupParams{"Кольцо", {NodeParams{"10.0.0.1", "Шасси №1", "оператор", "пароль"}}}};
  // Both forms must give the same list, so the three mark bytes may not hide the first section
  // heading or end up in a value.
  for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8}) {
    GroupList g;
    ASSERT_EQ(ParseMap(bytes, g), MapImport::Imported);
    EXPECT_EQ(g, want);
  }
  // A text with no CP1251 form cannot be kept in the node list: the file is refused and
  // the list stays as it was.
  std::string bad = plat::cp1251_to_utf8(Map(Group(1, "Г"), Dev(1, "10.0.0.1", "A", "admin", "", 1, "Г")));
  // The area and group also have a Name[1] line, but their values start with Cyrillic letters, so
  // the search lands on the device. Nine is the length of "Name[1]=A", so only that text is
  // replaced.
  bad.replace(bad.find("Name[1]=A"), 9, "Name[1]=\xE2\x9C\x93");  // a check mark
  WriteBytes(dir / "map.ini", bad);
  std::string log;
  EXPECT_EQ(ImportMap(dir / "map.ini", dir.path(), [&](std::string_view t) { log += t; }), MapImport::WrongFile);
  EXPECT_EQ(log, "Неверный файл!\n");
  EXPECT_EQ(ReadBytes(NodeListPath(dir.path())), list);

  WriteBytes(dir / "map.ini", utf8);
  ASSERT_EQ(ImportMap(dir / "map.ini", dir.path(), nullptr), MapImport::Imported);
  GroupList after;
  ReadNodeList(dir.path(), after);
  EXPECT_EQ(after, want);
}

// A line needs four semicolons; the fifth field takes the rest, so "x;y" is one group name. The
// address is the key across all groups: a known one has its name, login and password replaced
// where it stands, and the group on the line is ignored. New groups are appended in the order they
// first appear.
TEST(BlockList, Lines) {
  GroupList g{GroupParams{"G1", {NodeParams{"10.0.0.1", "old", "a", "b"}}}};
  EXPECT_TRUE(AddBlockLine(g, "10.0.0.5;Node 5;admin;;Group A"));
  EXPECT_TRUE(AddBlockLine(g, "10.0.0.1;new;root;pw;G2"));   // existing IP: updated in G1, no G2
  EXPECT_TRUE(AddBlockLine(g, "10.0.0.6;six;u;p;Group A"));
  EXPECT_TRUE(AddBlockLine(g, "10.0.0.7;n;u;p;x;y"));       // further ";" belong to the group
  EXPECT_TRUE(AddBlockLine(g, "IP;Имя;Логин;Пароль;Группа"));  // a title line is a node like any other
  EXPECT_FALSE(AddBlockLine(g, "10.0.0.8;n;u"));
  EXPECT_FALSE(AddBlockLine(g, ""));
  EXPECT_EQ(g, (GroupList{GroupParams{"G1", {{"10.0.0.1", "new", "root", "pw"}}},
                          GroupParams{"Group A", {{"10.0.0.5", "Node 5", "admin", ""}, {"10.0.0.6", "six", "u", "p"}}},
                          GroupParams{"x;y", {{"10.0.0.7", "n", "u", "p"}}},
                          GroupParams{"Группа", {{"IP", "Имя", "Логин", "Пароль"}}}}));
}

TEST(BlockList, FileProgressAndLineEnds) {
  std::string bytes;
  // Each address is different, since a repeated one would update the earlier node and the final
  // count would fall below 150.
  for (int i = 0; i < 150; ++i) bytes += "10.0.1." + std::to_string(i) + ";n;u;p;" + plat::utf8_to_cp1251("Группа") + "\r\n";
  bytes.resize(bytes.size() - 2);  // the last line without a line end still counts
  GroupList g;
  std::vector<int> progress;
  EXPECT_EQ(AddBlockList(bytes, g, [&](int v) { progress.push_back(v); }), 150);
  // One call for each of the 150 lines and a last one at the end. The running value is held at 99,
  // as entry 149 shows, so 100 is reported only on completion.
  ASSERT_EQ(progress.size(), 151u);
  EXPECT_EQ(progress[0], 0);
  EXPECT_EQ(progress[99], 99);
  EXPECT_EQ(progress[149], 99);
  EXPECT_EQ(progress[150], 100);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].name, "Группа");  // decoded, and no CR left in the group name
  EXPECT_EQ(g[0].nodes.size(), 150u);
}
