/*
 * Keeps the areas, groups, nodes, labels and links of the map in global tables and carries out the
 * changes to them. Areas and groups are referred to by vector index, so removing one shifts the
 * indices stored elsewhere, while a node keeps its number from 1 to DEV_MAX. Adding an object
 * makes it the current selection and, unless Quiet() holds, Devs_Click then recomputes what is
 * visible. Deletion runs in stages: the entry is marked and its Id queued, the poll control is
 * asked to end the nodes, and the timer ticks remove the entry once it is empty.
 */
#include "map_model.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "ini/ini_file.h"
#include "mlog.h"
#include "notify.h"
#include "station_settings.h"
#include "text/cp1251.h"

// ---------------------------------------------------------------------------------
// Templates and clones
// ---------------------------------------------------------------------------------

const TCtlTemplate T_PlateThread{"PlateThread", 16, 16, 30, 30, false, true, 8, false};
const TCtlTemplate T_DevName{"DevName", 16, 47, 60, 13, false, false, 8, true};
const TCtlTemplate T_StatLabel{"StatLabel", 48, 16, 60, 13, false, false, 8, false};
const TCtlTemplate T_DevShape{"DevShape", 14, 14, 34, 34, false, false, 8, false};
const TCtlTemplate T_ParamLabel{"ParamLabel", 80, 16, 60, 13, false, false, 8, false};
const TCtlTemplate T_PlateGroup{"PlateGroup", 16, 16, 30, 30, false, true, 8, false};
const TCtlTemplate T_GroupName{"GroupName", 16, 47, 60, 13, false, false, 8, true};
const TCtlTemplate T_GrShape{"GrShape", 15, 15, 32, 32, false, false, 8, false};

// A position of -1 means "take the template's", so -1 itself cannot be asked for as a coordinate.
// The template's Visible counts for images only; other controls start visible, and callers that
// want otherwise set the flag afterwards.
TMapCtl fCreateClone(const TCtlTemplate& t, int left, int top) {
  TMapCtl c;
  c.Left = left == -1 ? t.Left : left;
  c.Top = top == -1 ? t.Top : top;
  c.Width = t.Width;
  c.Height = t.Height;
  c.Visible = t.IsImage ? t.Visible : true;
  c.Exists = true;
  return c;
}

// Thread_Add stores pointers to these controls in DEVS, so the elements must stay at their
// addresses; Dev_Del resets them in place.
OneBased<TNodeCtls, DEV_MAX> NODE_CTLS;

// ---------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------

std::vector<TAreaRec> AREAS;
std::vector<TStructGr> GROUPS;
std::vector<TParamLabel> PARAM_LABELS;
std::vector<TTPDat> TP_DATS;
// Group index of a node by node number, -1 for none; element 0 is unused. It mirrors
// TStructGr::Nodes, so both sides have to change together. The fill is needed because 0 is a valid
// group index.
std::array<int, DEV_MAX + 1> DEV_GROUP = [] {
  std::array<int, DEV_MAX + 1> a{};
  a.fill(-1);
  return a;
}();
// Square matrix with one row and column per entry of GROUPS; Group_Add and RemoveGroupEntry resize
// both in step.
TGrLinks GR_LINKS;
TDevLinks DEV_LINKS;

// An index out of range reads as "not linked" instead of failing.
bool TGrLinks::get(int g, int h) const {
  if (g < 0 || h < 0 || g >= n_ || h >= n_) return false;
  return cells_[std::size_t(g) * n_ + h] != 0;
}
// Writes both mirrored cells, so get(g, h) and get(h, g) agree.
void TGrLinks::set(int g, int h, bool v) {
  if (g < 0 || h < 0 || g >= n_ || h >= n_) return;
  cells_[std::size_t(g) * n_ + h] = v;
  cells_[std::size_t(h) * n_ + g] = v;
}
// Adds an unlinked last group. The row stride changes from n_ to n_ + 1, so rows are copied one by
// one: going from 2 groups to 3, cell (1,0) moves from index 2 to index 3.
void TGrLinks::grow() {
  std::vector<uint8_t> c(std::size_t(n_ + 1) * (n_ + 1), 0);
  for (int g = 0; g < n_; ++g)
    std::copy_n(cells_.begin() + std::ptrdiff_t(g) * n_, n_, c.begin() + std::ptrdiff_t(g) * (n_ + 1));
  cells_ = std::move(c);
  ++n_;
}
// Copies the cells outside row and column g, which renumbers the later groups down by one just as
// GROUPS.erase does. With 3 groups and g = 1, old cell (2,0) becomes cell (1,0).
void TGrLinks::remove(int g) {
  if (g < 0 || g >= n_) return;
  std::vector<uint8_t> c;
  c.reserve(std::size_t(n_ - 1) * (n_ - 1));
  for (int a = 0; a < n_; ++a) {
    if (a == g) continue;
    for (int b = 0; b < n_; ++b)
      if (b != g) c.push_back(cells_[std::size_t(a) * n_ + b]);
  }
  cells_ = std::move(c);
  --n_;
}

// Rows are allocated on the first non-zero write. rows_ is indexed from 0 (node - 1), count_ by
// the node number itself, hence its extra element.
TDevLinks::TDevLinks() : rows_(std::size_t(DEV_MAX)), count_(DEV_MAX + 1, 0) {}
// The one place that writes cells. count_[n] is the number of non-zero cells in which n is the row
// or the column, a cell (n,n) counting once; clear_node relies on it. The indices must have been
// checked by the caller.
void TDevLinks::put(int a, int b, uint8_t v) {
  std::unique_ptr<uint8_t[]>& row = rows_[std::size_t(a - 1)];
  if (!row) {
    // A missing row already reads as zeros, so clearing a cell in it needs no allocation.
    if (v == 0) return;
    row = std::make_unique<uint8_t[]>(std::size_t(DEV_MAX));  // zeros
  }
  uint8_t& c = row[std::size_t(b - 1)];
  // The counts move only when the cell changes between zero and non-zero; replacing kind 3 by 5
  // leaves them alone.
  if ((c == 0) != (v == 0)) {
    const int d = v == 0 ? -1 : 1;
    count_[std::size_t(a)] += d;
    if (b != a) count_[std::size_t(b)] += d;
  }
  c = v;
}
uint8_t TDevLinks::get(int a, int b) const {
  if (a < 1 || b < 1 || a > DEV_MAX || b > DEV_MAX) ThrowIndex("node", a < 1 || a > DEV_MAX ? a : b, DEV_MAX);
  const std::unique_ptr<uint8_t[]>& row = rows_[std::size_t(a - 1)];
  return row ? row[std::size_t(b - 1)] : 0;
}
// Writes one direction only and throws on a bad node or value; pick() writes the matching pair.
void TDevLinks::set(int a, int b, uint8_t v) {
  if (a < 1 || b < 1 || a > DEV_MAX || b > DEV_MAX) ThrowIndex("node", a < 1 || a > DEV_MAX ? a : b, DEV_MAX);
  if (!IsLinkCellValue(v)) throw std::out_of_range("link cell value");
  put(a, b, v);
}
// Clears row n and column n, so a node that later gets this number does not inherit links. A
// number out of range is ignored here, unlike in get and set.
void TDevLinks::clear_node(int n) {
  if (n < 1 || n > DEV_MAX || count_[std::size_t(n)] == 0) return;  // nothing set: no walk
  for (int i = 1; i <= DEV_MAX; ++i) {
    put(n, i, 0);
    put(i, n, 0);
  }
  // The row is freed only after its cells went through put(); freeing it first would leave the
  // counts of the linked nodes too high.
  rows_[std::size_t(n - 1)].reset();
}
void TDevLinks::clear_all() {
  for (auto& row : rows_) row.reset();
  std::fill(count_.begin(), count_.end(), 0u);
}
// Stores the kind on p's side and ten times the kind on q's: pick(3, 7, 2) puts 2 in (3,7) and 20
// in (7,3). Kind 0 removes the link in both directions.
void TDevLinks::pick(int p, int q, uint8_t kind) {
  // Tested before the first write so that the pair is not left half written: a kind of 10 would
  // pass set() for the first cell and then fail with 100 for the second.
  if (kind > 7) throw std::out_of_range("link kind");
  set(p, q, kind);
  set(q, p, uint8_t(kind * 10));
}

// Valid cells are 0 for no link, 1 to 7 for one end and 10, 20 to 70 for the opposite end.
bool IsLinkCellValue(int v) { return (v >= 0 && v <= 7) || (v >= 10 && v <= 70 && v % 10 == 0); }
// Turns a cell value into that of the opposite cell: 4 gives 40, 40 gives 4 and 0 stays 0. It
// expects a value that IsLinkCellValue accepts.
uint8_t LinkOtherEnd(uint8_t v) { return v < 10 ? uint8_t(v * 10) : uint8_t(v / 10); }

// ---------------------------------------------------------------------------------
// Selection and map state
// ---------------------------------------------------------------------------------

int CUR_AREA = -1;
// Group and area indices use -1 for "none" because 0 is a real index; CUR_DEV and CUR_SLOT use 0,
// as nodes and slots count from 1.
int CUR_GROUP = -1;
int CUR_SLOT = 0;
double MAP_SCALE = 1.0;
// Count the additions, not the present entries: deleting does not lower them, so the suggested
// names move on.
uint16_t AREA_COUNTER = 0, GROUP_COUNTER = 0;
bool MAP_LOADING = false;
bool MAP_MODIFIED = false;
bool GR_CHANGED = false;
bool MAP_DRAGGED = false;
bool PLATE_DBLCLICKED = false;
bool SHOW_LABELS = false;
bool MAP_EDIT = true;

int EDIT_INDEX = 0;
int ADD_DEV_NUM = 0, ADD_DEV_LEFT = 0, ADD_DEV_TOP = 0;
std::string ADD_PRESET_IP;
std::string ADD_ICO_PATH;
std::array<std::string, 8> TP_NAMES;
const std::array<std::string, 8> TP_DEF_NAMES = {
    "Отключение энерговвода", "Переход на аккумуляторы", "Авария выпрямителя", "Критическая авария АТС",
    "Срочная авария АТС",     "Пожар",                   "Охрана объекта",     "Охрана ЛКС"};

std::string NextAreaName() { return "Область " + std::to_string(AREA_COUNTER + 1); }
std::string NextGroupName() { return "ГруппаIP " + std::to_string(GROUP_COUNTER + 1); }

namespace {
// Areas and groups draw their Ids from this one counter. MapModelReset leaves it running, so an Id
// from before a reset is not handed out again at once.
uint32_t g_next_id = 1;
// Set while a map file is read: no view refresh per object (the loader shows the maps
// once at its end).
bool g_batch = false;
int g_find_from = 1;  // in a batch: no node below this number is free
// The queues hold Ids because an index may come to mean another entry while the deletion is
// waiting.
std::deque<uint32_t> g_del_groups;  // group deletions in start order
std::deque<uint32_t> g_del_areas;

bool Quiet() { return g_batch || MAP_LOADING; }
}  // namespace

// ---------------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------------

int IMapView::TextWidth(const std::string& text, int font_size, bool bold) {
  // A rough estimate for when no real view is set: a text of length 10 at size 8 gives 60, or 70
  // in bold.
  return int(plat::utf8_length(text)) * (bold ? font_size - 1 : font_size - 2);
}

void LocalPollControl::CreateThread(int node, int) { threads.at(std::size_t(node)) = true; }
// Mode 0 stops polling, 1 starts it, 2 toggles it and 3 restores PollSaved; another value changes
// nothing.
void LocalPollControl::PollOnOff(int node, int mode) {
  T3UDev& d = DEVS[node];
  bool on = d.Poll;
  switch (mode) {
    case 0: on = false; break;
    case 1: on = true; break;
    case 2: on = !d.Poll; break;
    case 3: on = d.PollSaved; break;
    default: return;
  }
  // The parameters are cleared only on the step from polled to not polled, so stopping a stopped
  // node leaves them as they are.
  if (!on && d.Poll) DEV_CLEAR_PARAMS(d);
  d.Poll = on;
  if (on) {
    // Once one node is polled again, its group no longer counts as stopped.
    const int g = Find_Group_DEV(node);
    if (g >= 0) GROUPS[std::size_t(g)].Survey = false;
  }
}
// Only records the request; Threads_CheckDeletions finds DelReq on its next pass and calls
// DelStart.
void LocalPollControl::NeedDest(int node) {
  T3UDev& d = DEVS[node];
  d.Poll = true;
  d.DelReq = true;
}
// DelStarted keeps Threads_CheckDeletions from starting the same node twice. The node stays Used
// until Dev_Del runs; here its number is just put on the list for TakeEnded.
void LocalPollControl::DelStart(int node) {
  DEVS[node].DelStarted = true;
  threads.at(std::size_t(node)) = false;
  ended_.push_back(node);
}
bool LocalPollControl::HasThread(int node) { return node >= 1 && node <= DEV_MAX && threads[std::size_t(node)]; }
void LocalPollControl::ReplaceThread(int node, int) {
  ++replaced;
  threads.at(std::size_t(node)) = true;
}
// Hands over the list and leaves an empty one, so an ended node is reported once.
std::vector<int> LocalPollControl::TakeEnded() { return std::exchange(ended_, {}); }

namespace {
class LogJournal final : public IJournal {
 public:
  void WriteAction(const std::string& text) override { mLog("Действие: " + text); }
  void WriteLogAct(int node, const std::string& text) override { mLog(node, "Действие: " + text); }
};
LocalPollControl g_local_poll;
LogJournal g_log_journal;
IMapView g_silent_view;
IPollControl* g_poll = &g_local_poll;
IJournal* g_journal = &g_log_journal;
IMapView* g_view = &g_silent_view;
}  // namespace

// A null pointer brings back the built-in default, so PollControl() has an object to refer to. The
// pointer is not owned and must stay valid while it is set; SetJournal and SetMapView work the
// same way.
void SetPollControl(IPollControl* p) { g_poll = p ? p : &g_local_poll; }
IPollControl& PollControl() { return *g_poll; }
void SetJournal(IJournal* j) { g_journal = j ? j : &g_log_journal; }
IJournal& Journal() { return *g_journal; }
void SetMapView(IMapView* v) { g_view = v ? v : &g_silent_view; }
IMapView& MapView() { return *g_view; }

std::function<void()> NoRightsHook;
// Tells the user about a refusal itself, through the hook if one is set and otherwise in the log,
// so callers need only stop on false.
bool CheckAdmin() {
  if (IS_ADMIN) return true;
  if (NoRightsHook) NoRightsHook();
  else mLog(NO_RIGHTS_TEXT);
  return false;
}

// ---------------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------------

TPoint GridPlace(int k, int w, int h) { return TPoint{16 + (k / 8) * (w + 4), 16 + (k % 8) * (h + 4)}; }

// Integer division cuts toward zero: 27 becomes 20 and -7 becomes 0.
void Snap_Coords(int& x, int& y) {
  x = (x / 10) * 10;
  y = (y / 10) * 10;
}

// Puts the label one pixel below the plate and centres it. The label's width must be set first;
// one wider than the plate sticks out on both sides, for example 60 under a plate of 30 starts 15
// to the left.
void SetCoords(const TMapCtl& plate, TMapCtl& label) {
  label.Top = plate.Top + plate.Height + 1;
  label.Left = plate.Left + (plate.Width - label.Width) / 2;
}

// Frames the plate by 2 pixels on each side, so a 30 by 30 plate gets a 34 by 34 shape. It must be
// called again when the plate moves or changes size.
void DEV_SHAPE_SET_COORDS(int node) {
  TNodeCtls& c = NODE_CTLS[node];
  c.Shape.Left = c.Plate.Left - 2;
  c.Shape.Top = c.Plate.Top - 2;
  c.Shape.Width = c.Plate.Width + 4;
  c.Shape.Height = c.Plate.Height + 4;
}

void GROUP_SHAPE_SET_COORDS(int group) {
  TStructGr& g = GROUPS.at(std::size_t(group));
  g.Shape.Left = g.Plate.Left - 1;
  g.Shape.Top = g.Plate.Top - 1;
  g.Shape.Width = g.Plate.Width + 2;
  g.Shape.Height = g.Plate.Height + 2;
}

namespace {
int MapFontSize() { return int(std::lround(FONTS[0].Size * MAP_SCALE)); }

// Without measuring, the width is 0 and the caller has to remember that the label is pending. The
// height comes from the font alone.
void SetLabelText(TMapCtl& label, const std::string& text, int font_size, bool bold, bool measure = true) {
  label.Text = text;
  label.Width = text.empty() || !measure ? 0 : MapView().TextWidth(text, font_size, bold);
  label.Height = font_size + 5;
}

// A group's name centred under its plate; while a map is read the width waits for the
// group's first showing on the area map.
void GroupNameLabelSet(TStructGr& g, bool measure = !g_batch) {
  // An empty name has nothing to measure, so it is not marked pending. Until it is measured, a
  // pending label sits at the plate's centre with width 0.
  g.NameWidthPending = !measure && !g.Name.empty();
  SetLabelText(g.NameLabel, g.Name, MapFontSize(), true, !g.NameWidthPending);
  g.NameLabel.Left = g.Plate.Left + g.Plate.Width / 2 - g.NameLabel.Width / 2;
}

void NodeNameMeasure(TNodeCtls& c) {
  c.NameWidthPending = false;
  const std::string text = c.NameLabel.Text;
  SetLabelText(c.NameLabel, text, MapFontSize(), true);
  SetCoords(c.Plate, c.NameLabel);
}
}  // namespace

// Measures just the pending names on the maps now open: the groups of the current area and the
// nodes of the current group. Names elsewhere wait until they are shown.
void MeasureShownNames() {
  if (CUR_AREA >= 0 && CUR_AREA < int(AREAS.size()))
    for (int g : AREAS[std::size_t(CUR_AREA)].Groups)
      if (GROUPS[std::size_t(g)].NameWidthPending) GroupNameLabelSet(GROUPS[std::size_t(g)], true);
  if (CUR_GROUP >= 0 && CUR_GROUP < int(GROUPS.size()))
    for (int n : GROUPS[std::size_t(CUR_GROUP)].Nodes)
      if (NODE_CTLS[n].NameWidthPending) NodeNameMeasure(NODE_CTLS[n]);
}

// ---------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------

void MapModelReset() {
  AREAS.clear();
  GROUPS.clear();
  PARAM_LABELS.clear();
  TP_DATS.clear();
  DEV_GROUP.fill(-1);
  GR_LINKS.clear();
  DEV_LINKS.clear_all();
  for (auto& c : NODE_CTLS) c = TNodeCtls{};
  for (auto& d : DEVS) DEV_CLEAR_FULL(d);
  CUR_AREA = -1;
  CUR_GROUP = -1;
  CUR_DEV = 0;
  CUR_SLOT = 0;
  MAP_SCALE = 1.0;
  AREA_COUNTER = GROUP_COUNTER = 0;
  MAP_LOADING = false;
  MAP_MODIFIED = false;
  GR_CHANGED = false;
  MAP_DRAGGED = false;
  g_del_groups.clear();
  g_del_areas.clear();
  // SHOW_LABELS, MAP_EDIT and TP_NAMES are not touched by a reset.
  g_batch = false;
  g_find_from = 1;
}

// Switching in either direction restarts the search for free numbers at 1.
void MapBatch(bool on) {
  g_batch = on;
  g_find_from = 1;
}

int Thread_FindNew() {
  // In a batch (a map load) nodes are only added: the search goes on where the last one
  // ended instead of from 1 for every node. Outside a batch a node may have gone
  // anywhere, so it starts from 1.
  const int from = g_batch ? g_find_from : 1;
  for (int n = from; n <= DEV_MAX; ++n)
    if (!DEVS[n].Used) {
      if (g_batch) g_find_from = n;  // the same number again if the caller does not take it
      return n;
    }
  // The second pass starts at 1, so the recursion goes one level deep at most. Only when that pass
  // finds nothing either is 0 returned, meaning that the numbers are used up.
  if (from > 1) {  // one that went meanwhile below where the search stood
    g_find_from = 1;
    return Thread_FindNew();
  }
  return 0;
}

// The new area becomes the selection, with no group, node or slot. The name is not tested for
// duplicates.
int AddArea(const std::string& name) {
  TAreaRec a;
  a.Name = name;
  a.Id = g_next_id++;
  AREAS.push_back(std::move(a));
  ++AREA_COUNTER;
  const int idx = int(AREAS.size()) - 1;
  CUR_AREA = idx;
  CUR_DEV = 0;
  CUR_GROUP = -1;
  CUR_SLOT = 0;
  if (!Quiet()) {
    // The view learns of the new entry before it is asked to select it.
    MapView().StructureChanged();
    MapView().SelectArea(idx);
    Devs_Click();
  }
  return idx;
}

// Note the order: top comes before left. Returns the index of the new group, which also becomes
// current.
int Group_Add(const std::string& name, int top, int left, const std::string& picture) {
  int area = CUR_AREA;
  if (area < 0 || area >= int(AREAS.size())) {
    // Without a valid current area the group goes to the last one, or to a new area if there is
    // none.
    area = AREAS.empty() ? AddArea("Область 1") : int(AREAS.size()) - 1;
  }
  ++GROUP_COUNTER;  // 16-bit: wraps
  const int k = int(GROUPS.size());
  GROUPS.emplace_back();
  // Must go with the emplace_back above, or the matrix and GROUPS differ in size and links of the
  // new group are dropped as out of range.
  GR_LINKS.grow();

  // The group that had the name gets a random suffix; one drawn for an earlier duplicate
  // (or a name some group already has) is drawn again, so that the names stay apart and
  // the map's nodes find their group by name after a save and load.
  static std::mt19937 rng{std::random_device{}()};
  const auto taken = [&](const std::string& candidate) {
    // The new entry has no name yet and lies outside the loop below, so its future name is tested
    // separately.
    if (candidate == name) return true;
    for (int j = 0; j < k; ++j)
      if (GROUPS[std::size_t(j)].Name == candidate) return true;
    return false;
  };
  for (int i = 0; i < k; ++i) {
    TStructGr& o = GROUPS[std::size_t(i)];
    if (o.Name == name) {
      std::string renamed;
      // The empty string forces the first draw. After 1000 random draws from 0 to 99 the number
      // counts up from 100, so the loop ends even when the hundred random suffixes are taken.
      for (int draw = 0; renamed.empty() || taken(renamed); ++draw) {
        const int n = draw < 1000 ? std::uniform_int_distribution<int>(0, 99)(rng) : 100 + (draw - 1000);
        renamed = name + " дубликат имени " + std::to_string(n);
      }
      o.Name = renamed;
      GroupNameLabelSet(o);
    }
  }

  // Taken after emplace_back, since growing GROUPS may move its elements; nothing may be added to
  // GROUPS while g is in use.
  TStructGr& g = GROUPS[std::size_t(k)];
  g.Used = true;
  g.Id = g_next_id++;
  g.Name = name;
  g.Area = area;
  g.IcoTrans = true;
  g.Shape = fCreateClone(T_GrShape, left, top);
  g.Plate = fCreateClone(T_PlateGroup, left, top);
  g.Plate.Visible = true;
  // 31 is the 30 pixels of the plate plus one. GroupNameLabelSet below sets the left edge but not
  // the top.
  g.NameLabel = fCreateClone(T_GroupName, left, top + 31);
  GroupNameLabelSet(g);
  g.BG = picture;
  g.Survey = false;
  g.HasAlarm = false;
  AREAS[std::size_t(area)].Groups.push_back(k);
  CUR_GROUP = k;
  CUR_AREA = area;
  GROUP_SHAPE_SET_COORDS(k);
  if (!Quiet()) {
    MapView().StructureChanged();
    MapView().SelectGroup(k);
    MapView().ShowMapImage(k);
    Devs_Click();
  }
  return k;
}

// Copies settings only: polling and deletion flags, slots and control pointers stay as they are in
// d. A new setting that clones should inherit has to be added here.
void DEV_PARAMS_DEV2DEV(T3UDev& d, const T3UDev& s) {
  d.Thr.IP = s.Thr.IP;
  d.Thr.Port = s.Thr.Port;
  d.Thr.Trakt = s.Thr.Trakt;
  d.Thr.Pair = s.Thr.Pair;
  d.Thr.Slot = s.Thr.Slot;
  d.Name = s.Name;
  d.NotShowName = s.NotShowName;
  d.Top = s.Top;
  d.Left = s.Left;
  d.StatLabelTop = s.StatLabelTop;
  d.StatLabelLeft = s.StatLabelLeft;
  d.Login = s.Login;
  d.Pass = s.Pass;
  d.DevType = s.DevType;
  d.Console = s.Console;
  d.Anchor = s.Anchor;
  d.Img.IcoPath = s.Img.IcoPath;
  d.Img.IcoTrans = s.Img.IcoTrans;
}

int TPDatFind(int node) {
  for (std::size_t i = 0; i < TP_DATS.size(); ++i)
    if (TP_DATS[i].DevID == node) return int(i);
  return -1;
}

// A hidden name is kept as an empty label of width 0, so the node's Name itself is unchanged.
void NodeNameLabelRefresh(int n) {
  T3UDev& d = DEVS[n];
  TNodeCtls& c = NODE_CTLS[n];
  const std::string text = d.NotShowName ? std::string() : d.Name.str();
  // While a map is read the width waits for the node's first showing.
  c.NameWidthPending = g_batch && !text.empty();
  SetLabelText(c.NameLabel, text, MapFontSize(), true, !c.NameWidthPending);
  SetCoords(c.Plate, c.NameLabel);
}

// Returns the new node's number, or -1 when none is free. The node joins the current group;
// without a valid one, a group is created for it.
int Thread_Add(const T3UDev& rec, bool own_sensor_names) {
  const int n = Thread_FindNew();
  if (n == 0) {
    mLog("Нет свободных потоков", true);
    return -1;
  }
  int group = CUR_GROUP;
  if (group < 0 || group >= int(GROUPS.size())) {
    const int k = int(GROUPS.size());
    // Grid cells are filled down columns of eight. With plates of 30, k = 9 gives column 1 and row
    // 1, which is 16 + 34 = 50 for both x and y.
    const TPoint p = GridPlace(k, T_PlateGroup.Width, T_PlateGroup.Height);
    group = Group_Add("Группа IP " + std::to_string(k + 1), p.y, p.x, "");
  }
  // An exception in this block is logged and does not end the call: the node is still marked Used
  // below and its number returned.
  try {
    DEV_LINKS.clear_node(n);
    T3UDev& d = DEVS[n];
    DEV_CLEAR_FULL(d);
    DEV_PARAMS_DEV2DEV(d, rec);
    d.AlertOpen = false;
    d.AlrMasked = false;
    d.Thr.LoggedIn = false;

    TNodeCtls& c = NODE_CTLS[n];
    c = TNodeCtls{};
    c.Plate = fCreateClone(T_PlateThread, d.Left, d.Top);
    c.Plate.Width = c.Plate.Height = 30;
    c.Plate.Hint = MakeIP(d);
    c.StatLabel = fCreateClone(T_StatLabel, d.StatLabelLeft, d.StatLabelTop);
    c.StatLabel.Visible = false;
    c.Shape = fCreateClone(T_DevShape, d.Left, d.Top);
    c.NameLabel = fCreateClone(T_DevName, d.Left, d.Top + 31);
    NodeNameLabelRefresh(n);
    // During a load the controls stay hidden; a later Devs_Click decides which of them show.
    c.Plate.Visible = c.NameLabel.Visible = c.Shape.Visible = !MAP_LOADING;
    d.Plate = &c.Plate;
    d.NameLabel = &c.NameLabel;
    d.StatLabel = &c.StatLabel;
    d.Img.Shape = &c.Shape;

    GROUPS[std::size_t(group)].Nodes.push_back(n);
    DEV_GROUP[std::size_t(n)] = group;
    DEV_SHAPE_SET_COORDS(n);

    // Clone passes false because it copies the sensor names of the source node itself.
    if (d.DevType == NK_TP && own_sensor_names) {
      int i = TPDatFind(n);
      if (i < 0) {
        TP_DATS.push_back(TTPDat{n, {}});
        i = int(TP_DATS.size()) - 1;
      }
      TP_DATS[std::size_t(i)].DatName = TP_NAMES;
    }
    PollControl().CreateThread(n, d.DevType);
  } catch (const std::exception& e) {
    mLog(n, std::string("Thread_Add: ") + e.what(), true);
  }
  // Until this line Thread_FindNew would offer the same number again, so no other node may be
  // added in between.
  DEVS[n].Used = true;
  mLog(n, "Создан");
  CUR_DEV = n;
  CUR_GROUP = group;
  CUR_AREA = GROUPS[std::size_t(group)].Area;
  if (!Quiet()) {
    MapView().StructureChanged();
    Devs_Click();
  }
  return n;
}

// Returns false for a node, slot or parameter out of range. The same parameter may get several
// labels, as duplicates are not looked for.
bool Label_Add(int node, int slot, int param, const std::string& border, int left, int top) {
  if (node < 1 || node > DEV_MAX || slot < 1 || slot > SLOT_MAX || param < 1 || param > PAR_MAX) return false;
  TParamLabel l;
  l.DevID = node;
  l.SlotID = slot;
  l.ParamID = param;
  l.BorderValue = border;
  l.Lbl = fCreateClone(T_ParamLabel, left, top);
  const T3UDev& d = DEVS[node];
  const TSLOT_PARAMS& p = d.Slots[slot].Params[param];
  SetLabelText(l.Lbl, p.Name() + " = " + p.Value, FONTS[1].Size, false);
  l.Lbl.Visible = SHOW_LABELS && CUR_GROUP >= 0 && Find_Group_DEV(node) == CUR_GROUP;
  PARAM_LABELS.push_back(std::move(l));
  return true;
}

void LabelDelete(int index) {
  if (index < 0 || index >= int(PARAM_LABELS.size())) return;
  PARAM_LABELS.erase(PARAM_LABELS.begin() + index);
}

void TPDatDelete(int index) {
  if (index < 0 || index >= int(TP_DATS.size())) return;
  TP_DATS.erase(TP_DATS.begin() + index);
}

// A name that already holds the suffix does not get a second one, so cloning a clone does not pile
// them up.
std::string CloneName(const std::string& name) {
  std::string r = name;
  if (r.find("(копия)") == std::string::npos) r += "(копия)";
  return plat::short_str(r, 50);
}

// Goes through Thread_Add with a cleared record holding just the settings, then starts polling and
// copies the parameter labels and sensor names. Links are not copied.
int Clone(int src) {
  if (src < 1 || src > DEV_MAX || !DEVS[src].Used) return -1;
  const T3UDev& s = DEVS[src];
  const TNodeCtls sc = NODE_CTLS[src];
  T3UDev rec;
  DEV_CLEAR_FULL(rec);
  DEV_PARAMS_DEV2DEV(rec, s);
  rec.Name = CloneName(s.Name.str());
  // The gap follows the map scale: at 1.0, a source at left 100 and 30 wide puts the clone at 140.
  const int step = int(std::lround(10 * MAP_SCALE));
  rec.Left = sc.Plate.Left + sc.Plate.Width + step;
  rec.Top = sc.Plate.Top;
  rec.StatLabelLeft = sc.StatLabel.Left + step + sc.Plate.Width;
  rec.StatLabelTop = sc.StatLabel.Top;
  // The clone goes to the source's group.
  const int saved_group = CUR_GROUP;
  // Thread_Add takes its group from CUR_GROUP. The old selection comes back only on failure; on
  // success the clone's group stays current.
  CUR_GROUP = Find_Group_DEV(src);
  const int n = Thread_Add(rec, false);
  if (n < 0) {
    CUR_GROUP = saved_group;
    return -1;
  }
  PollControl().PollOnOff(n, 1);
  NODE_CTLS[n].StatLabel.Visible = sc.StatLabel.Visible;

  // Label_Add appends to the list being walked. The fixed count keeps the new labels out of the
  // loop, and each source label is copied because the vector may move.
  const std::size_t count = PARAM_LABELS.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TParamLabel l = PARAM_LABELS[i];
    if (l.DevID != src) continue;
    if (!Label_Add(n, l.SlotID, l.ParamID, l.BorderValue, 0, 0)) continue;
    const int R = int(PARAM_LABELS.size()) - 1;
    TMapCtl& lbl = PARAM_LABELS.back().Lbl;
    // Spreads labels round a circle in steps of 36 degrees, so ten fill it. R is the position in
    // the whole list, not among this node's labels. For a label 60 wide at scale 1.0 the radius is
    // 20 + 30 = 50.
    const double angle = 36.0 * R * M_PI / 180.0;
    const int r = int(std::lround(20 * MAP_SCALE)) + lbl.Width / 2;
    lbl.Top = int(std::lround(std::cos(angle) * r)) + sc.Plate.Top + lbl.Height / 2;
    lbl.Left = sc.Plate.Left + int(std::lround(std::sin(angle) * r)) + sc.Plate.Width +
               int(std::lround(25 * MAP_SCALE)) - r + lbl.Width / 2;
    lbl.Visible = SHOW_LABELS;
  }
  if (DEVS[src].DevType == NK_TP) {
    // Again a fixed count while the loop appends. The temporary record copies the names before
    // push_back can move the vector.
    const std::size_t tcount = TP_DATS.size();
    for (std::size_t i = 0; i < tcount; ++i)
      if (TP_DATS[i].DevID == src) TP_DATS.push_back(TTPDat{n, TP_DATS[i].DatName});
  }
  return n;
}

void Dev_Del(int n) {
  if (n < 1 || n > DEV_MAX || !DEVS[n].Used) return;
  // Copied now because DEV_CLEAR_FULL wipes the name that the log line at the end needs.
  const std::string name = DEVS[n].Name.str();
  NODE_CTLS[n] = TNodeCtls{};
  const int g = DEV_GROUP[std::size_t(n)];
  if (g >= 0 && g < int(GROUPS.size())) {
    auto& v = GROUPS[std::size_t(g)].Nodes;
    v.erase(std::remove(v.begin(), v.end(), n), v.end());
  }
  DEV_GROUP[std::size_t(n)] = -1;
  DEV_CLEAR_FULL(DEVS[n]);
  DEV_LINKS.clear_node(n);
  if (CUR_DEV == n) {
    CUR_DEV = 0;
    CUR_SLOT = 0;
  }
  // Walks backwards, as erasing an entry shifts those after it; going forward would skip the next
  // one.
  for (int i = int(PARAM_LABELS.size()) - 1; i >= 0; --i)
    if (PARAM_LABELS[std::size_t(i)].DevID == n) LabelDelete(i);
  for (int i = int(TP_DATS.size()) - 1; i >= 0; --i)
    if (TP_DATS[std::size_t(i)].DevID == n) TPDatDelete(i);
  DEV_BUFS[n].Len = 0;
  mLog("Узел удален [" + std::to_string(n) + "] " + name);
  MapView().StructureChanged();
  if (!Quiet()) Devs_Click();
}

void Thr_Panel_Destroy(int n) {
  // Nothing thrown while logging or removing gets out to the caller.
  try {
    mLog(n, "поток удален");
    Dev_Del(n);
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------
// Group and area deletion
// ---------------------------------------------------------------------------------

bool checkGr(int group) {
  // A group that does not exist counts as empty, so nobody waits for it.
  if (group < 0 || group >= int(GROUPS.size())) return true;
  for (int n : GROUPS[std::size_t(group)].Nodes)
    if (DEVS[n].Used) return false;
  return true;
}

bool checkArea(int area) {
  if (area < 0 || area >= int(AREAS.size())) return true;
  return AREAS[std::size_t(area)].Groups.empty();
}

// Only starts the deletion and may be called repeatedly: the tests on Deleting, DelReq and the
// queue leave finished steps alone, while nodes that joined since the last call are asked to end
// too. The maps stay disabled until DeleteTimerTick has emptied the queue.
void Group_Delete(int group) {
  if (group < 0 || group >= int(GROUPS.size())) return;
  TStructGr& g = GROUPS[std::size_t(group)];
  MapView().SetMapsEnabled(false);
  if (!g.Deleting) {
    g.Deleting = true;
    MapView().StructureChanged();
  }
  for (int n : g.Nodes)
    if (DEVS[n].Used && !DEVS[n].DelReq) PollControl().NeedDest(n);
  if (std::find(g_del_groups.begin(), g_del_groups.end(), g.Id) == g_del_groups.end()) g_del_groups.push_back(g.Id);
}

void Area_Delete(int area) {
  if (area < 0 || area >= int(AREAS.size())) return;
  TAreaRec& a = AREAS[std::size_t(area)];
  if (!a.Deleting) {
    a.Deleting = true;
    MapView().StructureChanged();
  }
  // Works on a copy, so a change to the area's list during the calls cannot disturb the loop.
  const std::vector<int> groups = a.Groups;
  for (int g : groups) Group_Delete(g);
  if (std::find(g_del_areas.begin(), g_del_areas.end(), a.Id) == g_del_areas.end()) g_del_areas.push_back(a.Id);
}

namespace {
// Removes the entry and repairs the stored indices. After group 2 goes, an index 5 in an area's
// list, in DEV_GROUP or in CUR_GROUP becomes 4.
void RemoveGroupEntry(int g) {
  TStructGr& gr = GROUPS[std::size_t(g)];
  if (gr.Area >= 0 && gr.Area < int(AREAS.size())) {
    auto& v = AREAS[std::size_t(gr.Area)].Groups;
    // The group's own index must leave the list before the shift below, which moves only larger
    // ones; left in, it would mean the next group.
    v.erase(std::remove(v.begin(), v.end(), g), v.end());
  }
  for (int n : gr.Nodes) DEV_GROUP[std::size_t(n)] = -1;
  // gr refers into GROUPS and must not be used after this.
  GROUPS.erase(GROUPS.begin() + g);
  GR_LINKS.remove(g);
  for (auto& a : AREAS)
    for (int& x : a.Groups)
      if (x > g) --x;
  for (int n = 1; n <= DEV_MAX; ++n)
    if (DEV_GROUP[std::size_t(n)] > g) --DEV_GROUP[std::size_t(n)];
  if (CUR_GROUP == g) CUR_GROUP = -1;
  else if (CUR_GROUP > g) --CUR_GROUP;
}

// Expects an area without groups, which checkArea tests beforehand. A group still pointing to a
// would end up in the area that moves into its place.
void RemoveAreaEntry(int a) {
  AREAS.erase(AREAS.begin() + a);
  for (auto& g : GROUPS)
    if (g.Area > a) --g.Area;
  if (CUR_AREA == a) CUR_AREA = -1;
  else if (CUR_AREA > a) --CUR_AREA;
}
}  // namespace

// Finishes one group per call, in the order the deletions were started. True means that the timer
// should call again.
bool DeleteTimerTick() {
  try {
    while (!g_del_groups.empty()) {
      const int g = Find_Group_ById(g_del_groups.front());
      // The group is already gone, so its Id is dropped and the next one is tried in the same
      // call.
      if (g < 0) {
        g_del_groups.pop_front();
        continue;
      }
      if (!checkGr(g)) {
        // Nodes remain: ask again, which catches ones added since, and wait for the next tick.
        Group_Delete(g);
        return true;
      }
      RemoveGroupEntry(g);
      MapView().ShowMapImage(CUR_GROUP);  // not the picture of the group that is gone
      g_del_groups.pop_front();
      mLog("Группа удалена");
      MapView().StructureChanged();
      // With more groups waiting the maps stay disabled.
      if (g_del_groups.empty()) MapView().SetMapsEnabled(true);
      if (!Quiet()) Devs_Click();
      return !g_del_groups.empty();
    }
  } catch (const std::exception& e) {
    // The queue is kept, so the next tick tries again.
    mLog(std::string("DeleteTimer: ") + e.what());
    return true;
  }
  MapView().SetMapsEnabled(true);
  return false;
}

bool DelAreaTimerTick() {
  try {
    while (!g_del_areas.empty()) {
      const int a = Find_Area_ById(g_del_areas.front());
      if (a < 0) {
        g_del_areas.pop_front();
        continue;
      }
      // The area waits here until DeleteTimerTick has removed its groups, so both ticks have to
      // run for an area to go.
      if (!checkArea(a)) {
        Area_Delete(a);
        return true;
      }
      RemoveAreaEntry(a);
      g_del_areas.pop_front();
      mLog("Область удалена");
      MapView().StructureChanged();
      if (!Quiet()) Devs_Click();
      return !g_del_areas.empty();
    }
  } catch (const std::exception& e) {
    mLog(std::string("DelAreaTimer: ") + e.what());
    return true;
  }
  return false;
}

bool DeletionPending() { return !g_del_groups.empty() || !g_del_areas.empty(); }

void Threads_CheckDeletions() {
  for (int n = 1; n <= DEV_MAX; ++n) {
    T3UDev& d = DEVS[n];
    if (d.Used && d.DelReq && !d.DelStarted) PollControl().DelStart(n);
  }
}

// The indices hold during the loop because Area_Delete only marks and queues; the timer ticks
// remove the entries later.
void ClearAll() {
  for (int a = 0; a < int(AREAS.size()); ++a) {
    CUR_AREA = a;
    Area_Delete(a);
  }
}

// ---------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------

int Find_Group_DEV(int node) {
  if (node < 1 || node > DEV_MAX) return -1;
  return DEV_GROUP[std::size_t(node)];
}
int Find_Group_ByName(std::string_view name) {
  for (std::size_t i = 0; i < GROUPS.size(); ++i)
    if (GROUPS[i].Name == name) return int(i);
  return -1;
}
// The first match wins, as areas may share a name.
int Find_Area_ByName(std::string_view name) {
  for (std::size_t i = 0; i < AREAS.size(); ++i)
    if (AREAS[i].Name == name) return int(i);
  return -1;
}
int Find_Group_ById(uint32_t id) {
  for (std::size_t i = 0; i < GROUPS.size(); ++i)
    if (GROUPS[i].Id == id) return int(i);
  return -1;
}
int Find_Area_ById(uint32_t id) {
  for (std::size_t i = 0; i < AREAS.size(); ++i)
    if (AREAS[i].Id == id) return int(i);
  return -1;
}
// Compares addresses, not contents. "Not found" is 0 here but -1 in the group version, matching
// how each is numbered.
int Find_Dev_ByPlate(const void* ctl) {
  for (int n = 1; n <= DEV_MAX; ++n)
    if (DEVS[n].Used && &NODE_CTLS[n].Plate == ctl) return n;
  return 0;
}
// A group is also hit through its name label, a node only through its plate. The address must be
// current, since adding or removing groups can move these controls.
int Find_Group_ByPlate(const void* ctl) {
  for (std::size_t i = 0; i < GROUPS.size(); ++i)
    if (GROUPS[i].Used && (&GROUPS[i].Plate == ctl || &GROUPS[i].NameLabel == ctl)) return int(i);
  return -1;
}

// ---------------------------------------------------------------------------------
// Selection and maps
// ---------------------------------------------------------------------------------

void MainTreeClick(const TTreeRef& item) {
  const int old = CUR_GROUP;
  // The selection is cleared first, so an item that no longer exists leaves nothing selected.
  CUR_AREA = -1;
  CUR_GROUP = -1;
  CUR_DEV = 0;
  CUR_SLOT = 0;
  switch (item.kind) {
    case TreeRefKind::Area:
      if (item.index >= 0 && item.index < int(AREAS.size())) CUR_AREA = item.index;
      break;
    case TreeRefKind::Group:
      if (item.index >= 0 && item.index < int(GROUPS.size())) CUR_GROUP = item.index;
      break;
    case TreeRefKind::Node:
      if (item.index >= 1 && item.index <= DEV_MAX && DEVS[item.index].Used) CUR_DEV = item.index;
      break;
    case TreeRefKind::Slot:
      if (item.index >= 1 && item.index <= DEV_MAX && DEVS[item.index].Used) {
        CUR_DEV = item.index;
        // A slot out of range still selects its node.
        if (item.slot >= 1 && item.slot <= SLOT_MAX) CUR_SLOT = item.slot;
      }
      break;
    default:
      break;
  }
  // The upper levels are derived from the lowest one: the node gives its group, and the group its
  // area. A node without a group leaves both at -1.
  if (CUR_DEV != 0) CUR_GROUP = Find_Group_DEV(CUR_DEV);
  if (CUR_GROUP >= 0) CUR_AREA = GROUPS[std::size_t(CUR_GROUP)].Area;
  GR_CHANGED = CUR_GROUP != old;
  // The picture is sent again only when the group changed; moving between nodes of one group keeps
  // it.
  if (GR_CHANGED) MapView().ShowMapImage(CUR_GROUP);
  Devs_Click();
}

// The reverse of MainTreeClick: the deepest level set decides, so a node wins over the group and
// area that are set along with it.
TTreeRef CurrentTreeRef() {
  if (CUR_DEV != 0) {
    if (CUR_SLOT != 0) return {TreeRefKind::Slot, CUR_DEV, CUR_SLOT};
    return {TreeRefKind::Node, CUR_DEV, 0};
  }
  if (CUR_GROUP >= 0) return {TreeRefKind::Group, CUR_GROUP, 0};
  if (CUR_AREA >= 0) return {TreeRefKind::Area, CUR_AREA, 0};
  return {TreeRefKind::Root, 0, 0};
}

namespace {
void DEV_Show_Hide(int n, bool visible) {
  TNodeCtls& c = NODE_CTLS[n];
  // A name added during a load gets its width here, the first time the node is shown.
  if (visible && c.NameWidthPending) NodeNameMeasure(c);
  c.Plate.Visible = c.NameLabel.Visible = c.Shape.Visible = visible;
  // Hiding a node also hides its status label, but showing it does not bring that label back.
  if (!visible) c.StatLabel.Visible = false;
}
}  // namespace

// Recomputes the visibility flags from the current selection and then has the view draw them. It
// does nothing during a batch or load, so it has to be called once that is over.
void Devs_Click() {
  if (Quiet()) return;
  // Area map: the groups of the current area.
  for (auto& g : GROUPS) {
    // With no current area all groups are hidden.
    const bool v = CUR_AREA >= 0 && g.Area == CUR_AREA;
    if (v && g.NameWidthPending) GroupNameLabelSet(g, true);
    g.Plate.Visible = g.NameLabel.Visible = g.Shape.Visible = v;
  }
  // Group map: the nodes of the current group.
  for (int n = 1; n <= DEV_MAX; ++n) {
    if (!DEVS[n].Used) continue;
    DEV_Show_Hide(n, CUR_GROUP >= 0 && DEV_GROUP[std::size_t(n)] == CUR_GROUP);
  }
  for (auto& l : PARAM_LABELS)
    l.Lbl.Visible = SHOW_LABELS && CUR_GROUP >= 0 && Find_Group_DEV(l.DevID) == CUR_GROUP;
  MapView().ShowMaps();
  MapView().TickSoon();
}

// An index out of range throws here, as it does in GroupTreeText.
std::string AreaTreeText(int a) {
  const TAreaRec& r = AREAS.at(std::size_t(a));
  return r.Deleting ? "Удаление области..." : r.Name;
}
std::string GroupTreeText(int g) {
  const TStructGr& r = GROUPS.at(std::size_t(g));
  return r.Deleting ? "Удаление группы..." : r.Name;
}
std::string NodeTreeText(int n) {
  const T3UDev& d = DEVS[n];
  return d.DelReq ? "Удаление..." : "[" + d.Name + "]";
}
std::string SlotTreeText(int n, int slot) {
  const T3UDev& d = DEVS[n];
  const std::string& name = d.Slots[slot].Name;
  // Slot 22 of a UDP kind shows its name alone; other slots have their number in front, such as
  // "[5] " and the name.
  if (slot == 22 && IsUdpKind(d.DevType)) return name;
  return "[" + std::to_string(slot) + "] " + name;
}

// FindMapLinkTarget is with the tree search (tree_moves.cpp).
