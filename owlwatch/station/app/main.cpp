// Owlwatch, the station.
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <csignal>
#include <exception>
#include <fstream>

#include "mlog.h"
#include "station_app.h"
#include "str_utils.h"
#include "ui_dialogs.h"

namespace {
volatile std::sig_atomic_t g_terminate = 0;
void OnTerminate(int) { g_terminate = 1; }
}  // namespace

class OwlwatchApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("3U-OVERWARDEN");
    SetAppDisplayName("3U-OVERWARDEN");
    wxInitAllImageHandlers();
    second_ = !run_.Start();
    if (!second_) {
      // SIGTERM and SIGINT (a shutdown, Ctrl+C in the terminal) end the station the
      // orderly way: the exit's journal line, the decoder told to end, threads waited for.
      struct sigaction sa {};
      sa.sa_handler = &OnTerminate;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGTERM, &sa, nullptr);
      sigaction(SIGINT, &sa, nullptr);
      signal_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (!g_terminate || closing_) return;
        closing_ = true;
        // Not from inside the timer: the exit opens the wait window.
        CallAfter([this] {
          if (TFmain* f = run_.frame()) f->Close(true);
        });
      });
      signal_timer_.Start(250);
    }
    return true;
  }
  int OnRun() override {
    if (second_) return 0;
    return wxApp::OnRun();
  }
  int OnExit() override {
    signal_timer_.Stop();
    run_.Stop();
    return wxApp::OnExit();
  }
  // An unexpected error in a handler: the report is shown and can be saved; the station
  // goes on.
  bool OnExceptionInMainLoop() override {
    std::string what = "unknown error";
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    mLog("exception: " + what, true);
    const std::string report = "3U-OVERWARDEN\n" + what + "\n";
    if (wxMessageBox(W(report + "\nСохранить отчет в файл?"), "3U-OVERWARDEN", wxYES_NO | wxICON_ERROR) == wxYES) {
      wxFileDialog dlg(nullptr, W("Сохранить отчет"), W(PROG_DIR), "Owlwatch.log", "*.log",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
      if (dlg.ShowModal() == wxID_OK) std::ofstream(U(dlg.GetPath()).c_str()) << report;
    }
    return true;
  }

 private:
  StationRun run_;
  bool second_ = false;
  bool closing_ = false;
  wxTimer signal_timer_;
};

wxIMPLEMENT_APP(OwlwatchApp);
