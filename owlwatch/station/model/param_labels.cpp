/*
 * Keeps label texts, sizes, threshold marks and positions in step with the node records. Parameter
 * labels live in PARAM_LABELS and statistic labels in NODE_CTLS; both are sized by SetText.
 * RefreshLabels leaves hidden labels with width 0, which MeasureShownLabels picks up once they are
 * visible. The form model runs Show, BoardClick and then Apply, while a drag passes the record
 * from LabelDragStart to LabelDragTo. STAT_SEL carries the selection from ShowStatLabels to
 * RefreshStatLabels.
 */
#include "param_labels.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "map_geometry.h"
#include "station_settings.h"

TStatSel STAT_SEL;

namespace {

int LabelFontSize() { return int(FONTS[1].Size); }

// Text, width and height of a label control in the label font; lines split at CR.
void SetText(TMapCtl& c, const std::string& text) {
  // An equal text is not enough to stop here: a label refreshed while hidden has the right text
  // but width 0 and still needs measuring.
  if (text == c.Text && (c.Width > 0 || text.empty())) return;
  c.Text = text;
  int w = 0, lines = 0;
  std::size_t from = 0;
  // The "<=" lets a trailing CR count as one more empty line: "a\r" has two lines.
  while (from <= text.size()) {
    const std::size_t cr = text.find('\r', from);
    const std::string line = text.substr(from, cr == std::string::npos ? std::string::npos : cr - from);
    if (!line.empty()) w = std::max(w, MapView().TextWidth(line, LabelFontSize(), false));
    ++lines;
    if (cr == std::string::npos) break;
    from = cr + 1;
  }
  c.Width = text.empty() ? 0 : w;
  // Each line takes the font size plus 5, so three lines at size 8 are 39 high.
  c.Height = (LabelFontSize() + 5) * lines;
}

// Null when an id is out of range or the slot has no such parameter; the callers here treat that
// as an empty value.
const TSLOT_PARAMS* ParamOf(const TParamLabel& l) {
  if (l.DevID < 1 || l.DevID > DEV_MAX || l.SlotID < 1 || l.SlotID > SLOT_MAX || l.ParamID < 1 || l.ParamID > PAR_MAX)
    return nullptr;
  return DEVS[l.DevID].Slots[l.SlotID].Params.find(l.ParamID);
}

// DEV_GROUP is compared as well, so GroupNodesByNumber takes a node only where it and the group's
// Nodes list agree.
bool InGroup(int node, int group) { return node >= 1 && node <= DEV_MAX && DEVS[node].Used && DEV_GROUP[std::size_t(node)] == group; }

std::vector<int> GroupNodesByNumber(int group) {
  std::vector<int> ns;
  if (group < 0 || group >= int(GROUPS.size())) return ns;
  for (int n : GROUPS[std::size_t(group)].Nodes)
    if (InGroup(n, group)) ns.push_back(n);
  // Fixes the order in which boards and parameters appear in the lists, whatever the order in
  // Nodes.
  std::sort(ns.begin(), ns.end());
  return ns;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Parameter labels
// ---------------------------------------------------------------------------------

bool ReadDecimal(const std::string& text, double& out) {
  std::size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  std::string t = text.substr(b, e - b + 1);
  // With both separators present, as in "1,234.5", the meaning is ambiguous, so the text is
  // refused.
  if (t.find(',') != std::string::npos && t.find('.') != std::string::npos) return false;
  std::replace(t.begin(), t.end(), ',', '.');
  // from_chars does not accept a leading plus.
  if (t.front() == '+') t.erase(t.begin());
  // Only digits, one separator, a sign and an exponent: no "inf", "nan" or hex.
  for (char ch : t)
    if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == 'e' || ch == 'E' || ch == '+')) return false;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  const auto r = std::from_chars(first, last, out, std::chars_format::general);
  // The whole text must be used up: "1.2.3" stops at the second point and is refused. A value
  // outside the range of double fails too.
  return r.ec == std::errc() && r.ptr == last;
}

bool checkMeasure(const std::string& value, const std::string& border) {
  if (border.empty() || value.empty()) return false;
  double v, t;
  // With border "10", the value "9,5" is past and "10" is not. If either text is not a number, the
  // comparison below applies, so "---" against "10" is past.
  if (ReadDecimal(value, v) && ReadDecimal(border, t)) return v < t;
  return value != border;
}

bool checkMeasure(int index) {
  if (index < 0 || index >= int(PARAM_LABELS.size())) return false;
  const TParamLabel& l = PARAM_LABELS[std::size_t(index)];
  const TSLOT_PARAMS* p = ParamOf(l);
  // A missing parameter gives an empty value, which is not past.
  return checkMeasure(p ? p->Value : std::string(), l.BorderValue);
}

std::string LabelText(const TParamLabel& l) {
  const TSLOT_PARAMS* p = ParamOf(l);
  return p ? p->Name() + " = " + p->Value : std::string(" = ");
}

int RefreshLabels() {
  int changed = 0;
  for (std::size_t i = 0; i < PARAM_LABELS.size(); ++i) {
    TParamLabel& l = PARAM_LABELS[i];
    const TSLOT_PARAMS* p = ParamOf(l);
    const bool past = checkMeasure(p ? p->Value : std::string(), l.BorderValue);
    // The text is built only when the value or the name may have changed its length.
    std::string text = LabelText(l);
    if (text != l.Lbl.Text || past != l.Past) {
      if (l.Lbl.Visible) {
        SetText(l.Lbl, text);
      } else {
        // Measured when its group is shown (MeasureShownLabels): measuring is the costly part.
        l.Lbl.Text = std::move(text);
        // Width 0 together with a text is the sign MeasureShownLabels looks for.
        l.Lbl.Width = 0;
      }
      l.Past = past;
      ++changed;
    }
  }
  return changed;
}

void MeasureShownLabels() {
  for (TParamLabel& l : PARAM_LABELS)
    if (l.Lbl.Visible && l.Lbl.Width == 0 && !l.Lbl.Text.empty()) {
      // Copied first, because the label's own string is cleared before SetText gets the text.
      const std::string text = l.Lbl.Text;
      l.Lbl.Text.clear();
      SetText(l.Lbl, text);
    }
}

void PlaceNewLabel(int index) {
  if (index < 0 || index >= int(PARAM_LABELS.size())) return;
  TParamLabel& l = PARAM_LABELS[std::size_t(index)];
  const TMapCtl& plate = NODE_CTLS[l.DevID].Plate;
  // The place depends on the label's width and height, so it must have been sized before.
  const TPoint p = LabelPlace(index, plate, l.Lbl.Width, l.Lbl.Height);
  l.Lbl.Left = p.x;
  l.Lbl.Top = p.y;
}

void TLabelFormModel::Show(int index, int add_node) {
  // An index outside the table turns the form to adding.
  edit_index = index >= 0 && index < int(PARAM_LABELS.size()) ? index : -1;
  node = edit_index < 0 ? add_node : PARAM_LABELS[std::size_t(edit_index)].DevID;
  measure = edit_index < 0 ? std::string() : PARAM_LABELS[std::size_t(edit_index)].BorderValue;
  boards.clear();
  slots.clear();
  params.clear();
  board = param = -1;
  if (node >= 1 && node <= DEV_MAX && DEVS[node].Used)
    for (int s = 1; s <= SLOT_MAX; ++s) {
      const TSLOTS& sl = DEVS[node].Slots[s];
      if (!sl.Present) continue;
      boards.push_back(sl.Name.str() + "[" + std::to_string(s) + "]");
      slots.push_back(s);
    }
  if (!boards.empty()) {
    board = 0;
    // The first board stays selected if the label's slot is no longer present.
    if (edit_index >= 0)
      for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == PARAM_LABELS[std::size_t(edit_index)].SlotID) {
          board = int(i);
          break;
        }
  }
  BoardClick();
}

void TLabelFormModel::BoardClick() {
  params.clear();
  param = -1;
  if (board < 0 || board >= int(slots.size())) return;
  const TSLOTS& sl = DEVS[node].Slots[slots[std::size_t(board)]];
  const int count = std::clamp(int(sl.ParCount), 0, PAR_MAX);
  for (int i = 1; i <= count; ++i) {
    const TSLOT_PARAMS* p = sl.Params.find(i);
    // A missing record still gets an empty line, because Apply takes line + 1 as the ParamID.
    params.push_back(p ? p->Name() : std::string());
  }
  if (params.empty()) return;
  param = 0;
  if (edit_index >= 0) {
    const TParamLabel& l = PARAM_LABELS[std::size_t(edit_index)];
    // The label's own parameter is preselected just on its own board; on another board the first
    // one stays selected.
    if (l.SlotID == slots[std::size_t(board)] && l.ParamID - 1 >= 0 && l.ParamID - 1 < int(params.size()))
      param = l.ParamID - 1;
  }
}

bool TLabelFormModel::Apply() {
  if (board < 0 || board >= int(slots.size()) || param < 0 || param >= int(params.size())) return false;
  const int slot = slots[std::size_t(board)];
  if (edit_index < 0) {
    const int left = NODE_CTLS[node].Plate.Left, top = NODE_CTLS[node].Plate.Top;
    if (!Label_Add(node, slot, param + 1, measure, left, top)) return false;
    // The new label is taken to be the last entry of the table.
    const int index = int(PARAM_LABELS.size()) - 1;
    PARAM_LABELS[std::size_t(index)].Past = checkMeasure(index);
    PlaceNewLabel(index);
  } else {
    if (edit_index >= int(PARAM_LABELS.size())) return false;
    TParamLabel& l = PARAM_LABELS[std::size_t(edit_index)];
    l.SlotID = slot;
    l.ParamID = param + 1;
    // The centre must be taken before SetText changes the size. With Left 100 and Width 40 it is
    // at 120; a new width of 60 then gives Left 90.
    const int cx = l.Lbl.Left + l.Lbl.Width / 2, cy = l.Lbl.Top + l.Lbl.Height / 2;
    SetText(l.Lbl, LabelText(l));
    l.Lbl.Left = cx - l.Lbl.Width / 2;
    l.Lbl.Top = cy - l.Lbl.Height / 2;
    // Must be set before checkMeasure(edit_index), which reads the threshold from the label.
    l.BorderValue = measure;
    l.Past = checkMeasure(edit_index);
    // After a change the form is back to adding, and Caption and Button follow.
    edit_index = -1;
  }
  MAP_MODIFIED = true;
  return true;
}

TLabelDrag LabelDragStart(int index, bool stat) {
  TLabelDrag d;
  const TMapCtl* lbl = nullptr;
  int node = 0;
  // For a statistic label the index is a node number from 1; otherwise it is a position in
  // PARAM_LABELS from 0.
  if (stat) {
    if (index < 1 || index > DEV_MAX || !DEVS[index].Used) return d;
    node = index;
    lbl = &NODE_CTLS[index].StatLabel;
  } else {
    if (index < 0 || index >= int(PARAM_LABELS.size())) return d;
    node = PARAM_LABELS[std::size_t(index)].DevID;
    lbl = &PARAM_LABELS[std::size_t(index)].Lbl;
  }
  const TMapCtl& plate = NODE_CTLS[node].Plate;
  const int r = LabelRadius(plate, lbl->Width);
  d.active = true;
  d.stat = stat;
  d.index = index;
  // Gives the circle the plate's centre: plate Left 100, Width 40 and r 70 give Left 50, and 50 +
  // 70 is 120, the middle of the plate.
  d.circle.Left = plate.Left - (r - plate.Width / 2);
  d.circle.Top = plate.Top - (r - plate.Height / 2);
  d.circle.Width = d.circle.Height = 2 * r;
  d.circle.Exists = true;
  return d;
}

void LabelDragTo(const TLabelDrag& d, TPoint m) {
  // The indexes are tested again below, since a label or node may have gone since the drag
  // started.
  if (!d.active) return;
  TMapCtl* lbl;
  int node;
  if (d.stat) {
    if (d.index < 1 || d.index > DEV_MAX || !DEVS[d.index].Used) return;
    node = d.index;
    lbl = &NODE_CTLS[node].StatLabel;
  } else {
    if (d.index < 0 || d.index >= int(PARAM_LABELS.size())) return;
    node = PARAM_LABELS[std::size_t(d.index)].DevID;
    lbl = &PARAM_LABELS[std::size_t(d.index)].Lbl;
  }
  const TMapCtl& plate = NODE_CTLS[node].Plate;
  const TPoint c{plate.Left + plate.Width / 2, plate.Top + plate.Height / 2};
  // Computed anew on each move, because a refresh during the drag can change the label's width.
  const int r = LabelRadius(plate, lbl->Width);
  // A parameter label may go 300 pixels past its circle; a statistic label stays on it.
  const TPoint p = d.stat ? calcCoords(c.x, c.y, r, m.x, m.y) : ClampToCircle(c, m, r + 300);
  lbl->Left = p.x - lbl->Width / 2;
  lbl->Top = p.y - lbl->Height / 2;
  // The position of a statistic label is also stored in its node's record.
  if (d.stat) {
    DEVS[node].StatLabelLeft = lbl->Left;
    DEVS[node].StatLabelTop = lbl->Top;
  }
}

// ---------------------------------------------------------------------------------
// Statistic labels
// ---------------------------------------------------------------------------------

std::vector<std::string> StatBoardsToAdd(int group, const std::vector<std::string>& current) {
  std::vector<std::string> add;
  // Looks in the new lines too, so a board present in several slots or nodes is added once.
  auto known = [&](const std::string& s) {
    return std::find(current.begin(), current.end(), s) != current.end() ||
           std::find(add.begin(), add.end(), s) != add.end();
  };
  for (int n : GroupNodesByNumber(group))
    for (int s = 1; s <= SLOT_MAX; ++s) {
      const TSLOTS& sl = DEVS[n].Slots[s];
      if (sl.Present && !known(sl.Name.str())) add.push_back(sl.Name.str());
    }
  return add;
}

std::vector<std::string> StatBoards(int group) {
  std::vector<std::string> r{"---"};
  // Passing r as the current list keeps a board named "---" from appearing twice.
  for (auto& s : StatBoardsToAdd(group, r)) r.push_back(s);
  return r;
}

std::vector<std::string> StatParams(int group, const std::string& board) {
  std::vector<std::string> r{"---"};
  for (int n : GroupNodesByNumber(group))
    for (int s = 1; s <= SLOT_MAX; ++s) {
      const TSLOTS& sl = DEVS[n].Slots[s];
      if (!sl.Present || sl.Name.str() != board) continue;
      const int count = std::clamp(int(sl.ParCount), 0, PAR_MAX);
      for (int i = 1; i <= count; ++i) {
        const TSLOT_PARAMS* p = sl.Params.find(i);
        // The search starts after the "---" entry, so that line does not hide a parameter of the
        // same name.
        if (p && std::find(r.begin() + 1, r.end(), p->Name()) == r.end()) r.push_back(p->Name());
      }
    }
  return r;
}

std::string StatText(int node, const TStatSel& sel) {
  std::string text;
  if (node < 1 || node > DEV_MAX || !DEVS[node].Used) return text;
  for (int s = 1; s <= SLOT_MAX; ++s) {
    const TSLOTS& sl = DEVS[node].Slots[s];
    if (!sl.Present || sl.Name.str() != sel.board) continue;
    const int count = std::clamp(int(sl.ParCount), 0, PAR_MAX);
    for (int i = 1; i <= count; ++i) {
      const TSLOT_PARAMS* p = sl.Params.find(i);
      if (!p || p->Name() != sel.param) continue;
      // CR is where SetText splits lines. A board found in slots 2 and 4 gives one line for each
      // matching slot, told apart by "[2]" and "[4]".
      if (!text.empty()) text += '\r';
      text += sl.Name.str() + "[" + std::to_string(s) + "] " + p->Name() + "=" + p->Value + " " + p->Units();
    }
  }
  return text;
}

void ShowStatLabels(int group, const std::string& board, const std::string& param) {
  STAT_SEL = {board, param};
  for (int n : GroupNodesByNumber(group)) {
    TMapCtl& c = NODE_CTLS[n].StatLabel;
    // Hidden and emptied first, so a node without a match does not keep the text of an earlier
    // selection.
    c.Visible = false;
    SetText(c, "");
    const std::string text = StatText(n, STAT_SEL);
    if (text.empty()) continue;
    SetText(c, text);
    c.Visible = true;
  }
}

int RefreshStatLabels(int group) {
  int changed = 0;
  for (int n : GroupNodesByNumber(group)) {
    TMapCtl& c = NODE_CTLS[n].StatLabel;
    // A node hidden for lack of a match stays hidden until ShowStatLabels runs again. A shown
    // label whose match goes away gets an empty text and width 0 but stays visible, so it fills
    // again if the match returns.
    if (!c.Visible) continue;
    const std::string text = StatText(n, STAT_SEL);
    if (text == c.Text) continue;
    SetText(c, text);
    ++changed;
  }
  return changed;
}
