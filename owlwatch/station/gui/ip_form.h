// The scan window TIPForm "Поиск KT71-DSL-3U устройств": a range of one /24 network is
// scanned for KV-3U chassis (ip_scan.h), the found addresses are listed, and the
// administrator adds a found chassis to a group of the map through the node dialog (its
// address locked) or deletes a node of that group.
//
// Main thread. The window owns its scanner and the queue that brings the scan's results
// back; closing the window (or destroying it with the program) cancels a running scan,
// whose later results are then dropped, and the window opens again ready to scan. The node dialog is opened by the owner through
// the hook given at construction.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>

#include "ip_scan.h"
#include "wx_main_queue.h"

class TIPForm : public wxDialog {
 public:
  // probe may stand in for the real one (tests).
  TIPForm(wxWindow* parent, std::function<void()> show_node_dialog, TScanSettings settings = {},
          TIpScanner::Probe probe = {});
  ~TIPForm() override;

  void FormShow();
  void btnStartClick();
  void GrBoxSelect();
  void AddBtnClick();
  void DelBtnClick();
  // Ends a running scan without touching the window again (close, exit).
  void CancelScan();
  bool scanning() const { return scanner_->busy(); }

  wxTextCtrl *IPFrom, *IPTo;
  wxButton *btnStart, *AddBtn, *DelBtn;
  wxGauge* ProgressBar;
  wxListBox *BlockList, *GrDevList;
  wxChoice* GrBox;
  wxStatusBar* Status;

 private:
  wxSizer* BuildRangeBox();
  wxSizer* BuildResultBox();
  void SetRunning(int n);
  void SetFound(int n);
  int ChosenGroup() const;

  std::function<void()> show_node_dialog_;
  WxMainQueue queue_;
  std::unique_ptr<TIpScanner> scanner_;
  int running_ = 0, found_ = 0;
};
