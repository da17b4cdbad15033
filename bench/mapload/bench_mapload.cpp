// Prints how long a map of 2000 nodes in 200 groups takes to load into the model, to
// save, and to show in the main window until the first group map is drawn. Medians of
// several runs.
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

}  // namespace

int main(int argc, char** argv) {
  const auto dir = std::filesystem::temp_directory_path() / ("owl-mapload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PROG_DIR = dir.string() + "/";
  MIBs_INIT();
  const auto path = dir / "big.ini";
  plat::write_file_atomic(path, bench::MakeMapFile(), 0600);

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

  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    std::printf("window: no display (run under xvfb-run for the window figure)\n");
    std::filesystem::remove_all(dir);
    return 0;
  }
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();
  std::vector<double> window, closing;
  {
    // A station shows its login form before it loads its map, so the toolkit's own start
    // (theme, fonts, the first window's surfaces, the form's kinds of controls) is behind it
    // when the map comes: the station's own form is shown and closed here first.
    auto* login = new TLoginForm(nullptr);
    login->FormShow();
    login->Show();
    for (int i = 0; i < 50; ++i) wxTheApp->Yield(true);
    login->Destroy();
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  }
  for (int run = 0; run < 5; ++run) {
    MapModelReset();
    IS_ADMIN = true;
    const auto t0 = Clock::now();
    auto* f = new TFmain();
    f->Show();
    f->OpenMapFile(path.string());
    // Until the group map has painted the nodes of the selected group.
    while (f->ScrollBox->drawn().empty() && ms(t0, Clock::now()) < 20000) {
      f->ScrollBox->Refresh();
      f->ScrollBox->Update();
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto t1 = Clock::now();
    window.push_back(ms(t0, t1));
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
  // The first run measures every name's width, as a station's first map after the login
  // does; later ones find most of them known.
  std::printf("window until the first group map is drawn, first run: %.1f ms (target < 250 ms): %s\n",
              window.front(), window.front() < 250 ? "met" : "not met");
  std::printf("window until the first group map is drawn (median of %zu): %.1f ms (target < 250 ms): %s\n",
              window.size(), median(window), median(window) < 250 ? "met" : "not met");
  std::printf("close of the window (median of %zu): %.1f ms (target <= 3 s): %s\n", closing.size(),
              median(closing), median(closing) <= 3000 ? "met" : "not met");
  std::printf("nproc: %u\n", std::thread::hardware_concurrency());
  wxEntryCleanup();
  std::filesystem::remove_all(dir);
  return 0;
}
