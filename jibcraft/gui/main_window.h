// The configurator's main window: shows the fields of TMainForm and forwards every edit,
// click, timer tick and received datagram to it.
#pragma once

#include <wx/wx.h>
#include <wx/tglbtn.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main_form.h"
#include "udp_transport.h"

namespace jibgui {

class FoundWindow;

struct MainWindowOptions {
  std::vector<std::string> args;          // command line without the program name
  std::filesystem::path settings_file;    // the ".INI" file
  std::string bind_ip = "0.0.0.0";        // local address of the UDP socket
  uint16_t default_port = jib::kDefaultUdpPort;
};

// Request timer on a wxTimer.
class WxRequestTimer final : public jib::Timer {
 public:
  explicit WxRequestTimer(wxEvtHandler* owner) : timer_(owner) {}
  void Restart(int interval_ms) override { timer_.Start(interval_ms, wxTIMER_CONTINUOUS); }
  void Stop() override { timer_.Stop(); }
  bool Enabled() const override { return timer_.IsRunning(); }

 private:
  wxTimer timer_;
};

class MainWindow final : public wxFrame, public jib::Ui {
 public:
  // Creates the window and runs the start-up; nullptr when the program must end (the
  // message has been shown).
  static MainWindow* Create(const MainWindowOptions& options);
  ~MainWindow() override;

  // Ui
  void Message(const std::string& text, const std::string& caption, jib::MsgIcon icon) override;
  bool Confirm(const std::string& text, const std::string& caption, jib::MsgIcon icon) override;

  // Tests replace the message boxes by these (no modal box under a test).
  static std::function<void(const std::string&, const std::string&, jib::MsgIcon)> message_hook;
  static std::function<bool(const std::string&, const std::string&, jib::MsgIcon)> confirm_hook;

  jib::TMainForm& core() { return core_; }
  FoundWindow* found_window() { return found_; }
  uint16_t local_port() const { return transport_.LocalPort(); }
  // Shows every field of the core again (after any change made from code).
  void Sync();
  void ShowAbout();

  // Controls, named as the fields they show.
  wxTextCtrl *txtLocalIP = nullptr, *txtPassword = nullptr, *txtLocalPort = nullptr;
  wxPanel* PanelMAC = nullptr;
  wxCheckBox *chkMAC = nullptr, *chkIncMAC = nullptr;
  wxTextCtrl* txtMAC = nullptr;
  wxToggleButton* NewParamBox = nullptr;
  wxPanel* gbxNetwork = nullptr;
  wxTextCtrl *txtNewLocalIP = nullptr, *txtNewLocalPort = nullptr, *txtNewPassword = nullptr, *txtMask = nullptr,
             *txtGate = nullptr, *EditDelay = nullptr;
  wxChoice *cboBaudRate = nullptr, *cboParity = nullptr, *cboStopbits = nullptr;
  wxCheckBox *ChbProtuh = nullptr, *ChbPrior = nullptr, *ChPortAnswer = nullptr;
  wxCheckBox* CheckRemoteIPs = nullptr;
  wxPanel* PanelAccessList = nullptr;
  wxCheckBox* CheckVLANs = nullptr;
  std::array<wxCheckBox*, 8> chkRemoteIP{};
  std::array<wxTextCtrl*, 8> txtRemoteIP{}, txtRemotePort{}, txtVLAN{};
  wxButton *btnRead = nullptr, *btnWrite = nullptr, *btnClose = nullptr, *btnHelp = nullptr;
  wxBitmapButton *ButFind = nullptr, *openBut = nullptr, *SaveBut = nullptr;
  wxGauge* ProgressBar1 = nullptr;

  // Button actions (also used by tests).
  void OnRead();
  void OnWrite();
  void OnFind();
  void OnOpen();
  void OnSave();

 private:
  explicit MainWindow(const MainWindowOptions& options);
  void BuildControls();
  void BindText(wxTextCtrl* ctrl, std::string* field, void (jib::TMainForm::*handler)() = nullptr);
  void BindCheck(wxCheckBox* ctrl, bool* field, std::function<void()> handler);
  void BindChoice(wxChoice* ctrl, int* field);
  void OnTimer(wxTimerEvent&);
  void OnDatagram(const plat::UdpDatagram& d);
  void OnClose(wxCloseEvent& e);
  void OnMacChar(wxKeyEvent& e);
  void OnMacText(wxCommandEvent& e);
  void ShowMessageNow(const std::string& text, const std::string& caption, jib::MsgIcon icon);
  void Relayout();
  // Width the window needs for its whole caption, and growing to it.
  int CaptionWidth() const;
  void FitCaption();
  static constexpr int kCaptionMargin = 160;

  MainWindowOptions options_;
  WxRequestTimer timer_;
  jib::UdpTransport transport_;
  jib::TMainForm core_;
  FoundWindow* found_ = nullptr;
  int async_depth_ = 0;  // inside a timer tick or a datagram: messages wait for the loop
  bool syncing_ = false;
  bool layout_state_[3] = {false, false, false};
};

// "\r\n" and "\r" of the message texts as line breaks of the toolkit.
wxString MessageText(const std::string& text);
wxString W(const std::string& utf8);
std::string U(const wxString& s);

}  // namespace jibgui
