// Prints the time of one full repaint of a group map (200 nodes, 400 links of every
// kind, 200 parameter labels, the statistic labels shown), into a bitmap and on screen, and of one label refresh tick
// over 2000 labels, steady and with a tenth of the values changed. Medians of many runs.
#include <wx/wx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../common/bench_util.h"
#include "map_canvas.h"
#include "map_fonts.h"
#include "param_labels.h"

namespace {

using bench::Clock;
using bench::ms;
using bench::median;

struct View : IMapView {
  int TextWidth(const std::string& text, int size, bool bold) override { return MapTextWidth(text, bold ? 0 : 1, size); }
};

struct Host : MapCanvasHost {
  void MapSelectionChanged() override {}
  void NodePlateMenu(int, const wxPoint&) override {}
  void GroupPlateMenu(int, const wxPoint&) override {}
  void MapMenu(bool, const wxPoint&, const wxPoint&) override {}
};

// Group 0 holds 200 nodes on a 20 x 10 grid, each linked to its right and lower
// neighbours with kinds in turn; group 1 holds 1800 more nodes. Every node has one
// board of 10 parameters; the first 200 labels sit on group 0, 2000 in all.
void BuildMap() {
  MapModelReset();
  SHOW_LABELS = true;
  AddArea("Область");
  Group_Add("Группа 1", 16, 16, "");
  Group_Add("Группа 2", 60, 16, "");
  for (int g = 0; g < 2; ++g) {
    MainTreeClick({TreeRefKind::Group, g, 0});
    const int count = g == 0 ? 200 : 1800;
    for (int i = 0; i < count; ++i) {
      T3UDev rec;
      DEV_CLEAR_FULL(rec);
      rec.Name = "Узел " + std::to_string(i + 1);
      rec.DevType = NK_3U;
      rec.Thr.IP = "127.0." + std::to_string(g) + "." + std::to_string(i % 250 + 1);
      rec.Left = 20 + (i % 20) * 60;
      rec.Top = 20 + (i / 20 % 10) * 90;
      rec.StatLabelLeft = rec.Left + 31;
      rec.StatLabelTop = rec.Top;
      const int n = Thread_Add(rec, false);
      TSLOTS& s = DEVS[n].Slots[1];
      s.Present = true;
      s.Name = "PWR";
      s.ParCount = 10;
      for (int p = 1; p <= 10; ++p) {
        s.Params[p].SetTexts("Параметр " + std::to_string(p), "В", "");
        s.Params[p].Value = std::to_string(40 + p) + ",5";
      }
    }
  }
  const auto& ns = GROUPS[0].Nodes;
  int kind = 1;
  for (int i = 0; i < 200; ++i) {
    const int x = i % 20, y = i / 20;
    if (x + 1 < 20) DEV_LINKS.pick(ns[std::size_t(i)], ns[std::size_t(i + 1)], uint8_t(kind++ % 7 + 1));
    if (y + 1 < 10) DEV_LINKS.pick(ns[std::size_t(i)], ns[std::size_t(i + 20)], uint8_t(kind++ % 7 + 1));
    if (x + 1 < 20 && y + 1 < 10 && i % 6 == 0) DEV_LINKS.pick(ns[std::size_t(i)], ns[std::size_t(i + 21)], uint8_t(kind++ % 7 + 1));
  }
  MainTreeClick({TreeRefKind::Group, 0, 0});
  for (int i = 0; i < 2000; ++i) {
    const int node = i < 200 ? ns[std::size_t(i)] : GROUPS[1].Nodes[std::size_t(i - 200)];
    Label_Add(node, 1, i % 10 + 1, i % 2 ? "42" : "", NODE_CTLS[node].Plate.Left + 10, NODE_CTLS[node].Plate.Top + 35);
  }
  RefreshLabels();
  ShowStatLabels(0, "PWR", "Параметр 1");
  Devs_Click();
}

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    std::printf("no display: run under xvfb-run\n");
    return 0;
  }
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();
  View view;
  SetMapView(&view);
  BuildMap();
  int links = 0;
  for (int i : GROUPS[0].Nodes)
    for (int j : GROUPS[0].Nodes)
      if (i < j && DEV_LINKS.get(i, j) != 0) ++links;

  Host host;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "mapdraw", wxDefaultPosition, wxSize(1280, 1024));
  auto* map = new TMapCanvas(frame, false, &host);
  frame->Show();
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  map->Rebuild();

  std::vector<double> paint;
  map->Render();  // pictures and fonts loaded once
  for (int run = 0; run < 30; ++run) {
    const auto t0 = Clock::now();
    wxBitmap b = map->Render();
    paint.push_back(ms(t0, Clock::now()));
  }
  std::vector<double> screen;
  for (int run = 0; run < 30; ++run) {
    const auto t0 = Clock::now();
    map->Refresh(false);
    map->Update();
    screen.push_back(ms(t0, Clock::now()));
  }

  std::vector<double> steady, changing;
  for (int run = 0; run < 50; ++run) {
    const auto t0 = Clock::now();
    RefreshLabels();
    steady.push_back(ms(t0, Clock::now()));
    // A tenth of the labels' values change before the next tick.
    for (int k = 0; k < 200; ++k) {
      const TParamLabel& l = PARAM_LABELS[std::size_t((k * 10 + run) % 2000)];
      DEVS[l.DevID].Slots[l.SlotID].Params[l.ParamID].Value = std::to_string(run * 7 + k) + ",25";
    }
    const auto t1 = Clock::now();
    RefreshLabels();
    changing.push_back(ms(t1, Clock::now()));
  }

  std::printf("group map: %zu nodes, %d links, %d labels shown; label table: %zu labels\n", GROUPS[0].Nodes.size(),
              links, 200, PARAM_LABELS.size());
  std::printf("full repaint into a bitmap (median of %zu): %.2f ms (target < 30 ms)\n", paint.size(), median(paint));
  std::printf("full repaint on screen     (median of %zu): %.2f ms\n", screen.size(), median(screen));
  std::printf("label tick, values steady  (median of %zu): %.3f ms (target < 5 ms)\n", steady.size(), median(steady));
  std::printf("label tick, 200 changed    (median of %zu): %.3f ms (target < 5 ms)\n", changing.size(),
              median(changing));
  std::printf("nproc: %u\n", std::thread::hardware_concurrency());
  frame->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
  SetMapView(nullptr);
  wxEntryCleanup();
  return 0;
}
