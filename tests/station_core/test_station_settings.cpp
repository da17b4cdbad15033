/*
 * Checks how the station's settings travel between config.ini and the globals that hold them:
 * defaults, clamping, password hashing, refused files and the window geometry. Each test works on
 * real files in a temporary folder, since the settings path follows PROG_DIR. A typical test fills
 * the globals or writes the file, calls ConfLoad or ConfSave, then inspects the other side. The
 * settings outlive a test, so the fixture resets them before each one, and the round trip resets
 * them again between saving and loading.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

#include "mib_dict.h"
#include "mlog.h"
#include "station_settings.h"
#include "text/cp1251.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own program folder and starts from the state of a fresh start.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/owl_settings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The slash belongs to the value: tests compare CFG_LOG_FOLDER with PROG_DIR as plain strings.
    PROG_DIR = dir_.string() + "/";
    // A value inherited from the shell would replace the built-in default password that several
    // tests log in with.
    unsetenv(DEFAULT_USER_PASS_ENV);
    // The PollDef flags sit in global tables too, and the round trip switches some of them off.
    MIBs_INIT();
    CFG_SET_DEFAULTS();
    FreeConf();
    // Throws away messages left from before, so a test that searches the log finds only what it
    // caused itself.
    mlog_take_pending();
  }
  void TearDown() override {
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    unsetenv(DEFAULT_USER_PASS_ENV);
  }

  // Writes config.ini from UTF-8 text (stored in CP1251 as the station keeps it).
  void write_conf(const std::string& utf8) {
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before a test calls ConfLoad.
    std::ofstream(ConfPath(), std::ios::binary) << plat::utf8_to_cp1251(utf8);
  }
  std::string read_conf() {
    std::string bytes;
    // ASSERT_TRUE cannot be used in a function that returns a value. After a failed read the test
    // goes on with whatever bytes holds.
    EXPECT_TRUE(plat::read_file(ConfPath(), bytes));
    return plat::cp1251_to_utf8(bytes);
  }
  void save() {
    std::string err;
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after
    // save() still run.
    ASSERT_TRUE(ConfSave(&err)) << err;
  }

  // Root of everything a test creates; TearDown deletes it with its contents.
  fs::path dir_;
};

}  // namespace

TEST_F(Settings, NoFileGivesEveryDefault) {
  ConfLoad();
  EXPECT_FALSE(CFG_SAVE);
  EXPECT_FALSE(CFG_SAVECHANGE);
  EXPECT_TRUE(CFG_SAVEALERT);
  EXPECT_EQ(CFG_2U_REQ_COUNTER, 20);
  EXPECT_EQ(CFG_2U_SENDER_TIME, 500);
  EXPECT_EQ(CFG_3U_REQ_COUNTER, 2);
  EXPECT_EQ(CFG_3U_SENDER_TIME, 500);
  EXPECT_EQ(CFG_ALIEN_REQ_COUNTER, 3);
  EXPECT_EQ(CFG_TIMEPOLL_REG, 1);
  // Derived from the hours above: 1 * 3600 - 30 = 3570 seconds.
  EXPECT_EQ(CFG_TIMEPOLL_REG_SEC, 3570);
  EXPECT_EQ(CFG_STAT_REFRESH, 5);
  EXPECT_EQ(CFG_REG_REFRESH, 4);
  EXPECT_EQ(CFG_TRAP_PORT, 162);
  EXPECT_EQ(CFG_SRV_PORT, 12345);
  // Follows the server port by one: 12345 + 1.
  EXPECT_EQ(CFG_RELAY_PORT, 12346);
  EXPECT_EQ(CFG_ADMIN_PASS, "");
  EXPECT_TRUE(check_admin_password(""));
  EXPECT_TRUE(USERS.empty());
  EXPECT_EQ(FONTS[0].Name, "Arial");
  EXPECT_EQ(FONTS[0].Size, 8);
  EXPECT_EQ(FONTS[0].Style, fsBold);
  EXPECT_EQ(FONTS[0].Color, clWindowText);
  EXPECT_EQ(FONTS[1].Name, "Courier New");
  EXPECT_EQ(FONTS[1].Style, 0);
  EXPECT_EQ(FONTS[2].Name, "Courier New");
  EXPECT_EQ(FONTS[3].Size, 8);
  EXPECT_TRUE(CFG_POLL_ALL);
  // Both board kinds and parameter names count from 1, so the loops run up to and including the
  // last index.
  for (int k = 1; k <= BRD_KINDS; ++k)
    for (int i = 1; i <= MIB_PARS[k].Count; ++i) EXPECT_EQ(MIB_PARS[k].Names[i].PollDef, 1);
  EXPECT_EQ(CFG_LOG_FOLDER, PROG_DIR);
  // SetUp leaves the program folder empty, so the log folder has to come into being without anyone
  // preparing it.
  EXPECT_TRUE(fs::is_directory(LogDir()));
  EXPECT_EQ(CFG_DEFAULT_USER_PASS, "quillfen");

  // With no file the window gets its built-in size and is centred: Left = (1280 - 841) / 2 = 219
  // and Top = (1024 - 611) / 2 = 206. The panel sizes come from the struct passed in.
  const TMainWinParam w = LoadMainWinParam(1280, 1024, TMainWinParam{0, 0, 0, 0, 180, 300, 150});
  EXPECT_EQ(w.Width, 841);
  EXPECT_EQ(w.Height, 611);
  EXPECT_EQ(w.Left, (1280 - 841) / 2);
  EXPECT_EQ(w.Top, (1024 - 611) / 2);
  EXPECT_EQ(w.PanelTreeW, 180);
  EXPECT_EQ(w.PanelAlarmH, 150);
}

TEST_F(Settings, FirstSaveWritesTheDefaultsInTheWritersOrder) {
  ConfLoad();
  save();
  // The comparison is exact, so key order, CRLF ends and the blank line between sections all
  // count. Color is clWindowText printed as a signed number. The relay port has no key because it
  // is derived from SRV_PORT, and with no users or filters their sections are absent.
  const std::string expected =
      "[Statistic]\r\nFolder=" + PROG_DIR +
      "\r\nRefresh time=5\r\nSave=0\r\nSaveChange=0\r\nSaveAlert=1\r\nShowALRS_only=0\r\nNO_PARAMS=0\r\n"
      "\r\n[Admin]\r\nPassword=\r\nSoundOff=0\r\nShowMessage=0\r\n"
      "\r\n[DEV 2U]\r\nRequest counter=20\r\nUDP sender time=500\r\nSRV_PORT=12345\r\n"
      "\r\n[DEV 3U]\r\n3U sender time=500\r\nTimePoll_REG=1\r\n3U Request counter=2\r\n"
      "\r\n[DEV Alien]\r\nRequest counter=3\r\n"
      "\r\n[Regenerators]\r\nStatistic=0\r\nRefresh time=4\r\n"
      "\r\n[SNMP]\r\nTRAP_PORT=162\r\n"
      "\r\n[Map font]\r\nSize=8\r\nName=Arial\r\nColor=-2147483640\r\nStyle=B\r\n"
      "\r\n[Label font]\r\nSize=8\r\nName=Courier New\r\nColor=-2147483640\r\nStyle=\r\n"
      "\r\n[Table font]\r\nSize=8\r\nName=Courier New\r\nColor=-2147483640\r\nStyle=\r\n"
      "\r\n[Main font]\r\nSize=8\r\n"
      "\r\n[NOT_POLL_PARAMS]\r\nPOLL_ALL=1\r\n";
  EXPECT_EQ(read_conf(), expected);
  struct stat st {};
  ASSERT_EQ(stat(ConfPath().c_str(), &st), 0);
  // The mask drops the file type bits, leaving the rights: read and write for the owner alone, as
  // the file holds password hashes.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Nearly every value set here differs from its default, so a key that is not written or not read
// shows up as a default after the reload.
TEST_F(Settings, RoundTripKeepsEveryKey) {
  ConfLoad();
  CFG_LOG_FOLDER = dir_.string();
  CFG_STAT_REFRESH = 60;
  CFG_SAVE = CFG_SAVECHANGE = true;
  CFG_SAVEALERT = false;
  CFG_SHOWALRS_ONLY = CFG_NO_PARAMS = CFG_SOUNDOFF = CFG_SHOWMESSAGE = true;
  CFG_2U_REQ_COUNTER = 7;
  CFG_2U_SENDER_TIME = 750;
  CFG_3U_SENDER_TIME = 1200;
  CFG_TIMEPOLL_REG = 3;
  // Zero is a legal value for this counter, whose range starts at 0, so it must not be taken for
  // "not set".
  CFG_3U_REQ_COUNTER = 0;
  CFG_ALIEN_REQ_COUNTER = 9;
  CFG_REG_STAT = true;
  CFG_REG_REFRESH = 10;
  CFG_TRAP_PORT = 1162;
  CFG_SRV_PORT = 20000;
  CFG_POLL_ALL = false;
  CFG_FILTER_REG = {"DSL1 SQ", "DSL2 LL"};
  // The empty second entry checks that a list element with no text keeps its place instead of
  // being dropped.
  CFG_FILTER_GROUP = {"Группа 1", ""};
  CFG_FILTER_IP = {"Узел-10.0.0.5/3-A"};
  // Quotes and a leading blank are part of the name and must survive the parser's handling of
  // values.
  CFG_FILTER_BRD = {"VQ-48", "\"quoted\"", " lead"};
  CFG_FILTER_PARAM = {"U Вх.", "Модуль 1: Авария приёмника   "};
  set_admin_password("Админ-пароль");
  USERS = {TUser{"Иван", ""}, TUser{"petr", ""}};
  set_password(USERS[0], "один");
  set_password(USERS[1], "два");
  FONTS[0] = TFontCfg{12, "DejaVu Sans", 255, fsItalic | fsUnderline};
  FONTS[1].Style = fsStrikeOut;
  FONTS[3].Size = 14;
  MIB_PARS[BRD_VQ48].Names[2].PollDef = 0;
  MIB_PARS[BRD_WG04].Names[8].PollDef = 0;  // a name with trailing blanks
  MIB_PARS[BRD_REG].Names[1].PollDef = 0;
  save();
  const std::string first = read_conf();

  // Without this reset the checks below would pass on the values still in memory, even if ConfLoad
  // read nothing.
  CFG_SET_DEFAULTS();
  FreeConf();
  MIBs_INIT();
  ConfLoad();

  EXPECT_EQ(CFG_LOG_FOLDER, dir_.string());
  EXPECT_EQ(CFG_STAT_REFRESH, 60);
  EXPECT_TRUE(CFG_SAVE && CFG_SAVECHANGE && !CFG_SAVEALERT);
  EXPECT_TRUE(CFG_SHOWALRS_ONLY && CFG_NO_PARAMS && CFG_SOUNDOFF && CFG_SHOWMESSAGE);
  EXPECT_EQ(CFG_2U_REQ_COUNTER, 7);
  EXPECT_EQ(CFG_2U_SENDER_TIME, 750);
  EXPECT_EQ(CFG_3U_SENDER_TIME, 1200);
  EXPECT_EQ(CFG_TIMEPOLL_REG, 3);
  // The seconds are not stored but worked out again from the hours: 3 * 3600 - 30 = 10770.
  EXPECT_EQ(CFG_TIMEPOLL_REG_SEC, 3 * 3600 - 30);
  EXPECT_EQ(CFG_3U_REQ_COUNTER, 0);
  EXPECT_EQ(CFG_ALIEN_REQ_COUNTER, 9);
  EXPECT_TRUE(CFG_REG_STAT);
  EXPECT_EQ(CFG_REG_REFRESH, 10);
  EXPECT_EQ(CFG_TRAP_PORT, 1162);
  EXPECT_EQ(CFG_SRV_PORT, 20000);
  EXPECT_EQ(CFG_RELAY_PORT, 20001);
  EXPECT_FALSE(CFG_POLL_ALL);
  EXPECT_EQ(CFG_FILTER_REG, (std::vector<std::string>{"DSL1 SQ", "DSL2 LL"}));
  EXPECT_EQ(CFG_FILTER_GROUP, (std::vector<std::string>{"Группа 1", ""}));
  EXPECT_EQ(CFG_FILTER_IP, (std::vector<std::string>{"Узел-10.0.0.5/3-A"}));
  EXPECT_EQ(CFG_FILTER_BRD, (std::vector<std::string>{"VQ-48", "\"quoted\"", " lead"}));
  // Names that end in blanks come back exactly, or the change log filter never matches.
  EXPECT_EQ(CFG_FILTER_PARAM, (std::vector<std::string>{"U Вх.", "Модуль 1: Авария приёмника   "}));
  EXPECT_TRUE(check_admin_password("Админ-пароль"));
  EXPECT_FALSE(check_admin_password("админ-пароль"));
  ASSERT_EQ(USERS.size(), 2u);
  EXPECT_EQ(USERS[0].Login, "Иван");
  // FindUser gives the zero-based position in USERS when both login and password match, and -1
  // otherwise, even if the login exists.
  EXPECT_EQ(FindUser("Иван", "один"), 0);
  EXPECT_EQ(FindUser("petr", "два"), 1);
  EXPECT_EQ(FindUser("petr", "один"), -1);
  EXPECT_EQ(FONTS[0].Size, 12);
  EXPECT_EQ(FONTS[0].Name, "DejaVu Sans");
  EXPECT_EQ(FONTS[0].Color, 255);
  EXPECT_EQ(FONTS[0].Style, fsItalic | fsUnderline);
  EXPECT_EQ(FONTS[1].Style, fsStrikeOut);
  EXPECT_EQ(FONTS[3].Size, 14);
  EXPECT_EQ(MIB_PARS[BRD_VQ48].Names[2].PollDef, 0);
  EXPECT_EQ(MIB_PARS[BRD_VQ48].Names[1].PollDef, 1);
  EXPECT_EQ(MIB_PARS[BRD_WG04].Names[8].PollDef, 0);
  EXPECT_EQ(MIB_PARS[BRD_REG].Names[1].PollDef, 0);

  save();
  // Hashes are salted, so hashing a password again would give different text. Equal files prove
  // the stored hashes were written back as they were.
  EXPECT_EQ(read_conf(), first);  // nothing lost, nothing re-hashed
  const std::string text = first;
  // Only switched-off parameters are listed: "U Вых." is Names[2] and follows the header directly,
  // while Names[1], still polled, is left out.
  EXPECT_NE(text.find("[NOT_POLL BRD VQ-48]\r\nU Вых.=0\r\n"), std::string::npos);
  EXPECT_NE(text.find("[NOT_POLL BRD Reg]\r\nНаличие рег.=0\r\n"), std::string::npos);
  // Keys in the file count from 1, so USERS[0] becomes Login[1]. Logins are stored as base64,
  // which can be decoded, unlike the password hashes.
  EXPECT_NE(text.find("Login[1]=" + plat::base64_encode_text("Иван") + "\r\n"), std::string::npos);
  EXPECT_EQ(text.find("один"), std::string::npos);
  EXPECT_EQ(text.find(plat::base64_encode_text("один")), std::string::npos);
}

TEST_F(Settings, BrokenFileLoadsWithDefaultsAndClamps) {
  // Each section breaks its values in a different way: not a number, out of range, overflowing,
  // empty, out of order or with damaged syntax. None of it may stop the load.
  write_conf(
      "[Statistic]\n"  // LF line ends
      "Refresh time=abc\n"
      "Save=yes\n"
      "SaveAlert=0\n"
      "[DEV 2U]\n"
      "Request counter=99999999999999\n"
      "UDP sender time=10\n"
      "SRV_PORT=65535\n"
      "[DEV 3U]\n"
      "3U sender time=1000000\n"
      "TimePoll_REG=-5\n"
      "3U Request counter=-1\n"
      "[DEV Alien]\n"
      "Request counter=201\n"
      "[Regenerators]\n"
      "Refresh time=1\n"
      "[SNMP]\n"
      "TRAP_PORT=70000\n"
      "[Map font]\n"
      "Size=100000\n"
      "Name=\n"
      "Color=garbage\n"
      "[Main font]\n"
      "Size=100\n"
      "[Users]\n"
      "Login[0]=" + plat::base64_encode_text("ноль") + "\n"
      "Password[0]=" + plat::base64_encode_text("п0") + "\n"
      "Login[7]=" + plat::base64_encode_text("семь") + "\n"
      "Login[9]=\n"
      "Password[9]=x\n"
      "Login[3]=not base64!\n"
      "Password[3]=plain typed\n"
      "[FilterGroup]\n"
      "GroupName[2]=второй\n"
      "GroupName[1]=первый\n"
      "[NOT_POLL BRD VQ-48]\n"
      "U Вх.=junk\n"
      "U Вых.=0\n"
      "I Вых.=2\n"
      "[NOT_POLL_PARAMS]\n"
      "POLL_ALL=maybe\n"
      "[Garbage\n"
      "=no key\n");
  ConfLoad();
  EXPECT_EQ(CFG_STAT_REFRESH, 5);          // not a number: default
  EXPECT_FALSE(CFG_SAVE);                  // not a number: default
  EXPECT_FALSE(CFG_SAVEALERT);
  // The number does not fit in 32 bits, yet it must count as too large and end at the upper limit,
  // not wrap round or fall back to 20.
  EXPECT_EQ(CFG_2U_REQ_COUNTER, 200);      // huge: clamped to 1..200
  EXPECT_EQ(CFG_2U_SENDER_TIME, 300);      // clamped to 300..5000
  EXPECT_EQ(CFG_3U_SENDER_TIME, 60000);    // clamped to 200..60000
  EXPECT_EQ(CFG_TIMEPOLL_REG, 1);          // clamped to 1..120
  EXPECT_EQ(CFG_TIMEPOLL_REG_SEC, 3570);
  EXPECT_EQ(CFG_3U_REQ_COUNTER, 0);        // clamped to 0..200
  EXPECT_EQ(CFG_ALIEN_REQ_COUNTER, 200);   // clamped to 1..200
  EXPECT_EQ(CFG_REG_REFRESH, 4);           // clamped to 4..43200
  // Ports are not clamped. 65535 is a valid port, but the relay port would be 65536, so both
  // return to their defaults.
  EXPECT_EQ(CFG_SRV_PORT, 12345);          // no room for the relay port above it
  EXPECT_EQ(CFG_RELAY_PORT, 12346);
  // 70000 is beyond the port range and gives the default too, not the nearest valid port.
  EXPECT_EQ(CFG_TRAP_PORT, 162);
  EXPECT_EQ(FONTS[0].Size, CFG_RANGE_FONT_SIZE.max);
  EXPECT_EQ(FONTS[0].Name, "Arial");
  EXPECT_EQ(FONTS[0].Color, clWindowText);
  EXPECT_EQ(FONTS[3].Size, 20);
  EXPECT_TRUE(CFG_POLL_ALL);
  EXPECT_EQ(MIB_PARS[BRD_VQ48].Names[1].PollDef, 1);  // junk reads as the default 1
  EXPECT_EQ(MIB_PARS[BRD_VQ48].Names[2].PollDef, 0);
  EXPECT_EQ(MIB_PARS[BRD_VQ48].Names[3].PollDef, 0);  // only 1 means polled
  // Entries are ordered by the number in the key; the file has GroupName[2] before GroupName[1].
  EXPECT_EQ(CFG_FILTER_GROUP, (std::vector<std::string>{"первый", "второй"}));

  // Users by key number: 0 is read, gaps keep every entry, an empty login is skipped.
  ASSERT_EQ(USERS.size(), 3u);
  EXPECT_EQ(USERS[0].Login, "ноль");
  // Text that is not valid base64 is taken as typed by hand, for the login and for its password
  // alike.
  EXPECT_EQ(USERS[1].Login, "not base64!");
  EXPECT_EQ(USERS[2].Login, "семь");
  EXPECT_TRUE(check_password(USERS[0], "п0"));
  EXPECT_TRUE(check_password(USERS[1], "plain typed"));
  EXPECT_TRUE(check_password(USERS[2], "quillfen"));  // no password: the default one

  const std::string log = mlog_take_pending();
  // A clamped value is reported with its key, the value found and the allowed range.
  EXPECT_NE(log.find("UDP sender time=10 outside 300..5000"), std::string::npos);
  EXPECT_EQ(log.find("plain typed"), std::string::npos);  // a password never reaches the log
}

// Old base64 passwords are hashed as soon as they are read: in memory and in the file,
// which is rewritten with mode 0600 and keeps its other sections (the window geometry
// the exit wrote, say).
TEST_F(Settings, LegacyPasswordsAreHashedAsSoonAsRead) {
  // Three old forms at once: an admin password, a user with a password in base64, and a user whose
  // password is empty.
  write_conf("[Admin]\r\nPassword=" + plat::base64_encode_text("секрет") + "\r\n[Users]\r\nLogin[1]=" +
             plat::base64_encode_text("oper") + "\r\nPassword[1]=" + plat::base64_encode_text("smena") +
             "\r\nLogin[2]=" + plat::base64_encode_text("empty") + "\r\nPassword[2]=\r\n" +
             "[Main window]\r\nWidth=900\r\n");
  ::chmod(ConfPath().c_str(), 0644);
  ConfLoad();
  EXPECT_TRUE(check_admin_password("секрет"));
  EXPECT_FALSE(check_admin_password("СЕКРЕТ"));
  EXPECT_EQ(FindUser("oper", "smena"), 0);
  // The empty password was replaced by the default one at load, so this account is hashed like the
  // others.
  EXPECT_EQ(FindUser("empty", "quillfen"), 1);
  EXPECT_TRUE(IsPasswordHash(CFG_ADMIN_PASS));
  EXPECT_TRUE(IsPasswordHash(USERS[0].Password));
  EXPECT_TRUE(IsPasswordHash(USERS[1].Password));

  const std::string text = read_conf();
  EXPECT_EQ(text.find(plat::base64_encode_text("секрет")), std::string::npos);
  EXPECT_EQ(text.find(plat::base64_encode_text("smena")), std::string::npos);
  // "$y$" is the yescrypt prefix of crypt, so the rewritten file holds a hash where the base64
  // text stood.
  EXPECT_NE(text.find("Password=$y$"), std::string::npos);
  EXPECT_NE(text.find("Password[1]=$y$"), std::string::npos);
  EXPECT_NE(text.find("Width=900"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat(ConfPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // What the exit writes keeps the hashes.
  ASSERT_TRUE(SaveMainWinParam(TMainWinParam{}));
  EXPECT_EQ(read_conf().find(plat::base64_encode_text("smena")), std::string::npos);

  // The second load starts from the hashes in the file and must recognise them; hashing them again
  // would lock everyone out.
  FreeConf();
  ConfLoad();
  EXPECT_TRUE(check_admin_password("секрет"));
  EXPECT_EQ(FindUser("oper", "smena"), 0);
  EXPECT_EQ(FindUser("empty", "quillfen"), 1);
  // An empty password does not open an account that has one.
  EXPECT_EQ(FindUser("oper", ""), -1);
}

// A file already hashed is not rewritten, but wider rights are taken back, once.
TEST_F(Settings, WideRightsAreSetTo0600WhenRead) {
  // The password is already a hash, so the load has no reason to rewrite the content and only the
  // mode may change.
  write_conf("[Admin]\r\nPassword=" + HashPassword("x") + "\r\n");
  ::chmod(ConfPath().c_str(), 0664);
  const std::string before = read_conf();
  ConfLoad();
  struct stat st{};
  ASSERT_EQ(::stat(ConfPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_conf(), before);
  std::string log = mlog_take_pending();
  EXPECT_NE(log.find("0664"), std::string::npos) << log;
  // By now the mode is 0600, so the second load has nothing to correct and must not log the old
  // mode again.
  ConfLoad();
  EXPECT_EQ(mlog_take_pending().find("0664"), std::string::npos);
}

// A settings file that is there but cannot be read is never taken for a missing one:
// defaults would let "admin" in with an empty password. ConfLoad says what, where and
// why, never blocks on a pipe, and nothing replaces what stands there.
TEST_F(Settings, UnreadableConfigStopsTheStartWithItsReason) {
  // One kind of obstacle: what names it in failure output, make puts it at the settings path, and
  // reason is a piece of the message the user must see.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "папка"},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "именованный канал"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "устройство"},
      {"link to nothing", [](const fs::path& p) { fs::create_symlink("nowhere.ini", p); }, "ссылка на файл, которого нет"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Clears the previous obstacle, as make needs a free path. remove_all deletes a symbolic link
    // itself and does not follow it to /dev/zero.
    fs::remove_all(ConfPath(), ec);
    c.make(ConfPath());
    FreeConf();
    CFG_SET_DEFAULTS();
    // A value that is neither the default 162 nor in any file, so a load that reset the settings
    // before failing would be noticed.
    CFG_TRAP_PORT = 999;  // not touched by a failed read
    std::string err;
    EXPECT_FALSE(ConfLoad(&err));
    // rfind with position 0 tests for a prefix: the message must begin with the headline and the
    // full path.
    EXPECT_EQ(err.rfind("Файл настроек не может быть прочитан:\n" + ConfPath().string() + "\n", 0), 0u) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("Программа не запущена"), std::string::npos) << err;
    EXPECT_EQ(CFG_TRAP_PORT, 999);
    EXPECT_FALSE(SaveMainWinParam(TMainWinParam{}));  // never replaces what it could not read
    EXPECT_FALSE(ConfSave());
    // symlink_status looks at the link and not at its target; a plain exists would say false for
    // the dangling link. Together with the next check it shows that neither save put a regular
    // file here.
    EXPECT_TRUE(fs::exists(fs::symlink_status(ConfPath())));
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(ConfPath())));
  }
  // No right to read it (root reads everything, so only as another user).
  fs::remove_all(ConfPath());
  write_conf("[SNMP]\r\nTRAP_PORT=1162\r\n");
  ::chmod(ConfPath().c_str(), 0);
  if (::geteuid() != 0) {
    std::string err;
    EXPECT_FALSE(ConfLoad(&err));
    EXPECT_NE(err.find("нет прав на чтение"), std::string::npos) << err;
  }
  // A missing file is no error: every default.
  fs::remove_all(ConfPath());
  // The odd value shows that a load without a file sets the defaults itself and does not just
  // leave memory alone.
  CFG_TRAP_PORT = 999;
  EXPECT_TRUE(ConfLoad());
  EXPECT_EQ(CFG_TRAP_PORT, 162);
}

TEST_F(Settings, PasswordChecks) {
  const std::string h1 = HashPassword("x"), h2 = HashPassword("x");
  EXPECT_NE(h1, h2);  // salted
  EXPECT_EQ(h1.rfind("$y$", 0), 0u);
  EXPECT_TRUE(check_password(h1, "x"));
  EXPECT_TRUE(check_password(h2, "x"));
  EXPECT_FALSE(check_password(h1, "y"));
  EXPECT_FALSE(check_password(h1, ""));
  // An empty stored password matches empty input and nothing else.
  EXPECT_TRUE(check_password("", ""));
  EXPECT_FALSE(check_password("", "x"));
  // A damaged hash is refused, not compared as text.
  EXPECT_FALSE(check_password("$y$broken", "x"));
  // Stored text that is neither a hash nor base64 does not match even itself. Hand-typed passwords
  // work because ConfLoad turns them into hashes first.
  EXPECT_FALSE(check_password("!!not base64", "!!not base64"));
  TUser u{"a", ""};
  // An empty password stays empty instead of becoming the hash of an empty string, so "no password
  // set" remains recognisable.
  set_password(u, "");
  EXPECT_EQ(u.Password, "");
}

TEST_F(Settings, DefaultUserPasswordComesFromTheEnvironment) {
  // Set after SetUp has applied the defaults, so the variable has to take effect during ConfLoad.
  setenv(DEFAULT_USER_PASS_ENV, "другой", 1);
  write_conf("[Users]\r\nLogin[1]=" + plat::base64_encode_text("u") + "\r\n");
  ConfLoad();
  EXPECT_EQ(CFG_DEFAULT_USER_PASS, "другой");
  EXPECT_EQ(FindUser("u", "другой"), 0);
  // An account left without a password by the dialog gets the default at the save.
  USERS.push_back(TUser{"new", ""});
  save();
  // There is no reload in between, so the save must also have put the default password into USERS
  // in memory.
  EXPECT_EQ(FindUser("new", "другой"), 1);
}

TEST_F(Settings, LogFolderThatCannotBeUsedFallsBackToTheProgramFolder) {
  write_conf("[Statistic]\r\nFolder=" + (dir_ / "missing" / "deeper").string() + "\r\n");
  ConfLoad();
  EXPECT_EQ(CFG_LOG_FOLDER, PROG_DIR);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));  // a missing folder is not made up

  // The path exists but is a plain file, which is no more usable as a log folder than a missing
  // one.
  std::ofstream(dir_ / "afile") << "x";
  write_conf("[Statistic]\r\nFolder=" + (dir_ / "afile").string() + "\r\n");
  ConfLoad();
  EXPECT_EQ(CFG_LOG_FOLDER, PROG_DIR);

  fs::create_directory(dir_ / "journals");
  // An ordinary file of the user's, under a name a write test might well pick.
  std::ofstream(dir_ / "journals" / "test.txt") << "keep me";
  write_conf("[Statistic]\r\nFolder=" + (dir_ / "journals").string() + "\r\n");
  ConfLoad();
  EXPECT_EQ(CFG_LOG_FOLDER, (dir_ / "journals").string());
  EXPECT_TRUE(fs::is_directory(dir_ / "journals" / "log"));
  EXPECT_EQ(LogDir(), dir_ / "journals" / "log");
  std::ifstream kept(dir_ / "journals" / "test.txt");
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "keep me");  // the writability check leaves a user's file alone
  // Exactly two entries, test.txt and log: whatever the check wrote to test the folder is gone
  // again.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "journals"), fs::directory_iterator()), 2);
  EXPECT_FALSE(CheckDir(""));
}

TEST_F(Settings, SwitchedOffJournalsDropTheirFilterSections) {
  ConfLoad();
  CFG_FILTER_REG = {"a"};
  CFG_FILTER_GROUP = {"g"};
  CFG_FILTER_IP = {"i"};
  CFG_FILTER_BRD = {"b"};
  CFG_FILTER_PARAM = {"p"};
  CFG_SAVECHANGE = true;
  CFG_REG_STAT = true;
  save();
  std::string text = read_conf();
  for (const char* s : {"[FilterRegenerators]", "[FilterGroup]", "[FilterIP]", "[FilterBrd]", "[FilterParam]"})
    EXPECT_NE(text.find(s), std::string::npos) << s;
  // Both switches go off together, so the test does not show which of them governs which section.
  CFG_SAVECHANGE = false;
  CFG_REG_STAT = false;
  save();
  text = read_conf();
  for (const char* s : {"[FilterRegenerators]", "[FilterGroup]", "[FilterIP]", "[FilterBrd]", "[FilterParam]"})
    EXPECT_EQ(text.find(s), std::string::npos) << s;
  EXPECT_EQ(CFG_FILTER_GROUP, std::vector<std::string>{"g"});  // the lists in memory stay
}

TEST_F(Settings, MainWindowSectionIsWrittenAtExitAndDroppedBySaving) {
  ConfLoad();
  save();
  std::string err;
  ASSERT_TRUE(SaveMainWinParam(TMainWinParam{10, 20, 1000, 700, 200, 350, 120}, &err)) << err;
  // Writing the geometry must not disturb the settings already loaded.
  EXPECT_EQ(CFG_TRAP_PORT, 162);
  const TMainWinParam w = LoadMainWinParam(1280, 1024, TMainWinParam{});
  EXPECT_EQ(w.Left, 10);
  EXPECT_EQ(w.Top, 20);
  EXPECT_EQ(w.Width, 1000);
  EXPECT_EQ(w.Height, 700);
  EXPECT_EQ(w.PanelTreeW, 200);
  EXPECT_EQ(w.PanelGroupW, 350);
  EXPECT_EQ(w.PanelAlarmH, 120);
  EXPECT_NE(read_conf().find("[SNMP]"), std::string::npos);  // the rest of the file is kept
  struct stat st {};
  ASSERT_EQ(stat(ConfPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // ConfSave writes the file anew without the window section, so the geometry survives only if
  // SaveMainWinParam runs after the last ConfSave.
  save();
  EXPECT_EQ(read_conf().find("[Main window]"), std::string::npos);

  // Absurd sizes and positions are cut to 32000 either way, and the sign of Left is kept.
  write_conf("[Main window]\r\nWidth=99999999\r\nLeft=-99999999\r\n");
  const TMainWinParam huge = LoadMainWinParam(1280, 1024, TMainWinParam{});
  EXPECT_EQ(huge.Width, 32000);
  EXPECT_EQ(huge.Left, -32000);
}

TEST_F(Settings, FailedSaveKeepsTheOldFile) {
  ConfLoad();
  save();
  const std::string before = read_conf();
  // Makes memory differ from the file, so a save that got through would change the text compared
  // at the end.
  CFG_STAT_REFRESH = 77;
  const std::string saved_dir = PROG_DIR;
  // The parent folder does not exist, so nothing can be written at the new path.
  PROG_DIR = (dir_ / "no_such_folder").string() + "/";
  std::string err;
  EXPECT_FALSE(ConfSave(&err));
  EXPECT_FALSE(err.empty());
  // Has to come before read_conf, which finds the file through PROG_DIR.
  PROG_DIR = saved_dir;
  EXPECT_EQ(read_conf(), before);
}
