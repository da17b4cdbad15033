// Prints how long a map of 2000 nodes in 200 groups takes to load into the model, to
// save, and to show in the main window until the first group map is drawn: the first
// load in a new process (several processes, as a station's first map after its login)
// and later loads in one process. Medians of several runs.
#include <sys/wait.h>
#include <unistd.h>
#include <wx/wx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "../common/bench_map_file.h"
#include "../common/bench_util.h"
#include "ini/ini_file.h"
#include "login_form.h"
#include "main_frame.h"
#include "map_file.h"
#include "mib_dict.h"
#include "str_utils.h"
#include "text/cp1251.h"

namespace {

using bench::Clock;
using bench::ms;
using bench::median;

// A station shows its login form before it loads its map, so the toolkit's own start
// (theme, fonts, the first window's surfaces, the form's kinds of controls) is behind it
// when the map comes: the station's own form is shown and closed here first.
void ShowAndCloseLoginForm() {
  auto* login = new TLoginForm(nullptr);
  login->FormShow();
  login->Show();
  for (int i = 0; i < 50; ++i) wxTheApp->Yield(true);
  login->Destroy();
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

// From the main window's creation until its group map has painted the nodes of the
// selected group; the window is left open.
double TimeUntilDrawn(const std::filesystem::path& path, TFmain*& frame) {
  MapModelReset();
  IS_ADMIN = true;
  const auto t0 = Clock::now();
  auto* f = new TFmain();
  f->Show();
  f->OpenMapFile(path.string());
  while (f->ScrollBox->drawn().empty() && ms(t0, Clock::now()) < 20000) {
    f->ScrollBox->Refresh();
    f->ScrollBox->Update();
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  frame = f;
  return ms(t0, Clock::now());
}

bool StartToolkit(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return false;
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();
  return true;
}

// The first map of a process: a child started before this process touched the toolkit
// or loaded a map shows the login form, then the map, and reports the time; -1 when it
// could not.
double FirstLoadInNewProcess(int argc, char** argv, const std::filesystem::path& path) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    double v = -1;
    if (StartToolkit(argc, argv)) {
      ShowAndCloseLoginForm();
      TFmain* f = nullptr;
      v = TimeUntilDrawn(path, f);
    }
    if (::write(fds[1], &v, sizeof v) != ssize_t(sizeof v)) _exit(1);
    _exit(0);  // the figure is out; the window and its threads go with the process
  }
  ::close(fds[1]);
  double v = -1;
  if (pid < 0 || ::read(fds[0], &v, sizeof v) != ssize_t(sizeof v)) v = -1;
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = std::filesystem::temp_directory_path() / ("owl-mapload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PROG_DIR = dir.string() + "/";
  MIBs_INIT();
  const auto path = dir / "big.ini";
  plat::write_file_atomic(path, bench::MakeMapFile(), 0600);

  std::vector<double> first;
  for (int i = 0; i < 5; ++i)
    if (const double v = FirstLoadInNewProcess(argc, argv, path); v >= 0) first.push_back(v);

  std::vector<double> load, save;
  int nodes = 0;
  for (int run = 0; run < 7; ++run) {
    MapModelReset();
    const auto t0 = Clock::now();
    const TMapLoadResult r = LoadFile(path);
    const auto t1 = Clock::now();
    nodes = r.nodes;
    SavingMap(dir / "saved.ini");
    const auto t2 = Clock::now();
    load.push_back(ms(t0, t1));
    save.push_back(ms(t1, t2));
  }
  std::printf("map: %d nodes in %zu groups, %zu areas\n", nodes, GROUPS.size(), AREAS.size());
  std::printf("model load (median of %zu): %.1f ms (target < 100 ms)\n", load.size(), median(load));
  std::printf("map save   (median of %zu): %.1f ms\n", save.size(), median(save));

  if (first.empty() || !StartToolkit(argc, argv)) {
    std::printf("window: no display (run under xvfb-run for the window figure)\n");
    std::filesystem::remove_all(dir);
    return 0;
  }
  std::vector<double> window, closing;
  ShowAndCloseLoginForm();
  for (int run = 0; run < 5; ++run) {
    TFmain* f = nullptr;
    window.push_back(TimeUntilDrawn(path, f));
    // The close: from "Выход" until the window is gone (the exit wait included).
    MAP_MODIFIED = false;
    bool gone = false;
    f->Bind(wxEVT_DESTROY, [&gone, f](wxWindowDestroyEvent& e) {
      if (e.GetEventObject() == f) gone = true;
      e.Skip();
    });
    const auto c0 = Clock::now();
    f->Close(true);
    while (!gone && ms(c0, Clock::now()) < 30000) {
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    closing.push_back(ms(c0, Clock::now()));
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  }
  // A new process meets every text, font and control kind for the first time, as a
  // station's first map after the login does; later loads find much of it known.
  std::printf("window until the first group map is drawn, first load in a new process (median of %zu processes): "
              "%.1f ms (target < 250 ms): %s\n",
              first.size(), median(first), median(first) < 250 ? "met" : "not met");
  std::printf("  each: ");
  for (double v : first) std::printf("%.1f ", v);
  std::printf("ms; in this process after the model loads: %.1f ms\n", window.front());
  std::printf("window until the first group map is drawn (median of %zu in one process): %.1f ms (target < 250 ms): %s\n",
              window.size(), median(window), median(window) < 250 ? "met" : "not met");
  std::printf("close of the window (median of %zu): %.1f ms (target <= 3 s): %s\n", closing.size(),
              median(closing), median(closing) <= 3000 ? "met" : "not met");
  std::printf("nproc: %u\n", std::thread::hardware_concurrency());
  wxEntryCleanup();
  std::filesystem::remove_all(dir);
  return 0;
}
