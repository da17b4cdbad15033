// The node window's refresh, as the 1 s tick runs it, for a full KV-3U chassis: 22
// boards of every kind, every parameter polled and read, a few values changing at every
// refresh. Prints the median and 99th percentile of one refresh (model + grid fill),
// the same with the active grid painted, and the resident memory before and after
// 10,000 refreshes.
#include <wx/wx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "board_catalogue.h"
#include "mib_dict.h"
#include "node_window.h"
#include "notify.h"
#include "ui_dialogs.h"

#include "../common/bench_util.h"

namespace {

constexpr int kRefreshes = 10000;

void FillChassis(T3UDev& d) {
  static const TBrdKind order[SLOT_MAX] = {
      BRD_NX01, BRD_VQ48, BRD_VQ220, BRD_JL08, BRD_FW12, BRD_UH04, BRD_FW04, BRD_DK01, BRD_TB04, BRD_YM01, BRD_HJ08,
      BRD_HK08, BRD_WG04, BRD_FW108, BRD_ZC220, BRD_DK02, BRD_VQ220D, BRD_VQ220KRT, BRD_VQ48D, BRD_VQ24D, BRD_YM400,
      BRD_YM650};
  d.Used = true;
  d.DevType = NK_3U;
  d.Name = "Шасси";
  d.Thr.IP = "127.0.1.1";
  for (int s = 1; s <= SLOT_MAX; ++s) {
    TSLOTS& slot = d.Slots[s];
    slot.BrdKind = order[s - 1];
    slot.Present = true;
    slot.Variant = 1;
    slot.Name = SLOT_GET_BRDNAME(slot.BrdKind);
    slot.Comment = "Плата " + std::to_string(s);
    MIB_ADD_TO_SLOT(d, 1, s, true);
    if (slot.ParCount == 0) slot.ParCount = 77;  // FW-12 / FW-108 positions
    for (int i = 1; i <= slot.ParCount; ++i) {
      TSLOT_PARAMS& p = slot.Params[i];
      p.Value = std::to_string(1000 + i);
      p.Age = 0;
      p.Mark = uint8_t(i % 7);
    }
  }
  for (int a = 0; a < 10; ++a) d.Alarms.push_back({45000.5, a + 1, "Авария " + std::to_string(a), 1, ""});
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double P99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() * 99 / 100];
}

struct BenchUi : UiDialogs {
  TFDEVpars* w = nullptr;
  int ShowModal(wxDialog& d) override {
    d.Show();
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
    T3UDev& live = DEVS[1];
    std::vector<double> fill, painted;
    const long rss0 = bench::status_kb("VmRSS:");
    for (int n = 0; n < kRefreshes; ++n) {
      // A few values change every second, as on a live chassis.
      for (int s = 1; s <= SLOT_MAX; s += 3) live.Slots[s].Params[1 + n % 5].Value = std::to_string(n);
      const auto t0 = std::chrono::steady_clock::now();
      w->RefreshNode();
      const auto t1 = std::chrono::steady_clock::now();
      fill.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      if (n % 100 == 0) {
        // The active grid painted too (once in a while: painting waits for the X server).
        const auto p0 = std::chrono::steady_clock::now();
        w->RefreshNode();
        w->SlotGrid(w->model().ACTIVE_TAB)->Update();
        const auto p1 = std::chrono::steady_clock::now();
        painted.push_back(std::chrono::duration<double, std::milli>(p1 - p0).count());
        wxTheApp->Yield(true);
      }
      if (n == 99) std::printf("rss after 100 refreshes: %ld kB\n", bench::status_kb("VmRSS:"));
    }
    const long rss1 = bench::status_kb("VmRSS:");
    std::printf("refresh (model + grid fill): median %.3f ms, p99 %.3f ms over %d refreshes\n", Median(fill),
                P99(fill), kRefreshes);
    std::printf("refresh with the active grid painted: median %.3f ms, p99 %.3f ms over %zu\n", Median(painted),
                P99(painted), painted.size());
    std::printf("rss before %ld kB, after %d refreshes %ld kB\n", rss0, kRefreshes, rss1);
    d.Hide();
    return wxID_CANCEL;
  }
};

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp);
  wxEntryStart(argc, argv);
  if (!wxTheApp->CallOnInit()) return 1;
  MIBs_INIT();
  RegisterBoardDecoders();
  FillChassis(DEVS[1]);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
  frame->Show();
  auto* w = new TFDEVpars(frame);
  BenchUi ui;
  ui.w = w;
  SetUi(&ui);
  w->Open(1, 5);  // the FW-12 tab: the largest grid
  SetUi(nullptr);
  frame->Destroy();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
