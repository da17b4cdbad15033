// The station's run in the main window: the alarm side, the engine's threads and
// timers, login, the first start (Main_Init), the 1 s tick's window side and the exit.
#include <wx/app.h>
#include <wx/display.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>

#include "action_log_dialogs.h"
#include "answers.h"
#include "cfg_globals.h"
#include "decoder_bridge.h"
#include "display_state.h"
#include "exit_wait.h"
#include "journal_warning.h"
#include "main_frame.h"

#include <wx/dcclient.h>
#include "map_file.h"
#include "mib_dict.h"
#include "mlog.h"
#include "poll_hooks.h"
#include "poll_threads.h"
#include "reg_list.h"
#include "session.h"
#include "session_state.h"
#include "str_utils.h"
#include "traps.h"
#include "udp_poll.h"
#include "ui_dialogs.h"

namespace {

// Sensor names of a TP node: its own where the map gives them, else the standard ones.
std::array<std::string, 8> StationTpNames(int node) {
  const int i = TPDatFind(node);
  if (i >= 0) return TP_DATS[std::size_t(i)].DatName;
  return TP_DEF_NAMES;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------

void TFmain::BuildAlarmSide() {
  if (CFG_LOG_FOLDER.empty()) CFG_LOG_FOLDER = PROG_DIR;
  host_ = std::make_unique<MapStationHost>();
  host_->on_select = [this](int n) {
    // Node numbers start at 1, and the range is tested before DEVS is indexed. A number out of
    // range or a node no longer in use is ignored.
    if (n < 1 || n > DEV_MAX || !DEVS[n].Used) return;
    // The click is run by hand because SelectCurrentInTree only moves the tree's highlight. This
    // call changes the current selection first, and the tree then follows it.
    MainTreeClick({TreeRefKind::Node, n, 0});
    SelectCurrentInTree();
    MainTree->SetFocus();
  };
  host_->on_clear_memo = [this] { ClearMemo(); };
  // The order of construction follows the references: the journals take the host, the desk takes
  // host, journals and player, and the pop-ups, notifications, blink timer and tick take the desk.
  // Moving one above what it uses would dereference an empty pointer.
  journals_ = std::make_unique<journals::Journals>(*host_);
  journals::SetStationJournals(journals_.get());
  journals_->SetRegStatSource(&reg_source_);
  journals_->SetWriteStateHook(MakeJournalWarning(this, *journals_));
  journals_->SetActionFailHook(alarmgui::MakeActionLogPrompt(this, [this] {
    // Asked during the exit (its own line "Закрытие программы"): that exit goes on and
    // ends the program; a second one inside it would never end.
    if (exit_begun_) return;
    // CLOSING is raised at once, so no login form opens before the queued QuitNow runs. The quit
    // itself waits until the journal call that reported the failure has returned.
    CLOSING = true;
    CallAfter([this] { QuitNow(); });
  }));
  player_ = std::make_unique<plat::AlsaSoundPlayer>();
  desk_ = std::make_unique<journals::AlarmDesk>(*host_, *journals_, player_.get());
  popups_ = std::make_unique<alarmgui::WxAlertPopups>(this, *desk_);
  desk_->SetPopups(popups_.get());
  notify_ = std::make_unique<StationNotifyImpl>(*desk_, *journals_);
  notify_->on_warning = [this](const std::string& text) {
    // Never inside the handler that reported it: shown once that has returned.
    CallAfter([this, text] {
      // CLOSING is read when the box is due, not when the warning was queued, so a warning
      // reported just before an exit is dropped.
      if (!CLOSING) Ui().Message(this, text, "Внимание", BoxIcon::Warning);  // not over the exit wait
    });
  };
  SetStationNotify(notify_.get());
  journal_adapter_ = std::make_unique<JournalsAdapter>(*journals_);
  SetJournal(journal_adapter_.get());
  AlertTimer = std::make_unique<alarmgui::AlertTimer>(*desk_, [this](const std::vector<int>& nodes) {
    for (int n : nodes)
      if (NODE_CTLS[n].Plate.Visible) {
        // One refresh repaints the whole group map, so the first visible plate among the blinking
        // nodes is enough and the loop ends there.
        ScrollBox->Refresh(false);
        break;
      }
  });
  tick_ = std::make_unique<StationTick>(*this, *desk_);
  node_commands_ = std::make_unique<NodeCommands>(*this, *journals_, *desk_);
}

void TFmain::StartEngine(plat::MainQueue& queue) {
  // The pointer also serves as the "engine started" flag. Main_Init, the watchdog and both exits
  // test it before touching the decoder, so this method must run before the first login for the
  // decoder and trap receiver to start.
  queue_ = &queue;
  SetPollQueue(&queue);
  DECODER_SET_QUEUE(&queue);
  TPollHooks& h = PollHooks();
  h.SetCmd = &PAK_SET_CMD;
  h.GetInf = &PAK_GET_INF;
  h.GetInfHttp = &PAK_GET_INF_HTTP;
  h.RegAllDkOff = &REG_ALLDK_OFF;
  UDP_INSTALL_HOOKS();
  MIB_VARS_GETD_CLR_REGS = &REGS_CLEAR_READ;
  TP_SENSOR_NAMES = &StationTpNames;
  SetPollControl(&engine_poll_);
}

void TFmain::CreateForms() {
  // Each form is built only if it does not exist yet, so a repeated call keeps the existing forms
  // and their handlers.
  if (!LoginForm) {
    LoginForm = new TLoginForm(this);
    LoginForm->on_success = [this](const TLoginOutcome& r) {
      // On the first login the whole start runs before the main window is shown, with progress
      // written on the login form. Later logins skip this and only reapply the user's rights.
      if (r.first) {
        LoginForm->Login_msg("main_init...");
        Main_Init();
        LoginForm->Login_msg("main show...");
        Show();
        Raise();
        // The splitters get their final size only once the shown window is laid out, so the sash
        // positions are applied after the pending events.
        CallAfter([this] { ApplyPanelSizes(); });
      }
      ShowAdmin();
    };
    // Before any login: nothing was started; the program ends.
    LoginForm->on_quit = [this] { CallAfter([this] { QuitNow(); }); };
  }
  if (!FAbout) FAbout = new TFAbout(this);
  if (!FormWait) FormWait = new TFormWait(this);
  // The node dialog is made when it is first opened: most sessions never open it.
}

// ---------------------------------------------------------------------------------
// Login
// ---------------------------------------------------------------------------------

void TFmain::LoginFormCreate() {
  CreateForms();
  IS_ADMIN = false;
  LOGGED_IN = false;
  CUR_USER = "---";
  Journal().WriteAction(ACTION_START);
  refresh_timer_.Start(1000);
  ApplyWinParam();
}

void TFmain::ShowLoginSoon() {
  // The caller may ask again while a login is open or queued. Both flags are tested so that only
  // one form is ever pending.
  if (!LoginForm || login_showing_ || login_queued_) return;
  login_queued_ = true;
  CallAfter([this] {
    login_queued_ = false;
    // Somebody may have logged in between the queueing and this call, so the state is tested
    // again.
    if (!LOGGED_IN) ShowLogin();
  });
}

void TFmain::ShowLogin() {
  if (!LoginForm || login_showing_ || CLOSING) return;
  login_showing_ = true;
  // The guard clears login_showing_ on every way out of the method, an exception included. A flag
  // left set would block all later logins.
  struct Done {
    bool& f;
    ~Done() { f = false; }
  } done{login_showing_};
  LoginForm->FormShow();
  Ui().ShowModal(*LoginForm);
  // A close asked for during the login is taken and reset in one step, then queued so that it runs
  // after this method has returned. A value of 2 becomes Close(true), which cannot be vetoed, and
  // 1 becomes Close(false).
  if (const int close = std::exchange(close_after_login_, 0)) CallAfter([this, close] { Close(close == 2); });
}

void TFmain::LoginBtnClick() {
  if (!LoginForm) return;
  LoginForm->LoginEdit->Clear();
  LoginForm->Password->Clear();
  LoginForm->LabMSG->SetLabel("");
  ShowLogin();
}

void TFmain::N3Click() {
  if (!FAbout) FAbout = new TFAbout(this);
  FAbout->FormShow();
  Ui().ShowModal(*FAbout);
}

// ---------------------------------------------------------------------------------
// First start
// ---------------------------------------------------------------------------------

void TFmain::Main_Init() {
  auto msg = [this](const std::string& text) {
    if (LoginForm) LoginForm->Login_msg(text);
  };
  UPS_SUBCODE = 1;
  std::srand(unsigned(std::time(nullptr)));
  NO_MONITOR = false;
  SetDebugMode(false);
  SetTitle(W("3U-OVERWARDEN " + VERSION_TEXT));
  mlog_take_pending();
  msg("show admin...");
  ShowAdmin();
  Journal().WriteAction(ACTION_LOGIN);
  if (queue_) {
    msg(DECODER_FILE_EXISTS() ? "kill&&start monitors..." : "find monitors...");
    DECODER_START(*queue_);
  }
  msg("timers start...");
  TimerRecv.Start(50);
  msg("Form Init...");
  // These tables are emptied before the map is loaded further down, because OpenMapFile expects
  // empty tables.
  PARAM_LABELS.clear();
  TP_DATS.clear();
  journals_->RegStatReset();
  ALARM_SOUND = false;
  LOCAL_IP = GetLocalIP();
  AlarmGrid->ReSize_AlarmGrid(FONTS[3].Size);
  {
    wxFont f = MainTree->GetFont();
    // The configured size has a floor of 6 points. GetFont returns a copy, so the change takes
    // effect only through SetFont.
    f.SetPointSize(std::max(6, int(FONTS[3].Size)));
    MainTree->SetFont(f);
  }
  // Areas and groups use -1 for "none", while nodes are numbered from 1 and use 0.
  CUR_AREA = -1;
  CUR_GROUP = -1;
  CUR_DEV = 0;
  CUR_SLOT = 0;
  msg("Init receiving traps");
  if (queue_) TRAPS_Init(*queue_);
  // The period is in milliseconds and at least 1. A setting of 100 gives timers of 100 and 50 ms;
  // a setting of 1 would halve to 0, so the second timer is clamped to 1 as well.
  const int udp_ms = std::max(1, int(CFG_2U_SENDER_TIME));
  UPDSenderTimer.Start(udp_ms);
  UPSUPDSender.Start(std::max(1, udp_ms / 2));
  // The setting is in minutes: 5 gives 5 * 60 * 1000 = 300000 ms, and 0 or less counts as one
  // minute.
  if (CFG_SAVE) SaveTimer.Start(std::max(1, int(CFG_STAT_REFRESH)) * 60 * 1000);
  if (CFG_REG_STAT) RegTimer.Start(std::max(1, int(CFG_REG_REFRESH)) * 60 * 1000);
  TickSoon();
  msg("Load default map...");
  const std::string def = PROG_DIR + "default.ini";
  // With an error code, exists() returns false on a file system error instead of throwing, and the
  // start goes on with an empty map.
  std::error_code ec;
  if (std::filesystem::exists(def, ec))
    OpenMapFile(def);
  else
    BeginEmptyMap();
  GR_CHANGED = true;
  Devs_Click();
  ShowMaps();
}

// ---------------------------------------------------------------------------------
// Exit
// ---------------------------------------------------------------------------------

bool TFmain::FormCloseQuery() {
  if (!MAP_MODIFIED) return true;
  switch (Ui().Ask(this, "Сохранить конфигурацию перед завершением работы программы?", "3U-OVERWARDEN", true)) {
    // A "yes" lets the program close only if the save succeeded and the map is no longer marked
    // modified. A failed or abandoned save keeps it running.
    case Answer::Yes: return SaveMapClick() && !MAP_MODIFIED;
    case Answer::No: return true;
    default: return false;
  }
}

// The 1 s tick and the statistics timers are left running here; Main_Close stops them after the
// wait. Stopping a stopped timer does nothing, so both exits may call this more than once.
void TFmain::StopRunTimers() {
  TimerRecv.Stop();
  if (AlertTimer) AlertTimer->Disable();
  UPDSenderTimer.Stop();
  UPSUPDSender.Stop();
}

void TFmain::FormClose() {
  // Set before the journal line below is written: if that write fails, the failure hook sees the
  // flag and does not queue a second exit.
  exit_begun_ = true;
  CLOSING = true;
  desk_->StopAlarmSound();
  Journal().WriteAction(ACTION_CLOSE);
  StopRunTimers();
  std::string err;
  // A failure to store the geometry is only logged and does not hold up the exit.
  if (!SaveMainWinParam(CurrentWinParam(), &err)) mLog("Main window: " + err, true);
  if (queue_) DECODER_STOP();
  desk_->StopAlarmSound();
  if (LoginForm && LoginForm->IsShown()) {
    // EndModal is valid only for a dialog in its modal loop, so a form shown otherwise is just
    // hidden.
    if (LoginForm->IsModal())
      LoginForm->EndModal(wxID_CANCEL);
    else
      LoginForm->Hide();
  }
  ThreadFree();
  Main_Close();
  closing_done_ = true;
}

void TFmain::ThreadFree() {
  wxBusyCursor busy;
  Hide();
  WAIT_MODE = 0;
  // Nodes leave quietly: the window is hidden, so no map or tree follows each of them.
  exiting_ = true;
  // The batch spans the whole wait, so it must be closed by MapBatch(false) below, also after a
  // timeout.
  MapBatch(true);
  if (!refresh_timer_.IsRunning()) refresh_timer_.Start(1000);
  if (!FormWait) FormWait = new TFormWait(this);
  FormWait->Run();
  // A timeout is logged and nothing more: the caller goes on to Main_Close either way.
  if (FormWait->timed_out) mLog("Выход: потоки опроса не завершились вовремя", true);
  MapBatch(false);
}

void TFmain::QuitNow() {
  // QuitNow is queued by its callers, so a normal exit may have begun before it runs; in that case
  // it does nothing.
  if (closing_done_ || exit_begun_) return;
  exit_begun_ = true;
  CLOSING = true;
  desk_->StopAlarmSound();
  StopRunTimers();
  if (queue_) DECODER_STOP();
  bool nodes = false;
  // The search stops at the first node in use. With no nodes there is nothing to wait for, and the
  // wait window is skipped.
  for (int n = 1; n <= DEV_MAX && !nodes; ++n) nodes = DEVS[n].Used;
  if (nodes) ThreadFree();
  Main_Close();
  // Set before Close(true), because that call handles the close event at once, inside this method.
  closing_done_ = true;
  Close(true);
}

void TFmain::Main_Close() {
  refresh_timer_.Stop();
  house_timer_.Stop();
  StopRunTimers();
  SaveTimer.Stop();
  RegTimer.Stop();
  QTimer111.Stop();
  // Journal lines still held back (a full disk, a folder gone): one last try; what
  // cannot be written is named with its count, never dropped silently.
  if (journals_)
    for (const std::string& text : journals_->LastTry()) {
      mLog(text, true);
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  TRAPS_Destroy();
  FreeConf();
}

// ---------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------

TMainWinParam TFmain::CurrentWinParam() const {
  TMainWinParam p;
  const wxRect r = GetRect();
  p.Left = r.x;
  p.Top = r.y;
  p.Width = r.width;
  p.Height = r.height;
  p.PanelTreeW = SplitterTree->GetSashPosition();
  p.PanelGroupW = SplitMap->GetSashPosition();
  // The alarm panel is stored as a height from the bottom, not as a sash position: a client height
  // of 700 with the sash at 570 gives 130. ApplyPanelSizes turns it back, so the panel keeps its
  // height in a window of another size.
  p.PanelAlarmH = SplitterBot->GetClientSize().y - SplitterBot->GetSashPosition();
  return p;
}

void TFmain::ApplyWinParam() {
  const wxRect screen = wxDisplay(0u).GetClientArea();
  TMainWinParam def;
  def.PanelTreeW = 231;
  def.PanelGroupW = 216;
  def.PanelAlarmH = 130;
  win_param_ = LoadMainWinParam(screen.width, screen.height, def);
  const TMainWinParam& p = win_param_;
  // Only the frame is set here; the sashes wait for ApplyPanelSizes. A stored size of 640 by 480
  // is raised to 800 by 600.
  SetSize(p.Left, p.Top, std::max(int(p.Width), 800), std::max(int(p.Height), 600));
}

void TFmain::ApplyPanelSizes() {
  const TMainWinParam& p = win_param_;
  // Zero or less leaves the sash where it is. For the alarm panel the upper part keeps at least
  // 100 pixels: a client height of 600 and a panel of 550 would put the sash at 50, so it goes to
  // 100.
  if (p.PanelTreeW > 0) SplitterTree->SetSashPosition(std::max(4, int(p.PanelTreeW)));
  if (p.PanelGroupW > 0) SplitMap->SetSashPosition(std::max(4, int(p.PanelGroupW)));
  if (p.PanelAlarmH > 0)
    SplitterBot->SetSashPosition(std::max(100, SplitterBot->GetClientSize().y - int(p.PanelAlarmH)));
}

// ---------------------------------------------------------------------------------
// The tick's window side
// ---------------------------------------------------------------------------------

std::string TFmain::Caption() const { return U(GetTitle()); }
void TFmain::SetCaption(const std::string& caption) { SetTitle(W(caption)); }

void TFmain::EnableSaveTimer() {
  // Starting a running timer would begin its period anew, so repeated calls could keep postponing
  // the save.
  if (!SaveTimer.IsRunning()) SaveTimer.Start(std::max(1, int(CFG_STAT_REFRESH)) * 60 * 1000);
}

// The tree is only marked here and rebuilt in RefreshTree, so many slot changes between two
// refreshes cost one rebuild.
void TFmain::SlotsChanged(int) { tree_dirty_ = true; }

void TFmain::PlatesChanged(const std::vector<int>& nodes) {
  bool visible = false;
  for (int n : nodes) {
    // The desk is told about every node in the list, hidden plates included, while the map is
    // repainted at most once.
    desk_->PlateRepainted(n);
    if (NODE_CTLS[n].Plate.Visible) visible = true;
  }
  if (visible) ScrollBox->Refresh(false);
}

void TFmain::GroupsChecked() { GrScrollBox->Refresh(false); }

void TFmain::NetworkChanged(bool no_lan) {
  LinkPicture->SetBitmap(ToolBitmap(no_lan ? ToolGlyph::LinkOff : ToolGlyph::LinkOn));
  GetStatusBar()->Refresh();
}

void TFmain::StatusText(int panel, const std::string& text) {
  wxStatusBar* bar = GetStatusBar();
  const wxString t = W(text);
  // Unchanged text returns early, which spares the measuring and a repaint.
  if (!bar || bar->GetStatusText(panel) == t) return;
  SetStatusText(t, panel);
  // A fixed field grows to its text (it never shrinks back, so fields do not jump).
  if (panel < 0 || panel >= int(status_widths_.size()) || status_widths_[std::size_t(panel)] < 0) return;
  wxClientDC dc(bar);
  dc.SetFont(bar->GetFont());
  // Text width plus both borders and 12 pixels of slack: 90 pixels with a border of 2 need 106, so
  // a field of 100 is widened to 106.
  int need = dc.GetTextExtent(t).x + 2 * bar->GetBorderX() + 12;
  // The size grip's corner, as high as the bar; a bar not laid out yet has no height, so
  // its best height stands in.
  if (panel == int(status_widths_.size()) - 1) need += std::max(bar->GetSize().y, bar->GetBestSize().y);
  if (need <= status_widths_[std::size_t(panel)]) return;
  status_widths_[std::size_t(panel)] = need;
  bar->SetStatusWidths(int(status_widths_.size()), status_widths_.data());
  // The link picture is placed again because wider fields shift the others.
  PlaceLinkPicture();
}

void TFmain::DecoderWatchdog() {
  if (queue_) DECODER_WATCHDOG(*queue_);
}

void TFmain::RefreshTree() {
  if (exiting_) return;  // hidden for good
  // Slot items follow their slots: a slot gone or renamed since the last sync.
  if (!tree_dirty_)
    slot_items_.each([&](int n, int s, Item& si) {
      // A vanished slot needs a full sync, so the walk can end here. A renamed slot only has its
      // text replaced in place.
      if (!DEVS[n].Used || !DEVS[n].Slots[s].Present) {
        tree_dirty_ = true;
        return false;
      }
      const std::string text = SlotTreeText(n, s);
      // The last text is kept beside the item, so the tree control is touched only on a real
      // change.
      if (text != si.text) {
        MainTree->SetItemText(si.id, W(text));
        si.text = text;
      }
      return true;
    });
  if (tree_dirty_)
    SyncTree();
  else
    RefreshTreeImages();
}

void TFmain::MemoAppend(const std::string& text) {
  if (MemoLog->IsShown()) {
    MemoLog->AppendText(W(text) + "\n");
    if (MemoLog->GetNumberOfLines() > 5000) MemoLog->Clear();
    return;
  }
  // Hidden: the text waits, under the same 5000-line rule (no conversion and no text
  // widget work every second for a memo nobody sees).
  memo_waiting_ += text;
  memo_waiting_ += '\n';
  // Counts the line ends inside the text plus the one just added: "a\nb" adds 2.
  memo_waiting_lines_ += std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
  // The limit covers the memo and the waiting text together. Going over it empties both, including
  // the text just added.
  if (std::size_t(MemoLog->GetNumberOfLines()) + memo_waiting_lines_ > 5000) ClearMemo();
}

void TFmain::ClearMemo() {
  MemoLog->Clear();
  memo_waiting_.clear();
  memo_waiting_lines_ = 0;
}

void TFmain::ShowWaitingMemo() {
  // The waiting text already carries its line ends, so it goes in as one piece.
  if (!memo_waiting_.empty()) MemoLog->AppendText(W(memo_waiting_));
  memo_waiting_.clear();
  memo_waiting_lines_ = 0;
}

void TFmain::EnableAlertTimer() { AlertTimer->Enable(); }

// Without an alarm desk, as before BuildAlarmSide has run, no plate is white.
bool TFmain::PlateWhite(int node) { return desk_ && desk_->PlateWhite(node); }
