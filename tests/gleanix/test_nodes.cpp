/*
 * Checks the node list in three steps: groups turned into bytes and back, files that stray from
 * the exact format, and the list on disk. Most cases compare whole GroupList values after
 * ParseNodeList or ReadNodeList, so a value that lands in the wrong field fails too. ThreeGroups
 * supplies the usual sample, and the disk tests work in a TempDir of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/nodes.h"
#include "temp_dir.h"
#include "text/cp1251.h"

using namespace gleanix;
using gleanix_test::TempDir;

namespace {

// Two empty groups come before a full one, and the node holds Cyrillic text, so the sample covers
// both the group boundaries and the encoding.
GroupList ThreeGroups() {
  return {GroupParams{"A", {}}, GroupParams{"B", {}},
          GroupParams{"C", {NodeParams{"10.0.0.1", "Узел «1»", "admin", "пароль"}}}};
}

}  // namespace

TEST(NodeList, GroupsWithoutNodesAreSevenLinesAndReadBack) {
  const std::string bytes = NodeListBytes(ThreeGroups());
  // A group is a marker line and a name line, and a node adds four lines. An empty group is
  // followed directly by the next marker.
  EXPECT_EQ(bytes, "[GroupNode]\r\nA\r\n[GroupNode]\r\nB\r\n[GroupNode]\r\nC\r\n10.0.0.1\r\n" +
                       plat::utf8_to_cp1251("Узел «1»") + "\r\nadmin\r\n" + plat::utf8_to_cp1251("пароль") + "\r\n");
  // Seven lines of the three blocks' heads plus the node's four.
  GroupList back;
  ParseNodeList(bytes, back);
  EXPECT_EQ(back, ThreeGroups());
}

TEST(NodeList, LastGroupWithoutNodesAndEmptyTree) {
  // The node's empty last value still takes a line of its own; without it the marker of Y would be
  // read as that value.
  GroupList g{GroupParams{"X", {NodeParams{"1.2.3.4", "n", "l", ""}}}, GroupParams{"Y", {}}};
  GroupList back;
  ParseNodeList(NodeListBytes(g), back);
  EXPECT_EQ(back, g);

  EXPECT_EQ(NodeListBytes({}), "");
  GroupList none;
  ParseNodeList("", none);
  EXPECT_TRUE(none.empty());
}

TEST(NodeList, ReaderToleratesOddFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    GroupList want;
  } cases[] = {
      {"first line not a marker", "whatever\nG\n1.1.1.1\nn\nl\np\n", {GroupParams{"G", {{"1.1.1.1", "n", "l", "p"}}}}},
      {"LF only and no final line end", "[GroupNode]\nG\n1.1.1.1\nn", {GroupParams{"G", {{"1.1.1.1", "n", "", ""}}}}},
      {"marker alone", "[GroupNode]\r\n", {GroupParams{"", {}}}},
      {"value that looks like a marker stays a value",
       "[GroupNode]\r\nG\r\n1.1.1.1\r\n[GroupNode]\r\nl\r\np\r\n",
       {GroupParams{"G", {{"1.1.1.1", "[GroupNode]", "l", "p"}}}}},
  };
  for (const auto& c : cases) {
    GroupList got;
    ParseNodeList(c.bytes, got);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(NodeList, AListSavedAsUtf8IsReadAsUtf8) {
  const std::string cp1251 = NodeListBytes(ThreeGroups());
  for (const std::string& bytes : {plat::cp1251_to_utf8(cp1251), "\xEF\xBB\xBF" + plat::cp1251_to_utf8(cp1251)}) {
    GroupList got;
    ParseNodeList(bytes, got);
    EXPECT_EQ(got, ThreeGroups());
  }
  GroupList got;
  ParseNodeList(cp1251, got);
  EXPECT_EQ(got, ThreeGroups());
  EXPECT_FALSE(IsUtf8Text("ascii only"));
  // In cp1251 the word starts with D3 E7. D3 would open a two-byte UTF-8 sequence, but E7 is no
  // continuation byte, so the text is refused.
  EXPECT_FALSE(IsUtf8Text(plat::utf8_to_cp1251("Узел")));
  EXPECT_FALSE(IsUtf8Text("\xC0\x80"));  // overlong
  EXPECT_TRUE(IsUtf8Text("Узел"));
}

TEST(NodeList, FileRoundTripIsPrivate) {
  TempDir dir;
  ASSERT_TRUE(WriteNodeList(dir.path(), ThreeGroups()));
  struct stat st {};
  ASSERT_EQ(stat(NodeListPath(dir.path()).c_str(), &st), 0);
  // The list holds passwords in readable form, hence read and write for the owner alone. The mask
  // drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  GroupList back;
  ReadNodeList(dir.path(), back);
  EXPECT_EQ(back, ThreeGroups());

  GroupList missing;
  std::string why;
  // A list that does not exist yet counts as an empty one: success, no groups and no reason.
  EXPECT_TRUE(ReadNodeList(dir / "nowhere", missing, &why));
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(why, "");
}

TEST(NodeList, AListThatIsThereButUnreadableIsAnError) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"folder", [](const auto& p) { std::filesystem::create_directory(p); }, "это папка, а не файл"},
      {"pipe", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "это канал (FIFO), а не обычный файл"},
      {"link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "это устройство, а не обычный файл"},
      {"dangling link", [](const auto& p) { std::filesystem::create_symlink("nowhere.ini", p); },
       "символьная ссылка ведёт в никуда"},
  };
  // The reader has to refuse by file type. Reading the pipe would wait for a writer and /dev/zero
  // has no end, so either would hang the test.
  for (const auto& c : cases) {
    TempDir dir;
    // The parent folder must exist before make puts its object at the list's own path.
    std::filesystem::create_directories(DataFolder(dir.path()));
    c.make(NodeListPath(dir.path()));
    GroupList groups;
    std::string why;
    EXPECT_FALSE(ReadNodeList(dir.path(), groups, &why)) << c.what;
    EXPECT_TRUE(groups.empty()) << c.what;
    EXPECT_EQ(why, NodeListPath(dir.path()).string() + ": " + c.reason) << c.what;
    EXPECT_EQ(NodeListErrorText(why), "Не удалось прочитать список узлов " + why);
    // Nor is it replaced by a save: what stands there stays.
    EXPECT_FALSE(WriteNodeList(dir.path(), ThreeGroups())) << c.what;
    // symlink_status looks at the link itself, so a save that put a regular file in the link's
    // place would show here.
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(NodeListPath(dir.path()))))
        << c.what;
  }
}
