#include "station_app.h"

#include "station_closer.h"

#include <wx/app.h>
#include <cstdio>
#include <wx/tooltip.h>
#include <wx/window.h>

#include "alarm_desk.h"
#include "map_model.h"
#include "mib_dict.h"
#include "mlog.h"
#include "notify.h"
#include "poll_threads.h"
#include "session_state.h"
#include "station_settings.h"
#include "str_utils.h"
#include "traps.h"
#include "ui_dialogs.h"
#include "udp_poll.h"

bool StationInit(std::string* err) {
  PROG_DIR_INIT();
  SessionReset();
  MAP_MODIFIED = false;
  NO_MONITOR = false;
  MIBs_INIT();
  if (!ConfLoad(err)) return false;
  MapModelReset();
  ALARM_SOUND = false;
  LOCAL_IP = GetLocalIP();
  mlog_take_pending();
  TRAPS_SRV_CREATE();
  return true;
}

StationRun::~StationRun() { Stop(); }

bool StationRun::Start() {
  PROG_DIR_INIT();
  queue_ = std::make_unique<WxMainQueue>();
  if (!instance_.Acquire(PROG_DIR, [this] {
        WxMainQueue* q = queue_.get();
        if (q) q->post([this] { RaiseWindow(); });
      })) {
    queue_->shutdown();
    return false;
  }
  probe_ = QueueProbe::FromEnvironment(*queue_);
  wxToolTip::SetAutoPop(10000);
  // Nothing in the station handles idle or update-UI events. By default the toolkit
  // sends both to every window (and an update to every menu item) each time the event
  // queue runs empty, which under full polling is some hundred times a second.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  std::string err;
  if (!StationInit(&err)) {
    // No window opens on settings that could not be read.
    failed_ = true;
    std::fprintf(stderr, "3U-OVERWARDEN: %s\n", err.c_str());
    Ui().Message(nullptr, err, "3U-OVERWARDEN", BoxIcon::Error);
    Stop();
    return false;
  }
  frame_ = new TFmain();
  frame_->StartEngine(*queue_);
  frame_->CreateForms();
  frame_->LoginFormCreate();
  if (wxTheApp) wxTheApp->SetTopWindow(frame_);
  frame_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == frame_) {
      // Nothing that hangs on the main window or the engine outlives it.
      StationCloser::CloseStationWindows(frame_);
      frame_ = nullptr;
    }
    e.Skip();
  });
  return true;
}

void StationRun::RaiseWindow() {
  ++raise_requests_;
  if (!frame_) return;
  if (!LOGGED_IN && frame_->LoginForm) {
    frame_->LoginForm->Raise();
    return;
  }
  if (frame_->IsIconized()) frame_->Iconize(false);
  frame_->Show();
  frame_->Raise();
}

void StationRun::Stop() {
  if (stopped_) return;
  stopped_ = true;
  probe_.reset();
  if (queue_) queue_->shutdown();
  SetPollQueue(nullptr);
  instance_.Release();
}
