// The board configuration window without a window: it reads the configuration OIDs of
// one board of a KV-3U chassis one at a time through the node's ordinary request cycle
// and shows, for an FW-12 board, the configuration and state of its sixteen E1 streams.
//
// While a read runs (T3UDev::CfgReadActive of the node), the session asks SetNextOID
// for each request path and hands every answered item to GetInfOID; Install puts the
// two into the engine's hooks (ZU_SET_NEXT_OID, ZU_GETINF_OID). The OIDs come from the
// board kind's configuration table (MIB_CFG_PARS), which the station leaves empty, so a
// read in the product ends at once with "Error: Все ОИД уже получены".
//
// Main thread only (the hooks are called from the receive loop on the main thread). One
// model is installed at a time; the view (board_config_window.h) owns it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "node_model.h"

// Controls of one E1 stream of the FW-12 display.
struct TZuStream {
  bool lock = false, mask = false, format = false, cycle = false;
  int tdm_pos = 0;
  bool inter = false;
  int num_bytes = 0;
  bool df = false, reset = false;
  std::string state = "?", last_alarm = "?", as = "?", uas = "?";
};

class BoardConfigModel {
 public:
  ~BoardConfigModel();

  // FormShow for the node and slot: caption, panel, status; a read starts at once for a
  // known board kind. Returns whether the buttons are enabled.
  bool Show(int node, int slot);
  // "Считать": the node reads; every received flag of the kind's table cleared.
  void ButRDClick();
  // "Закрыть": the read ends.
  void ButCloseClick();

  // Set_NextOID: the path of the next OID not yet received; false (and the read ends)
  // when there is none.
  bool SetNextOID(int node, T3UDev& dev, std::string& path);
  // GetInf_OID_ZU: one answered item (OID already short).
  void GetInfOID(int node, int slot, const std::string& oid, const std::string& value);

  // The engine's hooks call this model (nullptr: none; a read then ends at once).
  static void Install(BoardConfigModel* model);

  // mLogZU: one line of the window's memo.
  void Log(const std::string& text, bool important);

  int ZU_NODE = 0, ZU_SLOT = 0, ZU_KIND = 0;
  std::string caption = "Плата ZU";
  bool fw12_visible = false;
  int progress = 0;
  std::string status;
  std::array<TZuStream, 16> rows;
  std::vector<std::string> memo;
  // Anything shown changed (the view repaints).
  std::function<void()> on_change;

 private:
  T3UDev* Node() const;
  void CheckProgress();
  void ShowCfgFW12();
  void Changed() {
    if (on_change) on_change();
  }
};
