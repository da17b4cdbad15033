// How long the station takes to end with 2000 nodes polling: the real station started in
// this process on a program folder of its own (settings, the benchmarks' big map as
// default.ini), the administrator logged in through the login form, every poll thread
// running; then the close, once by SIGTERM and once by "Выход", timed until the main
// window is gone (the exit wait for the poll threads included). Medians of several runs.
// Runs in a private network namespace (the map's addresses are all on 127.0.0.0/8).
#include <wx/wx.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "../common/bench_map_file.h"
#include "../common/bench_util.h"
#include "chassis_sim/simulator.h"
#include "login_form.h"
#include "poll_threads.h"
#include "session_state.h"
#include "station_app.h"
#include "station_closer.h"
#include "station_settings.h"
#include "str_utils.h"
#include "ui_dialogs.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms;

void pump_for(int millis) {
  const auto end = Clock::now() + std::chrono::milliseconds(millis);
  while (Clock::now() < end) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Logs the administrator in at the first login form; every message box is answered.
struct AutoLogin : UiDialogs {
  void Message(wxWindow*, const std::string&, const std::string&, BoxIcon) override {}
  Answer Ask(wxWindow*, const std::string&, const std::string&, bool) override { return Answer::No; }
  int ShowModal(wxDialog& d) override {
    auto* form = dynamic_cast<TLoginForm*>(&d);
    if (!form) return UiDialogs::ShowModal(d);
    form->LoginEdit->SetValue("admin");
    form->Password->SetValue("bench");
    wxCommandEvent click(wxEVT_BUTTON, form->OKBtn->GetId());
    click.SetEventObject(form->OKBtn);
    form->OKBtn->GetEventHandler()->ProcessEvent(click);
    return wxID_OK;
  }
};

// One run: start, log in, poll for a while, close; the close's time in ms (-1: the
// station did not start or did not end within a minute).
double RunOnce(bool by_signal, int& nodes) {
  StationCloser::ForgetRequest();
  StationRun run;
  StationCloser closer([&run]() -> wxFrame* { return run.frame(); });
  closer.Start();
  if (!run.Start()) return -1;
  const auto start = Clock::now();
  while (!LOGGED_IN && ms(start, Clock::now()) < 30000) pump_for(20);
  // Every node's thread polling for a few seconds.
  pump_for(4000);
  nodes = PollThreadsAlive();
  TFmain* f = run.frame();
  if (!f) return -1;
  const auto t0 = Clock::now();
  if (by_signal)
    ::raise(SIGTERM);
  else
    f->Close();  // "Выход"
  while (run.frame() && ms(t0, Clock::now()) < 60000) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double took = run.frame() ? -1 : ms(t0, Clock::now());
  pump_for(100);
  closer.Stop();
  run.Stop();
  StationCloser::ForgetRequest();
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  std::string err;
  if (!chassis_sim::enter_private_network(&err)) {
    std::printf("exit: no private network namespace (%s)\n", err.c_str());
    return 0;
  }
  const auto home = std::filesystem::temp_directory_path() / ("owl-exit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("OWLWATCH_HOME", home.c_str(), 1);
  ::setenv("OWLWATCH_SOUND_DEVICE", "null", 1);
  ::setenv("OWLWATCH_RUNTIME_DIR", (home / "run").c_str(), 1);
  PROG_DIR = home.string() + "/";
  CFG_SET_DEFAULTS();
  set_admin_password("bench");
  CFG_TRAP_PORT = 10162;
  if (!ConfSave(&err) || !plat::write_file_atomic(home / "default.ini", bench::MakeMapFile(), 0600)) {
    std::printf("exit: program folder not written: %s\n", err.c_str());
    return 1;
  }

  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    std::printf("exit: no display (run under xvfb-run)\n");
    std::filesystem::remove_all(home);
    return 0;
  }
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();
  AutoLogin ui;
  SetUi(&ui);
  struct sigaction old_term {};
  sigaction(SIGTERM, nullptr, &old_term);
  StationCloser::InstallSignals();

  std::vector<double> by_signal, by_menu;
  int nodes = 0;
  bool failed = false;
  for (int i = 0; i < 3; ++i)
    for (bool sig : {true, false}) {
      const double t = RunOnce(sig, nodes);
      if (t < 0) failed = true;
      else (sig ? by_signal : by_menu).push_back(t);
      std::printf("  run %d %-8s %8.0f ms (%d poll threads)\n", i + 1, sig ? "SIGTERM" : "\"Выход\"", t, nodes);
      std::fflush(stdout);
    }
  sigaction(SIGTERM, &old_term, nullptr);
  SetUi(nullptr);
  auto line = [&](const char* what, const std::vector<double>& v) {
    if (v.empty()) {
      std::printf("close after %s: no run ended (target <= 3 s): not met\n", what);
      return;
    }
    const double m = median(v);
    std::printf("close after %s (median of %zu): %.0f ms (target <= 3 s): %s\n", what, v.size(), m,
                m <= 3000 && !failed ? "met" : "not met");
  };
  line("SIGTERM", by_signal);
  line("\"Выход\"", by_menu);
  std::printf("nproc: %u\n", std::thread::hardware_concurrency());
  wxEntryCleanup();
  std::filesystem::remove_all(home);
  return 0;
}
