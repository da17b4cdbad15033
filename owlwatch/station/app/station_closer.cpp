#include "station_closer.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include "mlog.h"
#include "session_state.h"
#include "wait_form.h"

#ifdef __WXGTK__
#include <dlfcn.h>
// The toolkit's message boxes run their own loop (gtk_dialog_run); an answer ends it.
// The toolkit is in the process through wx; its answer function is looked up there.
constexpr int kGtkResponseCancel = -6;
using GtkDialogResponse = void (*)(void* dialog, int response_id);
#endif

namespace {
volatile std::sig_atomic_t g_close_signal = 0;
std::atomic<bool> g_close_requested{false};
void OnCloseSignal(int) { g_close_signal = 1; }
}  // namespace

StationCloser::StationCloser(FrameFn frame) : frame_(std::move(frame)) {
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (Step()) timer_.Stop();
  });
}

StationCloser::~StationCloser() { Stop(); }

void StationCloser::InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = &OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool StationCloser::Requested() { return g_close_signal != 0 || g_close_requested.load(); }
void StationCloser::RequestClose() { g_close_requested = true; }
void StationCloser::ForgetRequest() {
  g_close_signal = 0;
  g_close_requested = false;
}

void StationCloser::Start() {
  if (!registered_) {
    Register();
    registered_ = true;
  }
  if (!timer_.IsRunning()) timer_.Start(200);
}

void StationCloser::Stop() {
  timer_.Stop();
  if (registered_) {
    Unregister();
    registered_ = false;
  }
  modal_.clear();
}

int StationCloser::Enter(wxDialog* dialog) {
  modal_.push_back(dialog);
  return wxID_NONE;  // the dialog is shown
}

void StationCloser::Exit(wxDialog* dialog) {
  const auto it = std::find(modal_.rbegin(), modal_.rend(), dialog);
  if (it != modal_.rend()) modal_.erase(std::next(it).base());
}

void StationCloser::EndModal(wxDialog* dialog) {
  if (dialog->IsModal()) {
    dialog->EndModal(wxID_CANCEL);
    return;
  }
#ifdef __WXGTK__
  static const auto respond = reinterpret_cast<GtkDialogResponse>(::dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
  if (respond && wxDynamicCast(dialog, wxMessageDialog) && dialog->GetHandle())
    respond(dialog->GetHandle(), kGtkResponseCancel);
#endif
}

bool StationCloser::Step() {
  if (!Requested()) return false;
  if (!modal_.empty()) {
    // Innermost first; the next one on a later step, once this loop has returned. The
    // exit wait is never cut short: it ends by itself once the threads are gone. A
    // question inside the exit (a journal that cannot be written) is answered as the
    // others are, so the exit goes on.
    wxDialog* inner = modal_.back();
    if (!dynamic_cast<TFormWait*>(inner)) {
      mLog("Закрытие: модальное окно закрыто", true);
      EndModal(inner);
    }
    return false;
  }
  wxFrame* frame = frame_ ? frame_() : nullptr;
  // Watched until the main window is gone: its exit may still ask something.
  if (close_asked_) return frame == nullptr;
  // The station's own exit is running: it ends by itself.
  if (CLOSING) return frame == nullptr;
  close_asked_ = true;
  if (frame) {
    frame->CallAfter([frame] { frame->Close(true); });
    return false;
  }
  if (wxTheApp) {
    CloseStationWindows(nullptr);
    wxTheApp->ExitMainLoop();
  }
  return true;
}

void StationCloser::CloseStationWindows(wxWindow* keep) {
  std::vector<wxWindow*> others;
  for (wxWindow* w : wxTopLevelWindows) {
    if (w == keep || w->IsBeingDeleted()) continue;
    bool child_of_keep = false;  // goes with keep itself
    for (wxWindow* p = w->GetParent(); p && keep && !child_of_keep; p = p->GetParent()) child_of_keep = p == keep;
    if (!child_of_keep) others.push_back(w);
  }
  for (wxWindow* w : others) {
    if (auto* d = wxDynamicCast(w, wxDialog); d && d->IsModal()) d->EndModal(wxID_CANCEL);
    w->Destroy();
  }
}
