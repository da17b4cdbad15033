#include "node_window.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/fontenum.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/treectrl.h>

#include "board_config_window.h"
#include "map_canvas.h"
#include "display_state.h"
#include "images.h"
#include "map_fonts.h"
#include "map_model.h"
#include "notify.h"
#include "station_settings.h"
#include "ui_dialogs.h"
#include "wx_text.h"
#include "wx_text_measure.h"

using alarmgui::ToWx;

namespace {

constexpr int kDefaultWidth = 883, kDefaultHeight = 543;
constexpr int kAlarmBoxHeight = 135;
constexpr int kAlarmTextCol = 2;     // "Описание"
constexpr int kAlarmTextWidth = 250;  // at least

// The tab image of a board display (1 normal, 3 alarm, 9 blocked, 2 any other level) in
// the station's tree image list.
int TabImage(int image) {
  switch (image) {
    case 1: return IMG_SLOT_NORMA;
    case 3: return IMG_ALARM;
    case 9: return IMG_MASKED;
    default: return IMG_NOLINK;
  }
}

wxColour Rgb(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The table font of the settings: its face, size and style. A face this system does not
// have gives its fixed-pitch face (the default "Courier New" is seldom installed here).
wxFont TableFont() {
  const TFontCfg& c = FONTS[2];
  wxFontInfo info(c.Size > 0 ? c.Size : 8);
  if (!c.Name.empty() && wxFontEnumerator::IsValidFacename(ToWx(c.Name)))
    info.FaceName(ToWx(c.Name));
  else
    info.Family(wxFONTFAMILY_TELETYPE);
  info.Bold((c.Style & fsBold) != 0).Italic((c.Style & fsItalic) != 0);
  info.Underlined((c.Style & fsUnderline) != 0).Strikethrough((c.Style & fsStrikeOut) != 0);
  return wxFont(info);
}

// The red or green circle beside the alarm count.
class Circle : public wxWindow {
 public:
  explicit Circle(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(32, 32)) {
    SetMinSize(wxSize(32, 32));
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      dc.SetBrush(wxBrush(red ? *wxRED : wxColour(0, 255, 0)));
      dc.SetPen(*wxBLACK_PEN);
      dc.DrawEllipse(1, 1, 30, 30);
    });
  }
  bool red = false;
};

}  // namespace

// One slot grid over the model's text table of that slot.
class BoardGridTable : public wxGridTableBase {
 public:
  BoardGridTable(const NodeWindowModel& model, int slot) : model_(model), slot_(slot) {}
  int GetNumberRows() override { return shown_; }
  int GetNumberCols() override { return BOARD_GRID_COLS; }
  wxString GetValue(int row, int col) override { return ToWx(grid().Cell(col, row)); }
  void SetValue(int, int, const wxString&) override {}
  bool IsEmptyCell(int row, int col) override { return grid().Cell(col, row).empty(); }
  bool CanHaveAttributes() override { return true; }
  wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind) override {
    auto* attr = new wxGridCellAttr;
    if (row == 0) {
      attr->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    } else if (col == 0) {
      const int c = model_.FirstCellColour(slot_, row);
      if (c == PARAM_COLOR_FACE)
        attr->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
      else if (c >= 0)
        attr->SetBackgroundColour(Rgb(PARAM_COLORS[std::size_t(c)]));
    }
    attr->SetTextColour(text_colour);
    return attr;
  }
  wxColour text_colour = *wxBLACK;  // the table font's colour
  // Tells the grid how many rows the model now has.
  void Sync() {
    const int want = grid().rows < 1 ? 1 : grid().rows;
    if (want == shown_ || !GetView()) {
      shown_ = GetView() ? shown_ : want;
      return;
    }
    if (want > shown_) {
      wxGridTableMessage m(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, want - shown_);
      shown_ = want;
      GetView()->ProcessTableMessage(m);
    } else {
      wxGridTableMessage m(this, wxGRIDTABLE_NOTIFY_ROWS_DELETED, want, shown_ - want);
      shown_ = want;
      GetView()->ProcessTableMessage(m);
    }
  }

 private:
  const BoardGrid& grid() const { return model_.tabs[std::size_t(slot_)].grid; }
  const NodeWindowModel& model_;
  int slot_;
  int shown_ = 5;
};

TFDEVpars::TFDEVpars(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, ToWx("Параметры устройства"), wxDefaultPosition, wxSize(kDefaultWidth, kDefaultHeight),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX) {
  SetMinSize(wxSize(300, 300));
  // The parameters' box above the alarms' box, each a box of its own: with the alarms
  // only, the parameters' box goes with its frame and title.
  params_box_ = new wxStaticBoxSizer(wxVERTICAL, this, ToWx("Параметры устройства"));
  pages_ = new wxNotebook(params_box_->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_MULTILINE);
  images_.reset(MakeTreeImages());
  pages_->SetImageList(images_.get());
  for (int s = 1; s <= SLOT_MAX; ++s) slot_pages_[std::size_t(s)] = BuildSlotPage(s);
  ApplyTableFont();
  params_box_->Add(pages_, 1, wxEXPAND | wxALL, 2);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(params_box_, 1, wxEXPAND | wxALL, 2);
  outer->Add(BuildAlarmBox(), 0, wxEXPAND | wxALL, 2);
  SetSizer(outer);
  pages_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    e.Skip();
    if (!syncing_pages_) PageChanged();
  });
  // A window manager may put the window elsewhere when it shows it (openbox puts it at
  // the screen's corner), and the toolkit may show it again where it was last time: once
  // it is on screen it is moved to the centre again.
  placing_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (!IsShownOnScreen() && ++placing_ticks_ < 60) return;
    placing_.Stop();
    // The first move makes the second a real one. The size as well: while the window
    // manager places the window the toolkit's idea of it may be a passing one.
    Move(wanted_place_.GetTopLeft() + wxPoint(1, 1));
    Move(wanted_place_.GetTopLeft());
    SetClientSize(wanted_place_.GetSize());
  });
  // "Параметры..." opens the board configuration window (the buttons stay hidden).
  on_board_config = [this](int slot) {
    TFZU zu(this);
    zu.Open(CUR_DEV, slot);
  };
}

// The pages that are not in the notebook are still its children and go with it.
TFDEVpars::~TFDEVpars() { NODE_WINDOW_VISIBLE = false; }

wxWindow* TFDEVpars::BuildSlotPage(int slot) {
  auto* page = new wxPanel(pages_, wxID_ANY);
  page->Hide();
  auto* grid = new wxGrid(page, wxID_ANY);
  auto* table = new BoardGridTable(model_, slot);
  grid->SetTable(table, true, wxGrid::wxGridSelectRows);
  grid->SetRowLabelSize(0);
  grid->SetColLabelSize(0);
  grid->EnableEditing(false);
  grid->EnableGridLines(true);
  grid->SetDefaultColSize(71, true);
  grid->SetColSize(0, 30);
  grid->DisableDragRowSize();
  auto* alert = new wxStaticText(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* config = new wxButton(page, wxID_ANY, ToWx("Параметры..."));
  auto* reg = new wxButton(page, wxID_ANY, ToWx("Обновить сейчас"));
  config->Hide();
  reg->Hide();
  config->Bind(wxEVT_BUTTON, [this, slot](wxCommandEvent&) {
    if (CUR_DEV == 0) return;
    CUR_SLOT = slot;
    if (on_board_config) on_board_config(slot);
  });
  reg->Bind(wxEVT_BUTTON, [this, slot](wxCommandEvent&) { RegBtnClick(slot); });
  buttons->Add(config, 0, wxALL, 2);
  buttons->Add(reg, 0, wxALL, 2);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 1, wxEXPAND);
  sizer->Add(alert, 0, wxEXPAND | wxTOP | wxBOTTOM, 3);
  sizer->Add(buttons, 0, wxEXPAND);
  page->SetSizer(sizer);
  slot_grids_[std::size_t(slot)] = grid;
  slot_tables_[std::size_t(slot)] = table;
  alert_labels_[std::size_t(slot)] = alert;
  reg_buttons_[std::size_t(slot)] = reg;
  return page;
}

wxSizer* TFDEVpars::BuildAlarmBox() {
  alarm_box_ = new wxStaticBoxSizer(wxVERTICAL, this, ToWx("Список аварий блока"));
  wxWindow* box = alarm_box_->GetStaticBox();
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  circle_ = new Circle(box);
  alarm_label_ = new wxStaticText(box, wxID_ANY, ToWx("Аварии:"));
  top->Add(circle_, 0, wxALL, 2);
  top->Add(alarm_label_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  alarms_ = new wxGrid(box, wxID_ANY);
  alarms_->CreateGrid(1, 4, wxGrid::wxGridSelectRows);
  alarms_->SetRowLabelSize(0);
  alarms_->SetColLabelSize(0);
  alarms_->EnableEditing(false);
  const int widths[] = {118, 80, kAlarmTextWidth, 18};
  for (int c = 0; c < 4; ++c) alarms_->SetColSize(c, widths[c]);
  // The time column is never narrower than its text in this platform's font.
  wxClientDC dc(alarms_->GetGridWindow());
  dc.SetFont(alarms_->GetDefaultCellFont());
  alarms_->SetColSize(0, std::max(widths[0], dc.GetTextExtent("00.00.0000 00:00:00").x + 8));
  // It scrolls rather than widen the window to its columns.
  alarms_->SetMinSize(wxSize(200, kAlarmBoxHeight - 48));
  // The alarm text takes the width the other columns leave.
  alarms_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    FitAlarmTextColumn();
  });
  alarm_box_->Add(top, 0, wxEXPAND);
  alarm_box_->Add(alarms_, 1, wxEXPAND | wxTOP, 2);
  return alarm_box_;
}

void TFDEVpars::Open(int node_no, int slot) {
  if (node_no < 1 || node_no > DEV_MAX) return;
  model_.Show(DEVS[node_no], node_no, slot);
  SetTitle(ToWx(model_.caption));
  if (IsShown()) {
    ShowSlots();
    return;
  }
  // FormShow: tabs, the active tab, then the first refresh.
  ShowSlots();
  NODE_WINDOW_VISIBLE = true;
  model_.Refresh(model_.NODE_COPY, true, cached_.get());
  ShowRefreshed();
  // Centred on the main window where it stands now (it may have moved since the last time).
  CentreOnParent();
  wanted_place_ = wxRect(GetPosition(), GetClientSize());
  placing_ticks_ = 0;
  placing_.Start(30);
  Ui().ShowModal(*this);
  NODE_WINDOW_VISIBLE = false;
}

void TFDEVpars::ShowSlots() {
  const int active = model_.ShowSlots();
  alarm_label_->SetLabel("");
  syncing_pages_ = true;
  const int keep = model_.ACTIVE_TAB;
  while (pages_->GetPageCount() > 0) {
    wxWindow* p = pages_->GetPage(0);
    pages_->RemovePage(0);
    p->Hide();
  }
  for (int s = 1; s <= SLOT_MAX; ++s) {
    const NodeTab& t = model_.tabs[std::size_t(s)];
    if (!t.visible) continue;
    slot_pages_[std::size_t(s)]->Show();  // the toolkit selects only shown pages
    pages_->AddPage(slot_pages_[std::size_t(s)], ToWx(t.caption), false, IMG_SLOT_NORMA);
    reg_buttons_[std::size_t(s)]->Show(t.reg_button);
    slot_pages_[std::size_t(s)]->Layout();
  }
  // The tab to show: the one asked for, else the current one when it is still there.
  const int want = active != 0 ? active : keep;
  for (size_t i = 0; i < pages_->GetPageCount(); ++i)
    if (want != 0 && pages_->GetPage(i) == slot_pages_[std::size_t(want)]) pages_->ChangeSelection(i);
  syncing_pages_ = false;
  GetSizer()->Show(params_box_, model_.params_visible);
  if (model_.params_visible) {
    alarm_box_->GetStaticBox()->SetMinSize(wxSize(-1, kAlarmBoxHeight));
    GetSizer()->GetItem(alarm_box_)->SetProportion(0);
  } else {
    GetSizer()->GetItem(alarm_box_)->SetProportion(1);
    SetSize(520, 300);
  }
  Layout();
  PageChanged();
}

void TFDEVpars::PageChanged() {
  model_.ACTIVE_TAB = 0;
  const int sel = pages_->GetSelection();
  if (sel != wxNOT_FOUND)
    for (int s = 1; s <= SLOT_MAX; ++s)
      if (pages_->GetPage(std::size_t(sel)) == slot_pages_[std::size_t(s)]) model_.ACTIVE_TAB = s;
  if (model_.ACTIVE_TAB != 0) slot_grids_[std::size_t(model_.ACTIVE_TAB)]->ForceRefresh();
}

void TFDEVpars::RefreshNode() {
  if (!IsShown() || model_.node_no < 1) return;
  const T3UDev& live = DEVS[model_.node_no];
  if (!live.Used) return;  // the node was deleted: the last copy stays on screen
  model_.Refresh(live, true, cached_.get());
  ShowRefreshed();
}

void TFDEVpars::ShowRefreshed() {
  static_cast<Circle*>(circle_)->red = model_.circle_red;
  circle_->Refresh();
  alarm_label_->SetLabel(ToWx(model_.alarms_label));
  // The list comes and goes with the node's alarms: the window is laid out again then.
  if (alarms_->IsShown() != model_.alarm_grid_visible) {
    alarms_->Show(model_.alarm_grid_visible);
    Layout();
  }
  FillAlarms();
  for (size_t i = 0; i < pages_->GetPageCount(); ++i) {
    int s = 0;
    for (int k = 1; k <= SLOT_MAX; ++k)
      if (pages_->GetPage(i) == slot_pages_[std::size_t(k)]) s = k;
    if (s == 0) continue;
    const BoardGrid& g = model_.tabs[std::size_t(s)].grid;
    pages_->SetPageImage(i, TabImage(g.image));
    alert_labels_[std::size_t(s)]->SetLabel(ToWx(g.alert));
    wxGrid* grid = slot_grids_[std::size_t(s)];
    slot_tables_[std::size_t(s)]->Sync();
    bool resized = false;
    for (int c = 0; c < BOARD_GRID_COLS; ++c) {
      const int w = g.widths[std::size_t(c)];
      if (w > 0 && grid->GetColSize(c) != w) {
        grid->SetColSize(c, w);
        resized = true;
      }
    }
    if (s == model_.ACTIVE_TAB || resized) grid->ForceRefresh();
  }
}

void TFDEVpars::FitAlarmTextColumn() {
  int others = 0;
  for (int c = 0; c < alarms_->GetNumberCols(); ++c)
    if (c != kAlarmTextCol) others += alarms_->GetColSize(c);
  // Never narrower than its longest text: the list then scrolls to it.
  wxClientDC dc(alarms_->GetGridWindow());
  int longest = 0;
  for (int r = 0; r < alarms_->GetNumberRows(); ++r) {
    dc.SetFont(alarms_->GetCellFont(r, kAlarmTextCol));
    longest = std::max(longest, dc.GetTextExtent(alarms_->GetCellValue(r, kAlarmTextCol)).x + 8);
  }
  const int width = std::max({kAlarmTextWidth, longest, alarms_->GetClientSize().x - others});
  if (alarms_->GetColSize(kAlarmTextCol) != width) alarms_->SetColSize(kAlarmTextCol, width);
}

void TFDEVpars::FillAlarms() {
  const int want = int(model_.alarm_rows.size());
  const int have = alarms_->GetNumberRows();
  if (want > have) alarms_->AppendRows(want - have);
  if (want < have) alarms_->DeleteRows(want, have - want);
  for (int r = 0; r < want; ++r)
    for (int c = 0; c < 3; ++c) alarms_->SetCellValue(r, c, ToWx(model_.alarm_rows[std::size_t(r)][std::size_t(c)]));
  // The header row in sky blue.
  for (int c = 0; c < 4; ++c) alarms_->SetCellBackgroundColour(0, c, wxColour(0xA6, 0xCA, 0xF0));
  FitAlarmTextColumn();
}

void TFDEVpars::ResetSize() { SetSize(800, 500); }

void TFDEVpars::ApplyTableFont() {
  const wxFont font = TableFont();
  // Column widths are measured in this font: the measures start afresh.
  cached_.reset();
  measure_ = std::make_unique<WxTextMeasure>(pages_, font);
  cached_ = std::make_unique<CachedTextMeasure>(*measure_);
  for (int s = 1; s <= SLOT_MAX; ++s) {
    wxGrid* grid = slot_grids_[std::size_t(s)];
    grid->SetDefaultCellFont(font);
    wxClientDC dc(grid->GetGridWindow());
    dc.SetFont(font);
    grid->SetDefaultRowSize(std::max(18, dc.GetCharHeight() + 4), true);
    slot_tables_[std::size_t(s)]->text_colour = MapFontColour(2);
    grid->ForceRefresh();
  }
  RefreshNode();
}

void TFDEVpars::RegBtnClick(int slot) {
  (void)slot;
  if (CUR_DEV == 0) return;
  std::string info = NodeWindowModel::RegRefreshNow(model_.node_no);
  if (info.empty()) return;
  for (char& ch : info)
    if (ch == '\r') ch = '\n';
  Ui().Message(this, info, "3U-OVERWARDEN", BoxIcon::Info);
}

// ---------------------------------------------------------------------------------
// Opening

NodeWindowLinks::NodeWindowLinks(std::function<TFDEVpars&()> window, wxTreeCtrl& tree, TMapCanvas& group_map,
                                 std::function<wxTreeItemId(int node)> node_item)
    : window_(std::move(window)), tree_(tree), node_item_(std::move(node_item)) {
  tree.Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent&) { OpenSelected(); });
  group_map.on_plate_dclick = [this](int node) { OpenPlate(node); };
}

bool NodeWindowLinks::Opens(int node) const {
  return node >= 1 && node <= DEV_MAX && NodeWindowOpens(DEVS[node]);
}

void NodeWindowLinks::OpenSelected() {
  if (!Opens(CUR_DEV)) return;
  const wxTreeItemId item = node_item_ ? node_item_(CUR_DEV) : wxTreeItemId();
  if (item.IsOk()) tree_.Collapse(item);
  const int node = CUR_DEV, slot = CUR_SLOT;
  // Not from inside the tree's own event: the modal loop would run under it.
  TFDEVpars& w = window_();
  w.CallAfter([&w, node, slot] { w.Open(node, slot); });
}

void NodeWindowLinks::OpenPlate(int node) {
  if (!Opens(node)) return;
  TFDEVpars& w = window_();
  w.CallAfter([&w, node] { w.Open(node, 0); });
}

void NodeWindowLinks::OpenFromAlarm(int node) {
  if (node > 0) OpenSelected();
}
