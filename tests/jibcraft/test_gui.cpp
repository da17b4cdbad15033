// The configurator's windows on a display (Xvfb under the test script): they open, show
// their fields and follow the rules of the window.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "about_box.h"
#include "fakes.h"
#include "found_window.h"
#include "main_window.h"

using namespace jibgui;

namespace {

// Set once in main, before the tests run; when it is false, SetUp skips the window tests instead
// of failing them.
bool g_display = false;

// Handles window events until the time is up. The short sleep lets real time pass between rounds,
// which the timers of the window need in order to fire.
void pump(int ms = 50) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    // With true, a call made while another Yield is running returns quietly instead of raising an
    // assertion.
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// SetValue on a check box raises no event, so the event of a real click is built by hand.
// ProcessEvent runs the handlers before it returns, so the result can be tested right after the
// call.
void click(wxCheckBox* box, bool value) {
  box->SetValue(value);
  wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
  e.SetEventObject(box);
  e.SetInt(value ? 1 : 0);
  box->GetEventHandler()->ProcessEvent(e);
}

// The hooks take the place of message boxes, which would stop the test until somebody pressed a
// button. They are set before Create so that messages shown during startup are caught as well.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves out the test body, but TearDown still runs, with w null and dir empty;
    // hence its two checks.
    if (!g_display) GTEST_SKIP() << "no display";
    MainWindow::message_hook = [this](const std::string& t, const std::string& c, jib::MsgIcon i) {
      messages.push_back({t, c, i});
    };
    MainWindow::confirm_hook = [](const std::string&, const std::string&, jib::MsgIcon) { return true; };
    char tmpl[] = "/tmp/jibcraft-gui-XXXXXX";
    dir = ::mkdtemp(tmpl);
    MainWindowOptions o;
    // The file does not exist in the new folder, so the window starts with its defaults and the
    // user's own settings stay out of the test.
    o.settings_file = dir / "Jibcraft.INI";
    o.bind_ip = "127.0.0.1";
    // Port 0 lets the system pick a free port, so a running copy of the program does not get in
    // the way.
    o.default_port = 0;
    w = MainWindow::Create(o);
    ASSERT_NE(w, nullptr);
    w->Show();
    pump();
  }
  void TearDown() override {
    if (w) {
      // A top-level window is destroyed later, from the event loop, so pump must follow. The
      // folder goes last because the settings file belongs in it.
      w->Close(true);
      pump();
    }
    // The hooks are static and the message hook captures this fixture, so they must not outlive
    // it.
    MainWindow::message_hook = nullptr;
    MainWindow::confirm_hook = nullptr;
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  MainWindow* w = nullptr;
  std::filesystem::path dir;
  std::vector<jibtest::Shown> messages;
};

}  // namespace

// The steps build on each other: the baud rate left unchosen at the start is what makes the write
// at the end fail.
TEST_F(WindowTest, MainWindowShowsItsFieldsAndPanels) {
  EXPECT_EQ(U(w->GetTitle()), "Jibcraft  02.11.2014   ver 1.13");
  EXPECT_EQ(U(w->btnRead->GetLabel()), "Считать");
  EXPECT_EQ(U(w->btnWrite->GetLabel()), "Записать");
  EXPECT_EQ(U(w->NewParamBox->GetLabel()), "Параметры подключения...");
  EXPECT_EQ(U(w->CheckRemoteIPs->GetLabel()), "Список доступа");
  EXPECT_EQ(U(w->ButFind->GetToolTipText()), "Поиск устройств");
  EXPECT_EQ(U(w->txtLocalIP->GetValue()), jib::kDefaultModuleIP);
  EXPECT_EQ(U(w->txtLocalPort->GetValue()), "6876");
  EXPECT_FALSE(w->txtLocalPort->IsShown());
  EXPECT_FALSE(w->PanelMAC->IsShown());
  EXPECT_FALSE(w->gbxNetwork->IsShown());
  EXPECT_FALSE(w->PanelAccessList->IsShown());
  EXPECT_FALSE(w->btnHelp->IsShown());
  EXPECT_EQ(w->cboBaudRate->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(w->cboBaudRate->GetCount(), 18u);
  EXPECT_EQ(U(w->cboParity->GetStringSelection()), "odd");
  EXPECT_EQ(U(w->cboStopbits->GetStringSelection()), "1");
  EXPECT_TRUE(w->ChbProtuh->GetValue());
  EXPECT_TRUE(w->btnRead->IsEnabled());
  // Port 0 was asked for, so any other number shows that the socket is really bound.
  EXPECT_NE(w->local_port(), 0);

  // typing the module address carries it into the new address
  w->txtLocalIP->SetValue("127.0.0.9");
  // SetValue on a text field does raise an event, unlike on a check box, so the core has already
  // been told.
  EXPECT_EQ(w->core().f.txtLocalIP, "127.0.0.9");
  EXPECT_EQ(U(w->txtNewLocalIP->GetValue()), "127.0.0.9");

  // the panel of new parameters
  const int before = w->GetSize().GetHeight();
  w->NewParamBox->SetValue(true);
  wxCommandEvent toggle(wxEVT_TOGGLEBUTTON, w->NewParamBox->GetId());
  toggle.SetEventObject(w->NewParamBox);
  w->NewParamBox->GetEventHandler()->ProcessEvent(toggle);
  pump();
  EXPECT_TRUE(w->gbxNetwork->IsShown());
  EXPECT_GT(w->GetSize().GetHeight(), before);

  // the access list and its rows
  click(w->CheckRemoteIPs, true);
  EXPECT_TRUE(w->PanelAccessList->IsShown());
  // The arrays of the window count rows from 0, while row() in the core counts from 1.
  EXPECT_FALSE(w->txtRemoteIP[0]->IsEnabled());
  click(w->chkRemoteIP[0], true);
  EXPECT_TRUE(w->txtRemoteIP[0]->IsEnabled());
  EXPECT_TRUE(w->txtRemotePort[0]->IsEnabled());
  EXPECT_FALSE(w->txtVLAN[0]->IsEnabled());
  click(w->CheckVLANs, true);
  EXPECT_TRUE(w->txtVLAN[0]->IsEnabled());
  click(w->ChPortAnswer, true);
  EXPECT_FALSE(w->txtRemotePort[0]->IsEnabled());
  click(w->CheckRemoteIPs, false);
  EXPECT_FALSE(w->chkRemoteIP[0]->GetValue());
  EXPECT_FALSE(w->CheckVLANs->GetValue());
  EXPECT_FALSE(w->PanelAccessList->IsShown());

  // a write without a baud rate is refused with a message, nothing is sent
  w->OnWrite();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("UART"), std::string::npos);
  EXPECT_EQ(w->core().ExchangeState, jib::esIdle);
}

TEST_F(WindowTest, MacPanelOpensWithShiftAndCtrl) {
  wxMouseEvent down(wxEVT_LEFT_DOWN);
  // Both keys have to be marked as down in the event; the same event is sent again below to close
  // the panel.
  down.SetShiftDown(true);
  down.SetControlDown(true);
  down.SetEventObject(w->NewParamBox);
  w->NewParamBox->GetEventHandler()->ProcessEvent(down);
  pump();
  EXPECT_TRUE(w->PanelMAC->IsShown());
  EXPECT_FALSE(w->txtMAC->IsEnabled());
  click(w->chkMAC, true);
  EXPECT_TRUE(w->txtMAC->IsEnabled());
  EXPECT_TRUE(w->chkIncMAC->IsEnabled());
  // the MAC field keeps its mask
  w->txtMAC->SetValue("a1b2c3d4");
  // The mask turns letters into capitals, puts a dash after each pair and stops at six digits, so
  // the d4 at the end is lost.
  EXPECT_EQ(U(w->txtMAC->GetValue()), "A1-B2-C3");
  EXPECT_EQ(w->core().f.txtMAC, "A1-B2-C3");
  w->NewParamBox->GetEventHandler()->ProcessEvent(down);
  pump();
  EXPECT_FALSE(w->PanelMAC->IsShown());
  EXPECT_FALSE(w->chkMAC->GetValue());
}

TEST_F(WindowTest, FoundModulesListLoadsTheChosenModule) {
  jib::TMainForm& core = w->core();
  // a search on the loopback broadcast, to a port nobody listens on
  core.SetLocalIP("127.255.255.255");
  core.f.txtLocalPort = "9";
  core.btnReadClick();
  w->Sync();
  pump(100);  // the timer sends the request
  // pump waits in real time, so the exact number of requests is not fixed, just that one has gone
  // out.
  ASSERT_GE(core.f.ProgressBar1, 1);
  EXPECT_FALSE(w->btnRead->IsEnabled());
  // The replies go straight into the receive handler, so no module is needed. The last number is
  // the version, shown in the list as 07.
  core.IdUDPServer1UDPRead(jibtest::sample_reply(127, 0, 0, 2, 7), "127.0.0.2", 6876);
  core.IdUDPServer1UDPRead(jibtest::sample_reply(127, 0, 0, 3, 12), "127.0.0.3", 6876);
  // The core was changed from outside the window's own events, so the window has to be brought up
  // to date by hand.
  w->Sync();
  pump();
  FoundWindow* fw = w->found_window();
  ASSERT_NE(fw, nullptr);
  EXPECT_TRUE(fw->IsShown());
  EXPECT_EQ(U(fw->GetTitle()), "Найденные устройства");
  EXPECT_EQ(fw->GetPosition(), w->GetPosition() + wxPoint(100, 150));
  EXPECT_EQ(fw->tabDEV->GetNumberRows(), 2);
  EXPECT_EQ(U(fw->tabDEV->GetColLabelValue(1)), " IP");
  EXPECT_EQ(U(fw->tabDEV->GetCellValue(0, 0)), "1");
  EXPECT_EQ(U(fw->tabDEV->GetCellValue(1, 1)), "127.0.0.3");
  EXPECT_EQ(U(fw->tabDEV->GetCellValue(0, 3)), "07");
  EXPECT_EQ(U(fw->LabFinded->GetLabel()), "Обнаружено устройств: 2");
  EXPECT_EQ(U(w->txtLocalIP->GetValue()), "127.0.0.2");  // the first module is shown

  // ChooseRow counts from 1, as SelectedRow does, while the grid cells count from 0: this is the
  // module in grid row 1.
  fw->ChooseRow(2);
  pump();
  EXPECT_EQ(U(w->txtLocalIP->GetValue()), "127.0.0.3");
  EXPECT_EQ(U(w->GetTitle()), "Jibcraft ver 1.13  Xelbox:  v.12      MAC Adress: 02-4E-B7-00-00-01");
  // the window grows so that the title bar shows the version and the address whole
  EXPECT_GE(w->GetSize().x, w->GetTextExtent(w->GetTitle()).x + 100);
  EXPECT_EQ(core.found.SelectedRow, 2);

  // a cell edit is never kept
  fw->tabDEV->SetCellValue(1, 1, "x");
  EXPECT_EQ(U(fw->tabDEV->GetCellValue(1, 1)), "127.0.0.3");

  wxCommandEvent close(wxEVT_BUTTON, fw->ButOK->GetId());
  close.SetEventObject(fw->ButOK);
  fw->ButOK->GetEventHandler()->ProcessEvent(close);
  pump();
  EXPECT_FALSE(fw->IsShown());
  core.btnReadClick();  // ends the search's listening; the list starts again
  w->Sync();
  EXPECT_EQ(fw->tabDEV->GetNumberRows(), 0);
}

TEST_F(WindowTest, AboutBox) {
  AboutBox box(w);
  // Show returns at once, so the test can go on while the box is open.
  box.Show();
  pump();
  EXPECT_EQ(U(box.GetTitle()), "О программе");
  EXPECT_FALSE(U(box.Platform->GetLabel()).empty());
  box.Hide();
}

// The toolkit must be running before the first test creates a window, hence a main of its own.
// Google Test goes first and takes its own options out of argv before the toolkit sees them.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // wxEntryStart works with the application object set here, and wxEntryCleanup deletes it.
  wxApp::SetInstance(new wxApp());
  g_display = wxEntryStart(argc, argv);
  if (g_display) wxTheApp->CallOnInit();
  const int rc = RUN_ALL_TESTS();
  if (g_display) wxEntryCleanup();
  return rc;
}
