// The logic of the polled-parameter dialog (TFFilterPoll), without a window: the check
// list of the 23 board kinds (a disabled header line with the model name, then one line
// per dictionary name, checked as it is polled), names that share one OID switched
// together, all on / all off, and OK, which changes the dictionaries' polled flags and
// CFG_POLL_ALL in memory (the settings dialog's OK writes them to the file).
//
// Main thread only; reads and (at OK) writes MIB_PARS.
#pragma once

#include <string>
#include <vector>

struct TPollLine {
  int Kind = 0;        // board kind 1..23
  int Index = 0;       // name number 1..Count in the kind's dictionary; 0 for the header
  std::string Text;
  bool Checked = false;
  bool Enabled = true;  // headers are disabled
};

class FilterPollModel {
 public:
  // FormShow: rebuilds the lines from the dictionaries and takes CFG_POLL_ALL.
  void Show();
  const std::vector<TPollLine>& Lines() const { return lines_; }
  // The 23 model names of the left list.
  static std::vector<std::string> Boards();
  // Line of kind's header; -1 for a kind out of range.
  int HeaderLine(int kind) const;
  // Get_ParamInd: false for a header (or a line out of range).
  bool Get_ParamInd(int line, int& kind, int& index) const;
  // Click on a line: the hint ("---" for a header, "OID[" + OID + "] - " + name for a
  // name), and every other name of the same kind with the same OID takes the line's check.
  std::string Click(int line);
  // The check box of a line toggled: the check, then the click.
  std::string SetCheck(int line, bool checked);
  // "Все вкл." / "Все откл.": every enabled line.
  void CheckAll(bool checked);
  bool PollAll = true;  // ChPollAll_onOpen
  // OK: CFG_POLL_ALL and every name's PollDef from the lines.
  void Ok() const;

 private:
  std::vector<TPollLine> lines_;
};
