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

#include "../common/bench_util.h"
#include "ini/ini_file.h"
#include "main_frame.h"
#include "map_file.h"
#include "mib_dict.h"
#include "str_utils.h"
#include "text/cp1251.h"

namespace {

using bench::Clock;
using bench::ms;
using bench::median;

// 10 areas, 200 groups of 10 nodes of every kind, links, labels and sensor names.
std::string MakeMap() {
  std::string s = "[AreaNodes]\r\n";
  for (int a = 1; a <= 10; ++a) s += "Name[" + std::to_string(a) + "]=Область " + std::to_string(a) + "\r\nSurvey[" + std::to_string(a) + "]=0\r\n";
  s += "[GroupNodes]\r\nSelected=0\r\n";
  for (int g = 1; g <= 200; ++g) {
    const std::string n = std::to_string(g);
    s += "Name[" + n + "]=Группа " + n + "\r\nTop[" + n + "]=" + std::to_string(16 + ((g - 1) % 20 % 8) * 34) +
         "\r\nLeft[" + n + "]=" + std::to_string(16 + ((g - 1) % 20 / 8) * 34) + "\r\nParent[" + n + "]=Область " +
         std::to_string((g - 1) / 20 + 1) + "\r\nBG[" + n + "]=\r\nSurvey[" + n + "]=0\r\n";
  }
  s += "[DevNodes]\r\n";
  const int kinds[] = {1, 0, 2, 3, 4, 5, 6};
  for (int i = 1; i <= 2000; ++i) {
    const std::string n = std::to_string(i);
    const int kind = kinds[i % 7];
    std::string ip = "127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    if (kind == 0 || kind >= 4) ip += "/" + std::to_string(i % 16) + "-A";
    if (kind == 3) ip += "/" + std::to_string(i % 16 + 1) + "-B[5]";
    const int k = (i - 1) % 10;
    s += "IP[" + n + "]=" + ip + "\r\nName[" + n + "]=Узел " + n + "\r\nLogin[" + n + "]=admin\r\nPass[" + n +
         "]=pw\r\nType[" + n + "]=" + std::to_string(kind) + "\r\nAnchor[" + n + "]=0\r\nTop[" + n + "]=" +
         std::to_string(40 + (k / 5) * 90) + "\r\nLeft[" + n + "]=" + std::to_string(40 + (k % 5) * 110) +
         "\r\nStatLabelTop[" + n + "]=40\r\nStatLabelLeft[" + n + "]=71\r\nParent[" + n + "]=Группа " +
         std::to_string((i - 1) / 10 + 1) + "\r\nSurvey[" + n + "]=0\r\nICOPATH[" + n + "]=\r\nICOTRANS[" + n +
         "]=1\r\nMaskALR[" + n + "]=\r\n";
  }
  s += "[Labels]\r\n";
  for (int i = 1; i <= 200; ++i) {
    const std::string n = std::to_string(i);
    s += "DevID[" + n + "]=" + std::to_string(i * 10) + "\r\nSlotID[" + n + "]=1\r\nParamID[" + n + "]=1\r\nTop[" + n +
         "]=10\r\nLeft[" + n + "]=10\r\nBorderValue[" + n + "]=\r\n";
  }
  s += "[TPDat]\r\n[GroupConnect]\r\nConnection[1,2]=1\r\n[DevConnect]\r\n";
  for (int i = 1; i < 2000; i += 2) s += "Connection[" + std::to_string(i) + "," + std::to_string(i + 1) + "]=1\r\n";
  return plat::utf8_to_cp1251(s);
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = std::filesystem::temp_directory_path() / ("owl-mapload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PROG_DIR = dir.string() + "/";
  MIBs_INIT();
  const auto path = dir / "big.ini";
  plat::write_file_atomic(path, MakeMap(), 0600);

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
  std::vector<double> window;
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
    MAP_MODIFIED = false;
    f->Close(true);
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  }
  std::printf("window until the first group map is drawn (median of %zu): %.1f ms (target < 2000 ms)\n",
              window.size(), median(window));
  std::printf("nproc: %u\n", std::thread::hardware_concurrency());
  wxEntryCleanup();
  std::filesystem::remove_all(dir);
  return 0;
}
