// The settings dialog's rules without a window: accounts, the user dialog's errors, the
// OK button's order and what cancelling keeps; and the polled-parameter choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "config_form_model.h"
#include "filter_poll_model.h"
#include "fixture.h"
#include "ini/ini_file.h"
#include "ip_scan.h"
#include "mib_dict.h"
#include "station_settings.h"
#include "text/cp1251.h"

namespace fs = std::filesystem;

namespace {

// The settings, accounts and dictionaries are globals that outlive a test, so the fixture resets
// them on both sides of each one. Tests may then rely on default values such as a refresh time of
// 5.
class ConfigFormTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    // Removed so that a value set in the shell running the tests cannot influence the accounts or
    // passwords they see.
    unsetenv(DEFAULT_USER_PASS_ENV);
    MIBs_INIT();
    CFG_SET_DEFAULTS();
    FreeConf();
    ConfLoad();
    USER_INDEX = -1;
  }
  // Undoes the settings before the base fixture's own teardown, the reverse of the order in SetUp.
  void TearDown() override {
    FreeConf();
    CFG_SET_DEFAULTS();
    MapTest::TearDown();
  }
  // Returns raw bytes, so a comparison also catches reordered or reformatted text. The read result
  // is ignored; callers make sure the file has been written first, or an equality check would
  // prove little.
  std::string conf() {
    std::string bytes;
    plat::read_file(ConfPath(), bytes);
    return bytes;
  }
  // Each callback appends its name to calls, turning the order of side effects into a list that
  // can be compared. The lambdas capture this, so the returned object must not outlive the
  // fixture.
  TConfigApply Recorder() {
    TConfigApply a;
    a.error = [this](const std::string& t) { calls.push_back("error:" + t); };
    a.timers = [this] { calls.push_back("timers"); };
    a.main_font = [this] { calls.push_back("main_font"); };
    a.maps = [this] { calls.push_back("maps"); };
    // Recorded under "800x500", not under the callback's name; the expected lists below look for
    // that text.
    a.only_alarms_off = [this] { calls.push_back("800x500"); };
    return a;
  }
  std::vector<std::string> calls;
};

}  // namespace

TEST_F(ConfigFormTest, AdministratorNamesAndExistingLoginsAreRefused) {
  for (const char* n : {"Admin", "admin", "administrator", "Administrator", "админ", "Админ", "администратор",
                        "Администратор"}) {
    EXPECT_FALSE(notAdmin(n)) << n;
    EXPECT_EQ(UserAddOk(n, "pw", -1), "Пользователь с таким именем уже существует!") << n;
  }
  // The reserved names are matched exactly as spelled: full capitals or a trailing space make a
  // different name, which is accepted.
  EXPECT_TRUE(notAdmin("ADMIN"));
  EXPECT_TRUE(notAdmin("admin "));
  EXPECT_TRUE(USERS.empty());

  // An empty string means success, and index -1 means a new account. An index of 0 or more edits
  // the account at that place in USERS.
  ASSERT_EQ(UserAddOk("ivanov", "1", -1), "");
  ASSERT_EQ(UserAddOk("petrov", "2", -1), "");
  EXPECT_EQ(inUser("petrov"), 1);
  EXPECT_EQ(inUser("Petrov"), -1);
  // Renaming to its own name is allowed; taking another account's name is not.
  EXPECT_EQ(UserAddOk("petrov", "", 1), "");
  // Index 1 is petrov, so asking for the name held by index 0 is a clash. The refused edit must
  // leave the stored login untouched, as the next check shows.
  EXPECT_EQ(UserAddOk("ivanov", "", 1), "Пользователь с таким именем уже существует!");
  EXPECT_EQ(USERS[1].Login, "petrov");
}

TEST_F(ConfigFormTest, UserDialogErrorTextsAccumulateALineEach) {
  struct Case {
    const char *login, *pass;
    int index;
    const char* err;
  } cases[] = {
      {"", "", -1, "Введите данные!"},
      {"", "x", -1, "Не указано имя пользователя!"},
      {"new", "", -1, "Не указан пароль!"},
      {"admin", "", -1, "Не указан пароль!\nПользователь с таким именем уже существует!"},
      {"", "", 0, "Не указано имя пользователя!"},  // editing: empty password keeps it
      {"ivanov", "", 0, ""},
  };
  // Creates account 0, which the editing rows of the table refer to. Without it their index would
  // point at nothing.
  ASSERT_EQ(UserAddOk("ivanov", "secret", -1), "");
  for (const Case& c : cases) EXPECT_EQ(UserAddErrors(c.login, c.pass, c.index), c.err) << c.login << "/" << c.pass;
  EXPECT_STREQ(UserAddCaption(-1), "Добавить пользователя");
  EXPECT_STREQ(UserAddCaption(0), "Редактирование пользователя");
  EXPECT_STREQ(AddUserItem(0).caption, "Редакторовать пользователя");
  EXPECT_EQ(AddUserItem(-1).image, 0);
  EXPECT_FALSE(AddUserItem(-1).kill_visible);
}

TEST_F(ConfigFormTest, EmptyPasswordKeepsTheStoredOne) {
  ASSERT_EQ(UserAddOk("ivanov", "secret", -1), "");
  const std::string hash = USERS[0].Password;
  EXPECT_TRUE(IsPasswordHash(hash));
  EXPECT_FALSE(hash.find("secret") != std::string::npos);
  ASSERT_EQ(UserAddOk("sidorov", "", 0), "");
  EXPECT_EQ(USERS[0].Login, "sidorov");
  // Comparing the stored hash itself shows that the rename did not touch the password, which a
  // successful login alone would not prove.
  EXPECT_EQ(USERS[0].Password, hash);
  ASSERT_EQ(UserAddOk("sidorov", "other", 0), "");
  EXPECT_TRUE(check_password(USERS[0], "other"));

  // The administrator password: empty keeps it, a typed one replaces it.
  set_admin_password("boss");
  TConfigValues v = ConfigFromGlobals();
  // The dialog starts with an empty password field, so pressing OK without typing must read as
  // "keep" and not as "set an empty password".
  EXPECT_TRUE(v.AdminPass.empty());
  ASSERT_TRUE(ConfigOk(v, Recorder()));
  EXPECT_TRUE(check_admin_password("boss"));
  v.AdminPass = "chief";
  ASSERT_TRUE(ConfigOk(v, Recorder()));
  EXPECT_TRUE(check_admin_password("chief"));
  plat::IniFile ini;
  ASSERT_TRUE(ini.load(ConfPath()));
  EXPECT_EQ(ini.read_string("Admin", "Password"), CFG_ADMIN_PASS);
}

TEST_F(ConfigFormTest, CancelKeepsAccountEditsButNotSettings) {
  ASSERT_TRUE(ConfSave());
  const std::string before = conf();
  // The dialog opens, an account is added and one setting changed, then Cancel:
  // nothing but the account edit reaches memory, nothing reaches the file.
  TConfigValues v = ConfigFromGlobals();
  // v is a separate copy of the settings. Never passing it to ConfigOk is what Cancel amounts to,
  // so the global stays at 5.
  v.StatRefresh = 99;
  ASSERT_EQ(UserAddOk("ivanov", "1", -1), "");
  EXPECT_EQ(CFG_STAT_REFRESH, 5);
  EXPECT_EQ(conf(), before);
  ASSERT_EQ(USERS.size(), 1u);
  EXPECT_EQ(FindUser("ivanov", "1"), 0);  // the login works at once
  EXPECT_TRUE(move_User(0));
  // The first call removed the sole account, so index 0 is now out of range and the call reports
  // false.
  EXPECT_FALSE(move_User(0));
  EXPECT_TRUE(USERS.empty());
}

TEST_F(ConfigFormTest, OkOrderAndBadFolderLeavesTheFileAlone) {
  ASSERT_TRUE(ConfSave());
  const std::string before = conf();
  TConfigValues v = ConfigFromGlobals();
  v.StatRefresh = 30;
  v.RegStat = true;
  v.RegChecked = {"x"};
  // The folder does not exist, which makes ConfigOk stop with an error before it writes the file
  // or runs the other callbacks.
  v.Folder = (dir / "no_such_folder").string();
  EXPECT_FALSE(ConfigOk(v, Recorder()));
  EXPECT_EQ(calls, std::vector<std::string>{"error:Указана неккоректная директория!"});
  EXPECT_EQ(conf(), before);
  EXPECT_EQ(CFG_STAT_REFRESH, 5);
  EXPECT_EQ(CFG_FILTER_REG, std::vector<std::string>{"x"});  // taken before the check

  calls.clear();
  fs::create_directory(dir / "logs");
  v.Folder = (dir / "logs").string();
  v.NoParams = false;
  EXPECT_TRUE(ConfigOk(v, Recorder()));
  // The timers callback runs twice, once before the fonts and maps and once after them. The list
  // is compared whole, so a dropped or moved call fails.
  EXPECT_EQ(calls, (std::vector<std::string>{"800x500", "timers", "main_font", "maps", "timers"}));
  // OK also creates a "log" subfolder inside the chosen folder; the test made just the parent.
  EXPECT_TRUE(fs::is_directory(dir / "logs" / "log"));
  EXPECT_EQ(CFG_STAT_REFRESH, 30);
  EXPECT_EQ(CFG_LOG_FOLDER, (dir / "logs").string());
  // Masking with perms::all and comparing for equality demands exactly 0600: any group or other
  // bit fails, not just a missing owner bit.
  EXPECT_EQ((fs::status(ConfPath()).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  plat::IniFile ini;
  ASSERT_TRUE(ini.load(ConfPath()));
  EXPECT_EQ(ini.read_int("Statistic", "Refresh time", 0), 30);
  EXPECT_EQ(ini.read_string("FilterRegenerators", "ParamName[1]"), "x");

  // With "only alarms" on the node window is left alone.
  calls.clear();
  v.NoParams = true;
  EXPECT_TRUE(ConfigOk(v, Recorder()));
  EXPECT_EQ(calls.front(), "timers");
}

TEST_F(ConfigFormTest, FontsReachTheMapLabels) {
  const int n = AddNode("Узел", NK_3U);
  const int width_before = NODE_CTLS[n].NameLabel.Width;
  TConfigValues v = ConfigFromGlobals();
  v.Fonts[0].Size = 16;
  // An empty set of callbacks is accepted, so the labels must be updated by CopyToMain itself.
  CopyToMain(v, {});
  EXPECT_EQ(FONTS[0].Size, 16);
  EXPECT_EQ(NODE_CTLS[n].NameLabel.Height, 21);
  EXPECT_GT(NODE_CTLS[n].NameLabel.Width, width_before);
  // The label hangs one pixel under the plate, so its top depends on the plate's position and
  // height and not on the font size.
  EXPECT_EQ(NODE_CTLS[n].NameLabel.Top, NODE_CTLS[n].Plate.Top + NODE_CTLS[n].Plate.Height + 1);
  DefaultFonts(v);
  EXPECT_EQ(v.Fonts[0].Name, "Arial");
  EXPECT_EQ(v.Fonts[0].Style, fsBold);
  EXPECT_EQ(v.Fonts[2].Name, "Courier New");
  EXPECT_EQ(v.MainSize, 8);
}

TEST_F(ConfigFormTest, RegeneratorListLeavesOutCountersAndPresence) {
  const auto names = RegParamNames();
  // The loop below would pass on an empty list, so emptiness has to fail first.
  ASSERT_FALSE(names.empty());
  for (const auto& n : names) {
    EXPECT_NE(n, "AS");
    EXPECT_NE(n, "UAS");
    EXPECT_NE(n, "Present");
    EXPECT_FALSE(n.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
  }
}

TEST_F(ConfigFormTest, PollChoiceSwitchesTwinsTogetherAndWritesAllOff) {
  FilterPollModel m;
  m.Show();
  EXPECT_EQ(FilterPollModel::Boards().size(), 23u);
  // Find a kind with two names sharing one OID.
  int twin_a = -1, twin_b = -1;
  const auto& lines = m.Lines();
  // Takes the first pair of lines with equal OIDs. The inner loop ends when the kind changes,
  // which relies on the lines of one kind being adjacent, and Index > 0 keeps header lines from
  // being taken as the first twin.
  for (std::size_t i = 0; i < lines.size() && twin_a < 0; ++i)
    for (std::size_t j = i + 1; j < lines.size() && lines[j].Kind == lines[i].Kind; ++j)
      if (lines[i].Index > 0 && MIB_PARS[lines[i].Kind].Names[lines[i].Index].OID ==
                                    MIB_PARS[lines[j].Kind].Names[lines[j].Index].OID) {
        twin_a = int(i);
        twin_b = int(j);
        break;
      }
  ASSERT_GE(twin_a, 0) << "no twin OIDs in the dictionaries";
  // Ticking a header has no effect on it: it answers "---" in place of an OID hint and remains
  // disabled.
  EXPECT_EQ(m.SetCheck(m.HeaderLine(1), true), "---");
  EXPECT_FALSE(m.Lines()[std::size_t(m.HeaderLine(1))].Enabled);
  const auto& a = m.Lines()[std::size_t(twin_a)];
  const std::string hint = m.SetCheck(twin_a, false);
  EXPECT_EQ(hint, "OID[" + MIB_PARS[a.Kind].Names[a.Index].OID + "] - " + a.Text);
  EXPECT_FALSE(m.Lines()[std::size_t(twin_b)].Checked);
  m.SetCheck(twin_a, true);
  EXPECT_TRUE(m.Lines()[std::size_t(twin_b)].Checked);

  // Cancel changes nothing; all off and OK, then the settings' OK, writes every name.
  m.CheckAll(false);
  m.PollAll = false;
  // Showing the form again without Ok reloads the choice from the settings, so the PollAll change
  // made just before is dropped.
  m.Show();
  EXPECT_TRUE(m.PollAll);
  m.CheckAll(false);
  m.PollAll = false;
  const int kind = m.Lines()[std::size_t(twin_a)].Kind;
  // Edits live in the model until Ok, so the dictionary still holds 1 although every line is
  // unticked.
  EXPECT_EQ(MIB_PARS[kind].Names[1].PollDef, 1);
  m.Ok();
  EXPECT_FALSE(CFG_POLL_ALL);
  EXPECT_EQ(MIB_PARS[kind].Names[1].PollDef, 0);
  // Ok on the poll form changed memory alone; this call puts the choice into the file.
  ASSERT_TRUE(ConfigOk(ConfigFromGlobals(), {}));
  plat::IniFile ini;
  ASSERT_TRUE(ini.load(ConfPath()));
  // Kinds and names are both numbered from 1, so the loops include their upper bounds. The read
  // default is 1, so a key that was never written fails the check instead of passing as 0.
  for (int k = 1; k <= BRD_KINDS; ++k)
    for (int i = 1; i <= MIB_PARS[k].Count; ++i)
      EXPECT_EQ(ini.read_int("NOT_POLL BRD " + SLOT_GET_BRDNAME(k), MIB_PARS[k].Names[i].Name, 1), 0);
  EXPECT_FALSE(ini.read_bool("NOT_POLL_PARAMS", "POLL_ALL", true));
  m.CheckAll(true);
  m.Ok();
  EXPECT_EQ(MIB_PARS[kind].Names[1].PollDef, 1);
}

// Settings OK rewrites config.ini from the dialog; every section and key the station
// reads must come back as it was: the scan's credentials ("[Scan]", read by the scan
// window alone) as much as the writer's own sections. Only "Main window" goes, until the
// next exit writes it again.
TEST_F(ConfigFormTest, OkKeepsEverySectionTheStationReads) {
  const std::string admin = HashPassword("Сова-1"), oper = HashPassword("дежурный");
  // Folder has to name an existing directory, or OK would refuse and write nothing. Most values
  // are chosen to differ from one another, so a mix-up between sections shows.
  const std::string text =
      "[Statistic]\r\nFolder=" + dir.string() +
      "\r\nRefresh time=15\r\nSave=1\r\nSaveChange=1\r\nSaveAlert=0\r\nShowALRS_only=1\r\nNO_PARAMS=1\r\n"
      "\r\n[Admin]\r\nPassword=" + admin + "\r\nSoundOff=1\r\nShowMessage=1\r\n"
      "\r\n[DEV 2U]\r\nRequest counter=25\r\nUDP sender time=650\r\nSRV_PORT=23456\r\n"
      "\r\n[DEV 3U]\r\n3U sender time=900\r\nTimePoll_REG=4\r\n3U Request counter=5\r\n"
      "\r\n[DEV Alien]\r\nRequest counter=6\r\n"
      "\r\n[Regenerators]\r\nStatistic=1\r\nRefresh time=8\r\n"
      "\r\n[FilterRegenerators]\r\nParamName[1]=DSL1 SQ\r\n"
      "\r\n[FilterGroup]\r\nGroupName[1]=Станция 1\r\n"
      "\r\n[FilterIP]\r\nIP[1]=Шасси-127.0.0.2\r\n"
      "\r\n[FilterBrd]\r\nBrdName[1]=VQ-48\r\n"
      "\r\n[FilterParam]\r\nParamName[1]=U Вх.\r\n"
      "\r\n[Users]\r\nLogin[1]=" + plat::base64_encode_text("oper") + "\r\nPassword[1]=" + oper + "\r\n"
      "\r\n[SNMP]\r\nTRAP_PORT=1162\r\n"
      "\r\n[Map font]\r\nSize=10\r\nName=DejaVu Sans\r\nColor=255\r\nStyle=B\r\n"
      "\r\n[Label font]\r\nSize=9\r\nName=Courier New\r\nColor=-2147483640\r\nStyle=\r\n"
      "\r\n[Table font]\r\nSize=11\r\nName=DejaVu Sans Mono\r\nColor=-2147483640\r\nStyle=\r\n"
      "\r\n[Main font]\r\nSize=12\r\n"
      "\r\n[NOT_POLL BRD VQ-48]\r\nU Вых.=0\r\n"
      "\r\n[NOT_POLL_PARAMS]\r\nPOLL_ALL=0\r\n"
      "\r\n[Scan]\r\nLogin=scanner\r\nPassword=проба-1\r\n"
      "\r\n[Main window]\r\nLeft=10\r\nTop=20\r\nWidth=1000\r\nHeight=700\r\nPanelTreeW=200\r\n"
      "PanelGroupW=210\r\nPanelAlarmH=120\r\n";
  // The literal is UTF-8 while the file is stored in CP1251, so it is converted before writing;
  // otherwise the Russian names would be read back wrongly.
  ASSERT_TRUE(plat::write_file_atomic(ConfPath(), plat::utf8_to_cp1251(text), 0600));
  // Clears what SetUp loaded and restores the dictionaries, so that the values saved later come
  // from this text and not from earlier state.
  FreeConf();
  MIBs_INIT();
  ASSERT_TRUE(ConfLoad());
  plat::IniFile before;
  ASSERT_TRUE(before.load(ConfPath()));
  // Guards the loop below, which visits the sections that were parsed: one lost on reading would
  // otherwise go unchecked without notice.
  ASSERT_EQ(before.sections().size(), 21u);

  ASSERT_TRUE(ConfigOk(ConfigFromGlobals(), Recorder()));
  plat::IniFile after;
  ASSERT_TRUE(after.load(ConfPath()));
  for (const std::string& section : before.sections()) {
    if (section == "Main window") continue;
    SCOPED_TRACE(section);
    EXPECT_EQ(after.values(section), before.values(section));
  }
  EXPECT_FALSE(after.has_section("Main window"));
  const TScanSettings scan = LoadScanSettings();
  EXPECT_EQ(scan.login, "scanner");
  // The password contains Cyrillic letters, so this also covers the trip through the file's code
  // page and back.
  EXPECT_EQ(scan.password, "проба-1");
  // A second OK writes the same file again.
  const std::string once = conf();
  ASSERT_TRUE(ConfigOk(ConfigFromGlobals(), Recorder()));
  // Compared byte for byte: loading and saving must settle, with no keys duplicated or reordered
  // on each OK.
  EXPECT_EQ(conf(), once);
}
