/*
 * Drives the form's logic and its settings without any window: the form tests call the click
 * handlers by hand and read the results from the plain field struct inside the form. FormCreate
 * takes the command line arguments and the path of the settings file, and FormClose writes that
 * file again, so the round-trip test passes its values through a real INI file. The startup test
 * makes a port busy and looks at the return value and the message shown.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.h"
#include "ini/ini_file.h"
#include "settings.h"

using namespace jib;
using jibtest::Bench;

namespace {

namespace fs = std::filesystem;

// The destructor removes the folder with all it holds, also when an ASSERT leaves the test early.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/jibcraft-form-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

// Ticking a row or CheckVLANs changes the enabled state at once, without a handler call; clearing
// the dependent ticks is the work of the click handlers.
TEST(Form, AccessListEnablingRules) {
  Bench b;
  ASSERT_TRUE(b.form.FormCreate({}, "/nonexistent/x.INI", 0));
  b.form.FormShow();
  MainFields& f = b.form.f;
  EXPECT_FALSE(f.PanelAccessListVisible());
  EXPECT_FALSE(f.gbxNetworkVisible());

  f.CheckRemoteIPs = true;
  b.form.CheckRemoteIPsClick();
  EXPECT_TRUE(f.PanelAccessListVisible());
  EXPECT_FALSE(f.RemoteIPEnabled(1));
  f.row(1).chk = true;
  EXPECT_TRUE(f.RemoteIPEnabled(1));
  EXPECT_TRUE(f.RemotePortEnabled(1));
  // A VLAN field needs both the tick of its own row and CheckVLANs: row 1 waits for the second,
  // and row 2 stays disabled for want of the first.
  EXPECT_FALSE(f.VLANEnabled(1));
  f.CheckVLANs = true;
  EXPECT_TRUE(f.VLANEnabled(1));
  EXPECT_FALSE(f.VLANEnabled(2));
  f.ChPortAnswer = true;  // answers go to the source port: no port fields
  EXPECT_FALSE(f.RemotePortEnabled(1));

  // unticking the access list unticks every row and "VLAN:"
  f.CheckRemoteIPs = false;
  b.form.CheckRemoteIPsClick();
  EXPECT_FALSE(f.row(1).chk);
  EXPECT_FALSE(f.CheckVLANs);
  EXPECT_FALSE(f.PanelAccessListVisible());

  // "Включить приоритет IP" only with "Отключать неактивные IP"
  EXPECT_TRUE(f.ChbPriorEnabled());
  f.ChbPrior = true;
  f.ChbProtuh = false;
  b.form.ChbProtuhClick();
  EXPECT_FALSE(f.ChbPrior);
  EXPECT_FALSE(f.ChbPriorEnabled());
}

// SetLocalIP and SetPassword also fill the fields for the new values, and closing the panel puts
// the remembered values back over whatever was typed there.
TEST(Form, PanelOfNewParametersRestoresRememberedValues) {
  Bench b;
  ASSERT_TRUE(b.form.FormCreate({}, "/nonexistent/x.INI", 0));
  b.form.FormShow();
  MainFields& f = b.form.f;
  b.form.SetLocalIP("10.0.0.9");
  EXPECT_EQ(f.txtNewLocalIP, "10.0.0.9");
  b.form.SetPassword("pw");
  EXPECT_EQ(f.txtNewPassword, "pw");

  f.NewParamBox = true;
  b.form.NewParamBoxClick();
  f.txtNewLocalIP = "10.0.0.10";
  f.txtNewLocalPort = "5555";
  f.txtNewPassword = "zz";
  f.cboBaudRate = 3;
  f.cboParity = 0;
  f.txtGate = "10.0.0.1";
  f.txtMask = "255.0.0.0";
  // One handler serves opening and closing and takes no argument, so the flag has to change before
  // the call.
  f.NewParamBox = false;
  b.form.NewParamBoxClick();
  EXPECT_EQ(f.txtNewLocalIP, "10.0.0.9");
  EXPECT_EQ(f.txtNewLocalPort, "1001");
  EXPECT_EQ(f.txtNewPassword, "pw");
  // -1 means no choice: no module has been read yet, so there is no earlier baud rate to return
  // to.
  EXPECT_EQ(f.cboBaudRate, -1);
  EXPECT_EQ(f.cboParity, 2);
  EXPECT_EQ(f.txtGate, "0.0.0.0");
  EXPECT_EQ(f.txtMask, "255.255.255.0");
}

TEST(Form, ShiftCtrlClickTogglesTheMacPanel) {
  Bench b;
  MainFields& f = b.form.f;
  f.chkIncMAC = true;
  // One modifier key alone leaves the panel closed.
  b.form.NewParamBoxMouseDown(true, false);
  EXPECT_FALSE(f.PanelMAC);
  b.form.NewParamBoxMouseDown(true, true);
  EXPECT_TRUE(f.PanelMAC);
  f.chkMAC = true;
  EXPECT_TRUE(f.txtMACEnabled());
  b.form.NewParamBoxMouseDown(true, true);
  EXPECT_FALSE(f.PanelMAC);
  EXPECT_FALSE(f.chkMAC);  // unticked at every opening and closing
  EXPECT_TRUE(f.chkIncMAC);  // keeps its state
  EXPECT_FALSE(f.txtMACEnabled());
}

TEST(Settings, ReadAtStartAndWrittenAtClose) {
  TempDir dir;
  const fs::path ini = SettingsPath(dir.path, "Jibcraft");
  EXPECT_EQ(ini.filename(), "Jibcraft.INI");
  EXPECT_EQ(SettingsPath(dir.path, "tool.exe").filename(), "tool.INI");

  plat::IniFile in;
  in.write_string("Network", "LocalIP", "10.1.1.1");
  in.write_string("Network", "LocalPort", "7000");
  // The file holds all six bytes, the form just the last three in capitals: 0a-0B-0C becomes
  // 0A-0B-0C, and FormClose puts 02-4E-B7 in front again.
  in.write_string("Network", "MAC", "02-4E-B7-0a-0B-0C");
  in.write_string("Network", "IncMAC", "1");
  ASSERT_TRUE(in.save(ini));

  {
    Bench b;
    ASSERT_TRUE(b.form.FormCreate({}, ini, 0));
    EXPECT_TRUE(b.form.UseIniFile);
    EXPECT_FALSE(b.form.AutoRead);
    EXPECT_EQ(b.form.f.txtLocalIP, "10.1.1.1");
    EXPECT_EQ(b.form.f.txtNewLocalIP, "10.1.1.1");
    EXPECT_EQ(b.form.f.txtLocalPort, "7000");
    EXPECT_EQ(b.form.f.txtMAC, "0A-0B-0C");
    EXPECT_TRUE(b.form.f.chkIncMAC);

    b.form.SetLocalIP("10.2.2.2");
    b.form.f.txtMAC = "11-22-33";
    b.form.f.chkIncMAC = false;
    b.form.FormClose(ini);
  }
  plat::IniFile out;
  ASSERT_TRUE(out.load(ini));
  // This key was not in the file written above, so it comes from FormClose.
  EXPECT_EQ(out.read_string("Test", "CanWrite"), "1");
  EXPECT_EQ(out.read_string("Network", "LocalIP"), "10.2.2.2");
  EXPECT_EQ(out.read_string("Network", "LocalPort"), "7000");
  EXPECT_EQ(out.read_string("Network", "MAC"), "02-4E-B7-11-22-33");
  EXPECT_EQ(out.read_string("Network", "IncMAC"), "0");
}

TEST(Settings, BadValuesKeepTheDefaults) {
  // 1000 is refused as too low, 70000 does not fit in 16 bits, and 1-2 is no integer.
  struct Case {
    const char *key, *value;
  } cases[] = {{"LocalIP", "1.2.3.4.5"}, {"LocalPort", "1000"}, {"LocalPort", "1-2"}, {"LocalPort", "70000"},
               {"MAC", "short"}, {"IncMAC", "yes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    plat::IniFile ini;
    ini.parse_utf8(std::string("[Network]\r\n") + c.key + "=" + c.value + "\r\n");
    MainFields f;
    LoadSettings(ini, f);
    EXPECT_EQ(f.txtLocalIP, kDefaultModuleIP);
    EXPECT_EQ(f.txtLocalPort, "6876");
    EXPECT_FALSE(f.chkIncMAC);
  }
  // A section without the keys: the MAC key's default, and the control port unchanged.
  plat::IniFile ini;
  ini.parse_utf8("[Network]\r\n");
  MainFields f;
  LoadSettings(ini, f);
  EXPECT_EQ(f.txtMAC, "00-00-01");
  EXPECT_EQ(f.txtLocalPort, "6876");
  // No section: nothing at all.
  plat::IniFile none;
  MainFields g;
  LoadSettings(none, g);
  // Untouched fields hold 00-00-00, while a section without the key gives 00-00-01, so the value
  // tells the two paths apart.
  EXPECT_EQ(g.txtMAC, "00-00-00");
}

TEST(Settings, WithArgumentsTheFileIsNeitherReadNorWritten) {
  TempDir dir;
  const fs::path ini = dir.path / "Jibcraft.INI";
  plat::IniFile in;
  in.write_string("Network", "LocalIP", "10.1.1.1");
  ASSERT_TRUE(in.save(ini));
  std::string before;
  ASSERT_TRUE(plat::read_file(ini, before));

  Bench b;
  // One argument is enough to turn the settings file off, even if it is no address and leaves the
  // default address in place.
  ASSERT_TRUE(b.form.FormCreate({"x"}, ini, 0));
  EXPECT_EQ(b.form.f.txtLocalIP, kDefaultModuleIP);
  b.form.FormClose(ini);
  std::string after;
  ASSERT_TRUE(plat::read_file(ini, after));
  EXPECT_EQ(after, before);
}

// FormClose neither creates the missing folder nor shows a message about it.
TEST(Settings, UnwritableFileWritesNothing) {
  TempDir dir;
  const fs::path ini = dir.path / "sub" / "Jibcraft.INI";  // the folder is missing
  Bench b;
  ASSERT_TRUE(b.form.FormCreate({}, ini, 0));
  b.form.FormClose(ini);
  EXPECT_FALSE(fs::exists(ini));
  EXPECT_TRUE(b.ui.messages.empty());
}

TEST(Startup, BusyPortsEndTheProgram) {
  {
    Bench b;
    b.transport.busy_port = 54321;
    // Without the last parameter FormCreate tries port 54321; the tests above pass 0 in its place.
    EXPECT_FALSE(b.form.FormCreate({}, "/nonexistent/x.INI"));
    ASSERT_EQ(b.ui.messages.size(), 1u);
    EXPECT_EQ(b.ui.messages[0].text, "Ошибка. Программный порт 54321 занят! Приложение будет закрыто.");
    EXPECT_EQ(b.ui.messages[0].caption, "Конфликт программного обеспечения");
    EXPECT_EQ(b.ui.messages[0].icon, MsgIcon::Error);
  }
  {
    Bench b;
    b.transport.busy_port = 40000;
    // A port given as the third argument replaces 54321, and a failure on it has its own text and
    // caption.
    EXPECT_FALSE(b.form.FormCreate({"10.0.0.1", "6876", "40000"}, "/nonexistent/x.INI"));
    ASSERT_EQ(b.ui.messages.size(), 1u);
    EXPECT_EQ(b.ui.messages[0].text,
              "При запуске с параметрами произошла ошибка.Программный порт 40000 занят. Приложение будет закрыто. ");
    EXPECT_EQ(b.ui.messages[0].caption, "Конфликт программного обеспечения.");
  }
  {
    Bench b;
    EXPECT_TRUE(b.form.FormCreate({"10.0.0.1", "6876", "40000"}, "/nonexistent/x.INI"));
    EXPECT_EQ(b.transport.opened, (std::vector<uint16_t>{40000}));
    EXPECT_EQ(b.form.f.txtLocalIP, "10.0.0.1");
  }
  {
    Bench b;  // a third argument of 1000 or less leaves the default port
    EXPECT_TRUE(b.form.FormCreate({"10.0.0.1", "", "1000"}, "/nonexistent/x.INI"));
    EXPECT_EQ(b.transport.opened, (std::vector<uint16_t>{54321}));
  }
}
