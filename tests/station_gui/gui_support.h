// What the station's window tests share: a pump of the event loop, scripted answers to
// every message box and modal dialog, the sample map, and the fixture that opens the main
// window on it in a temporary program folder. Main thread only.
#pragma once

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "board_catalogue.h"
#include "display_state.h"
#include "ini/ini_file.h"
#include "ui_dialogs.h"
#include "config_form.h"
#include "main_frame.h"
#include "mib_dict.h"
#include "map_file.h"
#include "mlog.h"
#include "session_state.h"
#include "str_utils.h"
#include "text/cp1251.h"

namespace gui_test {

// True once the test program has a display; window tests skip without one.
extern bool g_display;

inline void pump(int ms = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// True once w is on the display (shown, and the display's map notice handled); pumps the
// event loop for at most max_ms.
bool OnScreen(wxTopLevelWindow& w, int max_ms = 3000);
// Shows w as a user sees it before touching it: on the display.
bool ShowMapped(wxTopLevelWindow& w);

// Answers every box without a modal loop; records what was shown.
struct ScriptedUi : UiDialogs {
  std::vector<std::string> messages;
  Answer answer = Answer::Yes;
  std::string input;  // empty: keep the proposal
  std::string file;
  std::function<int(wxDialog&)> modal;
  void Message(wxWindow*, const std::string& text, const std::string&, BoxIcon) override { messages.push_back(text); }
  Answer Ask(wxWindow*, const std::string& text, const std::string&, bool) override {
    messages.push_back(text);
    return answer;
  }
  bool Input(wxWindow*, const std::string&, const std::string&, std::string& value) override {
    if (!input.empty()) value = input;
    return true;
  }
  std::string OpenFile(wxWindow*, const std::string&, const std::string&, const std::string&) override { return file; }
  std::string SaveFile(wxWindow*, const std::string&, const std::string&, const std::string&) override { return file; }
  int ShowModal(wxDialog& d) override {
    d.Show();
    pump(30);
    const int r = modal ? modal(d) : wxID_CANCEL;
    d.Hide();
    return r;
  }
};

inline const char* kSample[] = {
    "[AreaNodes]", "Name[1]=Центр", "Survey[1]=0", "Name[2]=Север", "Survey[2]=0",
    "[GroupNodes]", "Selected=1",
    "Name[1]=Станция 1", "Top[1]=16", "Left[1]=16", "Parent[1]=Центр", "BG[1]=", "Survey[1]=0",
    "Name[2]=Станция 2", "Top[2]=90", "Left[2]=60", "Parent[2]=Центр", "BG[2]=", "Survey[2]=0",
    "Name[3]=Станция 3", "Top[3]=16", "Left[3]=16", "Parent[3]=Север", "BG[3]=", "Survey[3]=0",
    "[DevNodes]",
    "IP[1]=127.0.0.2", "Name[1]=Шасси 3U", "Type[1]=1", "Top[1]=40", "Left[1]=40", "Parent[1]=Станция 1",
    "IP[2]=127.0.0.3/4-A", "Name[2]=Блок 2U", "Type[2]=0", "Top[2]=40", "Left[2]=150", "Parent[2]=Станция 1",
    "IP[3]=127.0.0.4", "Name[3]=Сервер", "Type[3]=2", "Top[3]=40", "Left[3]=260", "Parent[3]=Станция 1",
    "IP[4]=127.0.0.2/2-B[7]", "Name[4]=Регенератор", "Type[4]=3", "Top[4]=40", "Left[4]=370",
    "Parent[4]=Станция 1", "Survey[4]=1",
    "IP[5]=127.0.0.5/1-A", "Name[5]=Блок 1U", "Type[5]=4", "Top[5]=130", "Left[5]=40", "Parent[5]=Станция 1",
    "IP[6]=127.0.0.6/2-A", "Name[6]=ИБП", "Type[6]=5", "Top[6]=130", "Left[6]=150", "Parent[6]=Станция 1",
    "IP[7]=127.0.0.7/3-B", "Name[7]=ТП", "Type[7]=6", "Top[7]=130", "Left[7]=260", "Parent[7]=Станция 1",
    "IP[8]=127.0.0.8", "Name[8]=Другой", "Type[8]=1", "Top[8]=40", "Left[8]=40", "Parent[8]=Станция 3",
    "[GroupConnect]", "Connection[1,2]=1",
    "[DevConnect]", "Connection[1,2]=1",
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_display) GTEST_SKIP() << "no display";
    char tmpl[] = "/tmp/owl-gui-XXXXXX";
    dir = ::mkdtemp(tmpl);
    PROG_DIR = dir.string() + "/";
    MapModelReset();
    IS_ADMIN = true;
    LOGGED_IN = true;  // the tick's display part runs only after a login
    MAP_EDIT = true;
    SetUi(&ui);
    std::string text;
    for (const char* l : kSample) text += std::string(l) + "\r\n";
    plat::write_file_atomic(dir / "default.ini", plat::utf8_to_cp1251(text), 0600);
    f = new TFmain();
    f->popups_enabled = false;
    f->Show();
    f->OpenMapFile((dir / "default.ini").string());
    pump(200);
  }
  void TearDown() override {
    if (f) {
      MAP_MODIFIED = false;
      f->Close(true);
      pump();
    }
    SetUi(nullptr);
    MapModelReset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::vector<std::string> Children(const wxTreeItemId& item) {
    std::vector<std::string> v;
    wxTreeItemIdValue cookie;
    for (auto c = f->MainTree->GetFirstChild(item, cookie); c.IsOk(); c = f->MainTree->GetNextChild(item, cookie))
      v.push_back(U(f->MainTree->GetItemText(c)));
    return v;
  }
  // A present board of the kind in the slot of node d (number node), with its parameters.
  void Board(T3UDev& d, int node, int slot, TBrdKind kind) {
    TSLOTS& s = d.Slots[slot];
    s.BrdKind = kind;
    s.Present = true;
    s.Variant = 1;
    s.Name = SLOT_GET_BRDNAME(kind);
    MIB_ADD_TO_SLOT(d, node, slot, true);
  }
  // A value of the board in the slot as the poll reads it (decoders registered).
  void Feed(T3UDev& d, int slot, const std::string& oid, const std::string& value) {
    TChangeList changes{};
    SLOT_GETINF_ALL(1, d, slot, changes, false, "OK", value, oid);
  }
  // Node 1, the chassis, with a VQ-48 in slot 3 and a DK-01 in slot 7, a value read
  // for each, and one alarm of slot 3 (decoders registered).
  T3UDev& ChassisWithTwoBoards() {
    T3UDev& d = DEVS[1];
    Board(d, 1, 3, BRD_VQ48);
    Board(d, 1, 7, BRD_DK01);
    Feed(d, 3, ".6.0", "482");
    Feed(d, 7, ".10.0", "1");
    d.Alarms.push_back({45000.5, 3, "Перезагрузка", 1, ".4.3.10.0"});
    return d;
  }
  wxTreeItemId Child(const wxTreeItemId& item, int i) {
    wxTreeItemIdValue cookie;
    auto c = f->MainTree->GetFirstChild(item, cookie);
    while (i-- > 0 && c.IsOk()) c = f->MainTree->GetNextChild(item, cookie);
    return c;
  }

  ScriptedUi ui;
  TFmain* f = nullptr;
  std::filesystem::path dir;
};

// A window tests' program after its display is chosen: wx started on it (the window
// tests skip without one), every test run, wx ended. The test program's result.
inline int RunWindowTests(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  g_display = wxEntryStart(argc, argv);
  if (g_display) {
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
  }
  const int r = RUN_ALL_TESTS();
  if (g_display) wxEntryCleanup();
  return r;
}

// The main window with the board dictionaries built and the settings at their defaults
// (config.ini of the temporary folder read); the settings are reset afterwards.
class SettingsWindowBase : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (!g_display) return;
    MIBs_INIT();
    CFG_SET_DEFAULTS();
    FreeConf();
    ConfLoad();
    USER_INDEX = -1;
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    FreeConf();
    CFG_SET_DEFAULTS();
  }
};

}  // namespace gui_test
