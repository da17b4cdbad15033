// The map file: what the writer puts in, what the readers take back, defaults for a
// sparse file, bad entries skipped, merging, and the file's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "fixture.h"
#include "ini/ini_file.h"
#include "map_file.h"
#include "station_settings.h"
#include "text/cp1251.h"

namespace {

std::string Cp(const std::string& utf8_crlf) { return plat::utf8_to_cp1251(utf8_crlf); }

// Lines joined with CRLF.
std::string Lines(std::initializer_list<const char*> ls) {
  std::string s;
  for (const char* l : ls) {
    s += l;
    s += "\r\n";
  }
  return s;
}

}  // namespace

class MapFileTest : public MapTest {
 protected:
  // Two areas (the first empty), groups, one node of each kind, labels, sensor names
  // and links in both directions.
  void BuildSample() {
    AddArea("Пустая");
    AddArea("Север");
    Group_Add("Станция 1", 16, 16, "");
    GROUPS[0].BG = "/tmp/fon.jpg";
    Group_Add("Станция 2", 50, 16, "");
    GR_LINKS.set(0, 1, true);
    MainTreeClick({TreeRefKind::Group, 0, 0});
    const int a = AddNode("Шасси", NK_3U, "127.0.0.2", 40, 40);
    DEVS[a].Thr.Port = 8080;
    DEVS[a].Pass = "секрет";
    DEVS[a].MaskALR = "Авария 1;Авария 2";
    const int b = AddNode("Блок 2U", NK_2U, "127.0.0.3", 80, 40);
    DEVS[b].Thr.Trakt = 4;
    DEVS[b].Thr.Pair = "AB";
    NODE_CTLS[b].Plate.Hint = MakeIP(DEVS[b]);
    const int c = AddNode("Пинг", NK_OTHER, "127.0.0.4", 120, 40);
    DEVS[c].Console = {"maplink", "Станция 2"};
    DEVS[c].NotShowName = true;
    DEVS[c].Img.IcoPath = PROG_DIR + "ico/my.bmp";
    DEVS[c].Img.IcoTrans = false;
    MainTreeClick({TreeRefKind::Group, 1, 0});
    T3UDev reg;
    DEV_CLEAR_FULL(reg);
    reg.Name = "Рег";
    reg.DevType = NK_REG;
    reg.Thr = Parse("127.0.0.2/2-B[7]", NK_REG);
    reg.Left = reg.Top = 30;
    const int d = Thread_Add(reg, false);
    poll.PollOnOff(d, 0);
    AddNode("1U", NK_1U, "127.0.0.5", 60, 60);
    AddNode("ИБП", NK_UPS, "127.0.0.6", 90, 60);
    TP_NAMES = TP_DEF_NAMES;
    TP_NAMES[7] = "Дверь";
    T3UDev tp;
    DEV_CLEAR_FULL(tp);
    tp.Name = "ТП";
    tp.DevType = NK_TP;
    tp.Thr = Parse("127.0.0.7/1-A", NK_TP);
    const int t = Thread_Add(tp, true);
    poll.PollOnOff(t, 1);
    Label_Add(a, 3, 2, "10", 70, 90);
    Label_Add(d, 1, 1, "", 35, 75);
    DEV_LINKS.pick(b, a, LK_ENDDP);  // drawn from b to a
    DEV_LINKS.pick(a, c, LK_LINE);
    DEV_LINKS.pick(t, d, LK_INFSIGNAL);
    // Polling of the second group stopped: every node of it off.
    for (int x : GROUPS[1].Nodes) poll.PollOnOff(x, 0);
    GROUPS[1].Survey = true;
    MainTreeClick({TreeRefKind::Group, 0, 0});
  }
};

TEST_F(MapFileTest, WriterSectionsKeysAndOrder) {
  BuildSample();
  const std::string text = MapFileText();
  const std::string expected_head = Lines({
      "[AreaNodes]", "Name[1]=Пустая", "Survey[1]=0", "Name[2]=Север", "Survey[2]=0",
      "[GroupNodes]", "Selected=0",
      "Name[1]=Станция 1", "Top[1]=16", "Left[1]=16", "Parent[1]=Север", "BG[1]=/tmp/fon.jpg", "Survey[1]=0",
      "Name[2]=Станция 2", "Top[2]=50", "Left[2]=16", "Parent[2]=Север", "BG[2]=", "Survey[2]=1",
      "[DevNodes]",
      "IP[1]=127.0.0.2", "PORT[1]=8080", "Name[1]=Шасси", "Login[1]=admin", "Pass[1]=секрет", "Type[1]=1",
      "Anchor[1]=0", "Top[1]=40", "Left[1]=40", "StatLabelTop[1]=40", "StatLabelLeft[1]=71", "Parent[1]=Станция 1",
      "Survey[1]=0", "ICOPATH[1]=", "ICOTRANS[1]=1", "MaskALR[1]=Авария 1;Авария 2",
      "IP[2]=127.0.0.3/4-AB", "Name[2]=Блок 2U", "Login[2]=admin", "Pass[2]=", "Type[2]=0",
  });
  EXPECT_EQ(text.substr(0, expected_head.size()), expected_head);
  // Node 3: name hidden, console keys of NK_OTHER only, own picture relative to PROG_DIR.
  EXPECT_NE(text.find(Lines({"Name[3]=Пинг", "NotShowName[3]=1", "Login[3]=admin"})), std::string::npos);
  EXPECT_NE(text.find(Lines({"Anchor[3]=0", "ConsolePath[3]=maplink", "ConsoleParams[3]=Станция 2", "Top[3]=40"})),
            std::string::npos);
  EXPECT_NE(text.find("ICOPATH[3]=ico/my.bmp\r\nICOTRANS[3]=0\r\n"), std::string::npos);
  EXPECT_EQ(text.find("ConsolePath[1]"), std::string::npos);
  EXPECT_EQ(text.find("PORT[2]"), std::string::npos);
  EXPECT_EQ(text.find("NotShowName[1]"), std::string::npos);
  EXPECT_NE(text.find("IP[4]=127.0.0.2/2-B[7]\r\n"), std::string::npos);
  EXPECT_NE(text.find("Survey[4]=1\r\n"), std::string::npos);  // polling off
  const std::string tail = Lines({
      "[Labels]", "DevID[1]=1", "SlotID[1]=3", "ParamID[1]=2", "Top[1]=90", "Left[1]=70", "BorderValue[1]=10",
      "DevID[2]=4", "SlotID[2]=1", "ParamID[2]=1", "Top[2]=75", "Left[2]=35", "BorderValue[2]=",
      "[TPDat]", "DevID[1]=7", "DatName[1][1]=Отключение энерговвода", "DatName[1][2]=Переход на аккумуляторы",
      "DatName[1][3]=Авария выпрямителя", "DatName[1][4]=Критическая авария АТС", "DatName[1][5]=Срочная авария АТС",
      "DatName[1][6]=Пожар", "DatName[1][7]=Охрана объекта", "DatName[1][8]=Дверь",
      "[GroupConnect]", "Connection[1,2]=1",
      // b (position 2) drew to a (position 1): seen from position 1 the value is 50.
      "[DevConnect]", "Connection[1,2]=50", "Connection[1,3]=1", "Connection[4,7]=70",
  });
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(MapFileTest, SaveLoadSaveIsByteIdenticalAndTheFileIsPrivate) {
  BuildSample();
  const auto path = dir / "map.ini";
  std::string err;
  MAP_MODIFIED = true;
  ASSERT_TRUE(SavingMap(path, &err)) << err;
  EXPECT_FALSE(MAP_MODIFIED);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string first;
  ASSERT_TRUE(plat::read_file(path, first));
  EXPECT_NE(first.find("\r\n"), std::string::npos);
  EXPECT_NE(first.find(Cp("Север")), std::string::npos);  // CP1251 on disk

  MapModelReset();
  const TMapLoadResult r = LoadFile(path);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.areas, 2);
  EXPECT_EQ(r.groups, 2);
  EXPECT_EQ(r.nodes, 7);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_FALSE(MAP_MODIFIED);
  EXPECT_EQ(CUR_GROUP, 0);
  EXPECT_EQ(MAP_PATH, path.string());
  // A link drawn from the node at the higher position keeps its direction.
  EXPECT_EQ(DEV_LINKS.get(1, 2), 50);
  EXPECT_EQ(DEV_LINKS.get(2, 1), 5);
  EXPECT_FALSE(DEVS[4].Poll);
  EXPECT_TRUE(DEVS[1].Poll);
  EXPECT_EQ(DEVS[3].Img.IcoPath, PROG_DIR + "ico/my.bmp");

  const auto path2 = dir / "map2.ini";
  ASSERT_TRUE(SavingMap(path2));
  std::string second;
  ASSERT_TRUE(plat::read_file(path2, second));
  EXPECT_EQ(first, second);
}

TEST_F(MapFileTest, NodeNumbersOtherThanPositionsKeepLinksLabelsAndSensorNames) {
  BuildSample();
  // Free node 1 and 2, then add a node that takes number 1 in the second group: tree
  // order and node numbers now differ.
  poll.NeedDest(1);
  poll.NeedDest(2);
  RunDeletions();
  MainTreeClick({TreeRefKind::Group, 1, 0});
  const int n = AddNode("Новый", NK_3U, "127.0.0.8", 100, 100);
  ASSERT_EQ(n, 1);
  DEV_LINKS.pick(7, 1, LK_TRANSDP);
  Label_Add(1, 2, 2, "x", 5, 5);
  const std::string before = MapFileText();
  MapModelReset();
  LoadMapBytes(Cp(before), false, "m.ini");
  EXPECT_EQ(MapFileText(), before);
}

TEST_F(MapFileTest, SparseMapGetsDefaults) {
  const std::string bytes = Cp(Lines({
      "[AreaNodes]", "Name[1]=Юг",
      "[GroupNodes]", "Parent[1]=Юг", "Parent[2]=Юг",
      "[DevNodes]", "Parent[1]=ГруппаIP 1", "Parent[2]=ГруппаIP 2", "IP[2]=127.0.0.9/5-B", "Type[2]=5",
  }));
  const TMapLoadResult r = LoadMapBytes(bytes, false, "sparse.ini");
  ASSERT_EQ(GROUPS.size(), 2u);
  EXPECT_EQ(GROUPS[0].Name, "ГруппаIP 1");
  // The first group: g = -1 gives a negative mod and div 0.
  EXPECT_EQ(GROUPS[0].Plate.Top, (-1 % 8) * 34 + 16);
  EXPECT_EQ(GROUPS[0].Plate.Left, 8);
  EXPECT_EQ(GROUPS[1].Plate.Top, 16);
  EXPECT_EQ(GROUPS[1].Plate.Left, 8);
  EXPECT_EQ(r.nodes, 2);
  const T3UDev& d1 = DEVS[1];
  EXPECT_EQ(d1.Name.str(), "Узел1");
  EXPECT_EQ(d1.DevType, NK_OTHER);
  EXPECT_EQ(d1.Login, "admin");
  EXPECT_EQ(d1.Thr.Port, 1001);
  EXPECT_TRUE(d1.Img.IcoTrans);
  EXPECT_TRUE(d1.Poll);  // Survey missing: polled
  EXPECT_EQ(NODE_CTLS[1].Plate.Top, 16);
  EXPECT_EQ(NODE_CTLS[1].Plate.Left, 16);
  EXPECT_EQ(NODE_CTLS[1].StatLabel.Left, 16 + 1 + 30);
  const T3UDev& d2 = DEVS[2];
  EXPECT_EQ(MakeIP(d2), "127.0.0.9/5-B");
  EXPECT_EQ(NODE_CTLS[2].Plate.Top, 16 + 34);
  EXPECT_EQ(Find_Group_DEV(2), 1);
}

TEST_F(MapFileTest, BadEntriesAreSkippedAndTheRestIsRead) {
  const std::string bytes = Cp(Lines({
      "[AreaNodes]", "Name[1]=A", "Name[3]=C",  // a gap stops the areas
      "[GroupNodes]", "Selected=7", "Name[1]=G", "Parent[1]=A", "Name[2]=H", "Parent[2]=Нет такой",
      "[DevNodes]",
      "IP[1]=127.0.0.1/1-A[30]", "Type[1]=3", "Parent[1]=G",  // regenerator slot above 22
      "IP[2]=127.0.0.2", "Type[2]=1", "Parent[2]=H",            // no such group
      "IP[3]=127.0.0.3", "Type[3]=9", "Parent[3]=G", "PORT[3]=99999",
      "IP[4]=127.0.0.4", "Type[4]=1", "Parent[4]=G",
      "[Labels]", "DevID[1]=4", "SlotID[1]=23", "ParamID[1]=1", "DevID[2]=4", "SlotID[2]=1", "ParamID[2]=1",
      "DevID[3]=1", "SlotID[3]=1", "ParamID[3]=1",
      "[GroupConnect]", "Connection[1,9]=1", "Connection[x]=1",
      "[DevConnect]", "Connection[3,4]=71", "Connection[3,4]=2", "Connection[4,3]=2", "Connection[3,4]=25",
      "Connection[3,4",
      "[TPDat]", "DevID[1]=8",
  }));
  const TMapLoadResult r = LoadMapBytes(bytes, false, "bad.ini");
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(AREAS.size(), 1u);
  ASSERT_EQ(GROUPS.size(), 1u);
  EXPECT_EQ(r.nodes, 2);
  EXPECT_GE(r.skipped, 4);
  // Node 3 became a ping node on port 1001, node 4 a KV-3U.
  EXPECT_EQ(DEVS[1].DevType, NK_OTHER);
  EXPECT_EQ(DEVS[1].Thr.Port, 1001);
  EXPECT_EQ(DEVS[2].DevType, NK_3U);
  ASSERT_EQ(PARAM_LABELS.size(), 1u);
  EXPECT_EQ(PARAM_LABELS[0].DevID, 2);
  EXPECT_EQ(DEV_LINKS.get(1, 2), 0);  // the first of equal keys wins: 71 is not a link value
  EXPECT_TRUE(TP_DATS.empty());
  EXPECT_EQ(CUR_GROUP, 0);  // Selected names no group: the last group made stays selected
}

TEST_F(MapFileTest, MissingOrUnreadableFiles) {
  TMapLoadResult r = LoadFile(dir / "none.ini");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(AREAS.empty());
  std::filesystem::create_directory(dir / "folder.ini");
  r = LoadFile(dir / "folder.ini");
  EXPECT_FALSE(r.ok);
  // A save into a folder that does not exist fails and keeps the modified mark.
  MAP_MODIFIED = true;
  std::string err;
  EXPECT_FALSE(SavingMap(dir / "no" / "such" / "map.ini", &err));
  EXPECT_TRUE(MAP_MODIFIED);
  EXPECT_FALSE(err.empty());
}

TEST_F(MapFileTest, MergeAddsToExistingAreasAndKeepsTheSelection) {
  AddArea("A");
  Group_Add("G", 16, 16, "");
  AddNode("old", NK_3U);
  MainTreeClick({TreeRefKind::Node, 1, 0});
  MAP_MODIFIED = true;
  const std::string bytes = Cp(Lines({
      "[AreaNodes]", "Name[1]=A", "Name[2]=B", "Survey[2]=1",
      "[GroupNodes]", "Selected=1", "Name[1]=G2", "Parent[1]=A", "Name[2]=G3", "Parent[2]=B",
      "[DevNodes]", "IP[1]=", "Parent[1]=G2", "IP[2]=127.0.0.5", "Parent[2]=G2", "Type[2]=1",
      "IP[3]=127.0.0.6", "Parent[3]=G3", "Survey[3]=1",
      "[GroupConnect]", "Connection[1,2]=1",
      "[DevConnect]", "Connection[2,3]=4",
      "[TPDat]", "DevID[1]=2",
  }));
  const TMapLoadResult r = LoadMapBytes(bytes, true, "add.ini");
  EXPECT_EQ(r.areas, 1);
  ASSERT_EQ(AREAS.size(), 2u);
  EXPECT_TRUE(AREAS[1].Survey);
  EXPECT_EQ(AREAS[0].Groups, (std::vector<int>{0, 1}));
  EXPECT_EQ(r.nodes, 2);  // the node without an address is not read
  EXPECT_EQ(DEV_LINKS.get(2, 3), 4);
  EXPECT_TRUE(GR_LINKS.get(1, 2));
  EXPECT_TRUE(TP_DATS.empty());
  EXPECT_TRUE(MAP_MODIFIED);
  EXPECT_EQ(CUR_DEV, 1);  // the selection stays
  EXPECT_FALSE(DEVS[3].Poll);
  EXPECT_EQ(MAP_PATH, "add.ini");
}

TEST_F(MapFileTest, ProgressLinesDoNotDependOnAWait) {
  const std::string bytes = Cp(Lines({"[AreaNodes]", "Name[1]=A", "[GroupNodes]", "Name[1]=G", "Parent[1]=A",
                                      "[DevNodes]", "IP[1]=127.0.0.1", "Parent[1]=G", "Name[1]=N", "Survey[1]=1"}));
  LoadMapBytes(bytes, false, "p.ini");
  const std::vector<std::string> expected = {"Чтение групп (область)", "G(A)", "Чтение связей...",
                                             "________________", "Чтение устройств", "________________",
                                             "[1]127.0.0.1 N  off:True", "Чтение связей устройств",
                                             "Чтение меток", "Чтение датчиков", "Загружено:p.ini", "Старт..."};
  EXPECT_EQ(view.wait, expected);
}

// A map's node and group names are measured when their group or area is shown, and then
// placed exactly as a name measured at once: the same width, centred under the plate; a
// name changed before it is shown is measured as it then stands.
TEST_F(MapFileTest, NodeNamesAreMeasuredWhenTheirGroupIsShown) {
  struct MeasuringView : RecordingView {
    std::vector<std::string> measured;
    int TextWidth(const std::string& text, int font_size, bool bold) override {
      measured.push_back(text);
      return IMapView::TextWidth(text, font_size, bold);
    }
  } counting;
  SetMapView(&counting);
  const std::string bytes = Cp(Lines({"[AreaNodes]", "Name[1]=A", "Name[2]=B", "[GroupNodes]", "Selected=0",
                                      "Name[1]=G1", "Parent[1]=A", "Name[2]=G2", "Parent[2]=A",
                                      "Name[3]=Группа Б", "Parent[3]=B", "Left[3]=70",
                                      "[DevNodes]",
                                      "IP[1]=127.0.0.1", "Parent[1]=G1", "Name[1]=Один", "Left[1]=40",
                                      "IP[2]=127.0.0.2", "Parent[2]=G2", "Name[2]=Второй узел", "Left[2]=90",
                                      "IP[3]=127.0.0.3", "Parent[3]=G2", "Name[3]=Третий", "NotShowName[3]=1",
                                      "IP[4]=127.0.0.4", "Parent[4]=G2", "Name[4]=Четвёртый"}));
  ASSERT_TRUE(LoadMapBytes(bytes, false, "p.ini").ok);
  ASSERT_EQ(CUR_GROUP, 0);
  EXPECT_EQ(counting.measured, (std::vector<std::string>{"G1", "G2", "Один"}));

  // What a name measured at once gets: its width, and its middle under the plate's.
  const int size = int(std::lround(FONTS[0].Size * MAP_SCALE));
  const auto placed = [size](int n, const std::string& text) {
    const TNodeCtls& c = NODE_CTLS[n];
    EXPECT_EQ(c.NameLabel.Text, text) << n;
    EXPECT_EQ(c.NameLabel.Width, text.empty() ? 0 : RecordingView().TextWidth(text, size, true)) << n;
    EXPECT_EQ(c.NameLabel.Height, size + 5) << n;
    EXPECT_NEAR(c.NameLabel.Left + c.NameLabel.Width / 2.0, c.Plate.Left + c.Plate.Width / 2.0, 1.0) << n;
  };
  placed(1, "Один");

  DEVS[4].Name = "Узел 4";  // renamed (the node dialog) before its group is shown
  NodeNameLabelRefresh(4);
  EXPECT_EQ(counting.measured.back(), "Узел 4");
  counting.measured.clear();
  MainTreeClick({TreeRefKind::Group, 1, 0});
  EXPECT_EQ(counting.measured, (std::vector<std::string>{"Второй узел"}));
  placed(2, "Второй узел");
  placed(3, "");
  placed(4, "Узел 4");

  // The other area's group.
  counting.measured.clear();
  MainTreeClick({TreeRefKind::Area, 1, 0});
  EXPECT_EQ(counting.measured, (std::vector<std::string>{"Группа Б"}));
  const TStructGr& g3 = GROUPS[2];
  EXPECT_EQ(g3.NameLabel.Width, RecordingView().TextWidth("Группа Б", size, true));
  EXPECT_EQ(g3.NameLabel.Left, g3.Plate.Left + g3.Plate.Width / 2 - g3.NameLabel.Width / 2);

  // Shown again: nothing is measured twice.
  counting.measured.clear();
  MainTreeClick({TreeRefKind::Group, 0, 0});
  MainTreeClick({TreeRefKind::Group, 1, 0});
  MainTreeClick({TreeRefKind::Area, 1, 0});
  EXPECT_TRUE(counting.measured.empty());
  SetMapView(&view);
}

// A map drawn while a map is being read (the wait window lets paints through) measures the
// names it shows first, and places them as they will stand after the load.
TEST_F(MapFileTest, NamesDrawnWhileAMapIsReadArePlacedAsAfterTheLoad) {
  MapBatch(true);
  AddArea("A");
  const int g = Group_Add("Группа", 16, 40, "");
  const int n = AddNode("Узел на карте", NK_3U, "127.0.0.2", 60, 40);
  ASSERT_TRUE(GROUPS[std::size_t(g)].NameWidthPending);
  ASSERT_TRUE(NODE_CTLS[n].NameWidthPending);
  MeasureShownNames();
  MapBatch(false);
  const int size = int(std::lround(FONTS[0].Size * MAP_SCALE));
  const TStructGr& gr = GROUPS[std::size_t(g)];
  EXPECT_FALSE(gr.NameWidthPending);
  EXPECT_EQ(gr.NameLabel.Width, view.TextWidth("Группа", size, true));
  EXPECT_EQ(gr.NameLabel.Left, gr.Plate.Left + gr.Plate.Width / 2 - gr.NameLabel.Width / 2);
  const TNodeCtls& c = NODE_CTLS[n];
  EXPECT_FALSE(c.NameWidthPending);
  EXPECT_EQ(c.NameLabel.Width, view.TextWidth("Узел на карте", size, true));
  EXPECT_NEAR(c.NameLabel.Left + c.NameLabel.Width / 2.0, c.Plate.Left + c.Plate.Width / 2.0, 1.0);
}
