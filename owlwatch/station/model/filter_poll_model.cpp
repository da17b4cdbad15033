/*
 * Holds an editable copy of the dictionaries' poll flags as a flat list, each board kind's header
 * followed by its names. Show fills it from MIB_PARS, clicks change only the copy, and Ok writes
 * it back, so changes are lost if Show runs again before Ok. A line finds its dictionary entry by
 * Kind and Index, not by its position.
 */
#include "filter_poll_model.h"

#include "cfg_globals.h"
#include "mib_dict.h"

void FilterPollModel::Show() {
  lines_.clear();
  for (int k = 1; k <= BRD_KINDS; ++k) {
    lines_.push_back({k, 0, SLOT_GET_BRDNAME(k), false, false});
    const TSLOT_MIBPar_AR& dict = MIB_PARS[k];
    for (int i = 1; i <= dict.Count; ++i) lines_.push_back({k, i, dict.Names[i].Name, dict.Names[i].PollDef != 0, true});
  }
  PollAll = CFG_POLL_ALL;
}

std::vector<std::string> FilterPollModel::Boards() {
  std::vector<std::string> out;
  for (int k = 1; k <= BRD_KINDS; ++k) out.push_back(SLOT_GET_BRDNAME(k));
  return out;
}

int FilterPollModel::HeaderLine(int kind) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].Kind == kind && lines_[i].Index == 0) return int(i);
  return -1;
}

bool FilterPollModel::Get_ParamInd(int line, int& kind, int& index) const {
  // On failure kind and index keep the values the caller gave them.
  if (line < 0 || std::size_t(line) >= lines_.size() || lines_[std::size_t(line)].Index == 0) return false;
  kind = lines_[std::size_t(line)].Kind;
  index = lines_[std::size_t(line)].Index;
  return true;
}

std::string FilterPollModel::Click(int line) {
  int kind = 0, index = 0;
  if (!Get_ParamInd(line, kind, index)) return "---";
  const TParNames& name = MIB_PARS[kind].Names[index];
  const bool checked = lines_[std::size_t(line)].Checked;
  for (TPollLine& l : lines_)
    if (l.Kind == kind && l.Index > 0 && l.Index != index && MIB_PARS[kind].Names[l.Index].OID == name.OID)
      l.Checked = checked;
  return "OID[" + name.OID + "] - " + name.Name;
}

std::string FilterPollModel::SetCheck(int line, bool checked) {
  if (line >= 0 && std::size_t(line) < lines_.size() && lines_[std::size_t(line)].Enabled)
    lines_[std::size_t(line)].Checked = checked;
  // Click comes after the check is stored, because it reads that check to copy it to the names
  // with the same OID.
  return Click(line);
}

void FilterPollModel::CheckAll(bool checked) {
  for (TPollLine& l : lines_)
    if (l.Enabled) l.Checked = checked;
}

void FilterPollModel::Ok() const {
  CFG_POLL_ALL = PollAll;
  // Skips headers, and lines whose number is beyond the dictionary's present Count.
  for (const TPollLine& l : lines_)
    if (l.Index > 0 && l.Index <= MIB_PARS[l.Kind].Count) MIB_PARS[l.Kind].Names[l.Index].PollDef = l.Checked ? 1 : 0;
}
