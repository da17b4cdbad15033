/*
 * Provides the program's settings dialog, the small dialog for one user account, and the function
 * that opens the settings from the main window. FormShow loads the global settings into the
 * controls; OK gathers them into one value structure and passes it to ConfigOk with a set of
 * callbacks that bring the running program up to date. Fonts are edited in the working copy fonts_
 * and leave the dialog only through OK. Accounts work differently: the grid, its menu and the user
 * dialog share the globals USERS and USER_INDEX and act on them directly.
 */
#include "config_form.h"

#include <wx/artprov.h>
#include <wx/dirdlg.h>
#include <wx/fontdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>

#include "filter_form.h"
#include "filter_poll_form.h"
#include "main_frame.h"
#include "session_state.h"
#include "ui_dialogs.h"

TConfigHooks& ConfigHooks() {
  // One shared instance, created on first call. Its callbacks may be unset, so callers test them
  // before use, as MenuOprosClick does.
  static TConfigHooks hooks;
  return hooks;
}

namespace {

constexpr int kGridRows = 49;  // account rows of the grid; more accounts make it grow
// Every account shows the same six characters, so the grid gives away neither a password nor its
// length.
constexpr const char* kMask = "******";

wxStaticText* Label(wxWindow* p, const char* t) { return new wxStaticText(p, wxID_ANY, W(t)); }

wxSpinCtrl* Spin(wxWindow* p, const TSpinSpec& s) {
  // The control starts at the low end of its range; FormShow puts the real value in later.
  auto* c = new wxSpinCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(140, -1), wxSP_ARROW_KEYS, s.range.min,
                           s.range.max, s.range.min);
  c->SetIncrement(s.step);
  return c;
}

// A label and its control in one row of a two-column grid.
void Row(wxFlexGridSizer* g, wxWindow* p, const char* text, wxWindow* control) {
  g->Add(Label(p, text), 0, wxALIGN_CENTER_VERTICAL);
  g->Add(control, 0, wxALIGN_CENTER_VERTICAL);
}

// Colours are kept as the platform colour integer: 0x00BBGGRR, or a negative system
// colour (clWindowText) that stays as it is until another colour is chosen.
wxColour ToColour(int32_t c) {
  if (c < 0) return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  // The lowest byte is red and the third is blue. For 0x00FF8000 this gives red 0x00, green 0x80
  // and blue 0xFF.
  return wxColour(uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF));
}

wxFont ToFont(const TFontCfg& f) {
  // A stored size of zero or less becomes 1, since a font needs a positive point size.
  wxFontInfo info(std::max(1, int(f.Size)));
  info.FaceName(W(f.Name)).Bold((f.Style & fsBold) != 0).Italic((f.Style & fsItalic) != 0);
  info.Underlined((f.Style & fsUnderline) != 0).Strikethrough((f.Style & fsStrikeOut) != 0);
  return wxFont(info);
}

TFontCfg FromFont(const wxFont& font, const wxColour& colour, const TFontCfg& before) {
  TFontCfg f;
  f.Size = font.GetPointSize();
  f.Name = U(font.GetFaceName());
  // Weights from bold upwards count as bold, and any style other than normal, slanted included,
  // counts as italic. Finer differences are not kept.
  f.Style = TFontStyles((font.GetWeight() >= wxFONTWEIGHT_BOLD ? fsBold : 0) |
                        (font.GetStyle() != wxFONTSTYLE_NORMAL ? fsItalic : 0) | (font.GetUnderlined() ? fsUnderline : 0) |
                        (font.GetStrikethrough() ? fsStrikeOut : 0));
  // The new colour is compared with what the old value looks like on screen. If they match, the
  // old integer is kept, so a negative system colour is not frozen into a fixed one. Otherwise the
  // bytes are packed with red lowest: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
  f.Color = colour == ToColour(before.Color) ? before.Color
                                             : int32_t(colour.Red() | (colour.Green() << 8) | (colour.Blue() << 16));
  return f;
}

void Finish(wxDialog& d, int code) {
  // EndModal may be called only while a modal loop runs, so a dialog shown in another way is
  // hidden instead.
  if (d.IsModal()) d.EndModal(code);
  else d.Hide();
}

}  // namespace

// ---------------------------------------------------------------------------------
// The user dialog
// ---------------------------------------------------------------------------------

TUserAdd::TUserAdd(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Добавить пользователя"), wxDefaultPosition, wxDefaultSize, wxCAPTION) {
  Login = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
  Password = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PASSWORD);
  Error = new wxStaticText(this, wxID_ANY, "");
  Error->SetForegroundColour(*wxRED);
  Error->SetFont(Error->GetFont().Bold());
  OkBtn = new wxButton(this, wxID_OK, W("Ок"));
  CancelBtn = new wxButton(this, wxID_CANCEL, W("Отмена"));
  OkBtn->SetDefault();
  auto* grid = new wxFlexGridSizer(2, 6, 6);
  Row(grid, this, "Логин:", Login);
  Row(grid, this, "Пароль:", Password);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(OkBtn, 0, wxALL, 4);
  buttons->Add(CancelBtn, 0, wxALL, 4);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxALL, 8);
  top->Add(Error, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
  SetSizerAndFit(top);
  OkBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OKBtnClick(); });
  CancelBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelBtnClick(); });
  // Closing the window by other means takes the same path as the cancel button, so the password is
  // cleared and on_close still runs.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CancelBtnClick(); });
}

void TUserAdd::FormShow() {
  // Prepares the dialog for USER_INDEX and has to run before each showing, because the same object
  // is used again and may still hold the last login or error.
  Error->Hide();
  Login->Clear();
  Password->Clear();
  SetTitle(W(UserAddCaption(USER_INDEX)));
  // A valid index means an existing account: its login is filled in, while the password stays
  // empty with a hint that empty means no change. Any other index, such as -1, leaves both fields
  // blank for a new account.
  if (USER_INDEX >= 0 && std::size_t(USER_INDEX) < USERS.size()) {
    Login->SetValue(W(USERS[std::size_t(USER_INDEX)].Login));
    Password->SetHint(W("не менять"));
  } else {
    Password->SetHint("");
  }
  // The error line is hidden at this point, so the dialog shrinks back if an earlier message had
  // made it larger.
  Fit();
  Login->SetFocus();
}

bool TUserAdd::OKBtnClick() {
  // UserAddOk checks the input and returns an error text, empty on success. On an error the dialog
  // stays open with both entries, so the user can correct them.
  const std::string err = UserAddOk(U(Login->GetValue()), U(Password->GetValue()), USER_INDEX);
  if (!err.empty()) {
    Error->SetLabel(W(err));  // a line for each fault
    Error->Show();
    FitToContent(*this);
    return false;
  }
  // The dialog object outlives this call, so the typed password is removed from its control
  // instead of staying there until the next showing.
  Password->Clear();
  // Runs before the dialog closes; the settings dialog uses it to redraw its account grid.
  if (on_close) on_close();
  Finish(*this, wxID_OK);
  return true;
}

void TUserAdd::CancelBtnClick() {
  Password->Clear();
  if (on_close) on_close();
  Finish(*this, wxID_CANCEL);
}

// ---------------------------------------------------------------------------------
// The settings dialog
// ---------------------------------------------------------------------------------

TConfigForm::TConfigForm(wxWindow* parent, TConfigApply apply)
    : wxDialog(parent, wxID_ANY, W("Настройки программы"), wxDefaultPosition, wxDefaultSize, wxCAPTION),
      apply_(std::move(apply)) {
  Pages = new wxNotebook(this, wxID_ANY);
  Pages->AddPage(BuildLogPage(), W("Журналирование"));
  // Its parent is the dialog, not the notebook, as it is no tab. The controls must exist all the
  // same: FormShow fills them and Values reads them back, so the regenerator settings pass through
  // OK unchanged.
  RegPage = BuildRegPage();  // its tab stays hidden: the page is kept but never shown
  RegPage->Hide();
  Pages->AddPage(BuildMonitorPage(), W("Мониторинг"));
  Pages->AddPage(BuildAdminPage(), W("Администратор"));
  Pages->AddPage(BuildLookPage(), W("Оформление"));
  // Sets OkBtn and CancelBtn, which the bindings at the end of the constructor need.
  wxSizer* buttons = OkCancelRow(this, OkBtn, CancelBtn);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(Pages, 1, wxEXPAND | wxALL, 4);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 2);
  SetSizer(top);
  Pages->SetMinSize(wxSize(680, -1));  // every tab in view
  FitToContent(*this);
  // Created once as a child window, so wxWidgets destroys it with this dialog.
  UserAdd = new TUserAdd(this);
  UserAdd->on_close = [this] { RefreshGrid(); };
  OkBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OkBtnClick(); });
  CancelBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(*this, wxID_CANCEL); });
}

wxPanel* TConfigForm::BuildLogPage() {
  auto* p = new wxPanel(Pages);
  DirEdit = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(300, -1));
  Button1 = new wxButton(p, wxID_ANY, W("Обзор..."));
  AlertCB = new wxCheckBox(p, wxID_ANY, W("Статистика по авариям?"));
  CheckBox = new wxCheckBox(p, wxID_ANY, W("Статистика по всем устройствам?"));
  EditTime = Spin(p, SPIN_STAT_REFRESH);
  CheckChange = new wxCheckBox(p, wxID_ANY, W("Статистика по изменению параметров?"));
  ConfBtn = new wxButton(p, wxID_ANY, W("Настроить"));
  auto* dir_row = new wxBoxSizer(wxHORIZONTAL);
  dir_row->Add(Label(p, "Директория:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  dir_row->Add(DirEdit, 1, wxALIGN_CENTER_VERTICAL);
  dir_row->Add(Button1, 0, wxLEFT, 4);
  auto* time_row = new wxBoxSizer(wxHORIZONTAL);
  time_row->Add(Label(p, "Период сохранения (мин.):"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  time_row->Add(EditTime);
  auto* change_row = new wxBoxSizer(wxHORIZONTAL);
  change_row->Add(CheckChange, 0, wxALIGN_CENTER_VERTICAL);
  change_row->Add(ConfBtn, 0, wxLEFT, 6);
  // Controls inside a static box sizer are made children of its static box, here and on the
  // monitoring page.
  auto* alarms = new wxStaticBoxSizer(wxVERTICAL, p, W("Отображение аварий"));
  ChShowALRSonly = new wxCheckBox(alarms->GetStaticBox(), wxID_ANY, W("Отключить вывод несрочных аварий в (таблице)"));
  chShowIPcol = new wxCheckBox(alarms->GetStaticBox(), wxID_ANY, "IP");
  chShowIPcol->Hide();
  chNOPARAMS = new wxCheckBox(alarms->GetStaticBox(), wxID_ANY, W("Показывать только аварии в параметрах"));
  alarms->Add(ChShowALRSonly, 0, wxALL, 3);
  alarms->Add(chNOPARAMS, 0, wxALL, 3);
  auto* s = new wxBoxSizer(wxVERTICAL);
  s->Add(dir_row, 0, wxEXPAND | wxALL, 6);
  for (wxWindow* w : {static_cast<wxWindow*>(AlertCB), static_cast<wxWindow*>(CheckBox)}) s->Add(w, 0, wxALL, 6);
  s->Add(time_row, 0, wxALL, 6);
  s->Add(change_row, 0, wxALL, 6);
  s->Add(alarms, 0, wxEXPAND | wxALL, 6);
  p->SetSizer(s);
  Button1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The chooser opens at the directory now in the field, and the field changes only if the user
    // confirms.
    wxDirDialog d(this, W("Выберите каталог"), DirEdit->GetValue());
    if (Ui().ShowModal(d) == wxID_OK) DirEdit->SetValue(d.GetPath());
  });
  CheckChange->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ShowByBoxes(); });
  ConfBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    TFilterForm d(this);
    d.FormShow();
    Ui().ShowModal(d);
  });
  return p;
}

wxPanel* TConfigForm::BuildRegPage() {
  auto* p = new wxPanel(this);
  EditRegTime = Spin(p, SPIN_REG_REFRESH);
  RegCheck = new wxCheckBox(p, wxID_ANY, W("Вести статистику по регенераторам?"));
  RegCLB = new wxCheckListBox(p, wxID_ANY, wxDefaultPosition, wxSize(300, 200));
  // The item texts double as keys: FormShow ticks items by comparing names and Values returns the
  // names of the ticked ones, so neither depends on the order of the list.
  for (const std::string& n : RegParamNames()) RegCLB->Append(W(n));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(Label(p, "Частота обновления параметров регенераторов( мин.):"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  row->Add(EditRegTime);
  auto* s = new wxBoxSizer(wxVERTICAL);
  s->Add(row, 0, wxALL, 6);
  s->Add(RegCheck, 0, wxALL, 6);
  s->Add(RegCLB, 1, wxEXPAND | wxALL, 6);
  p->SetSizer(s);
  for (wxCheckBox* b : {RegCheck}) b->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ShowByBoxes(); });
  return p;
}

wxPanel* TConfigForm::BuildMonitorPage() {
  auto* p = new wxPanel(Pages);
  auto* box2u = new wxStaticBoxSizer(wxVERTICAL, p, W("Настройки мониторинга KT71 (2U)"));
  auto* g2u = new wxFlexGridSizer(2, 4, 8);
  wxWindow* b = box2u->GetStaticBox();
  Row(g2u, b, "Количество неответов KT71-устройства:", Req = Spin(b, SPIN_2U_REQ));
  Row(g2u, b, "Период опроса KT71-устройств (мс):", UDPTimeEdit = Spin(b, SPIN_2U_TIME));
  box2u->Add(g2u, 0, wxALL, 4);
  auto* box3u = new wxStaticBoxSizer(wxVERTICAL, p, W("Настройки мониторинга KT71-DSL-3U"));
  auto* g3u = new wxFlexGridSizer(2, 4, 8);
  b = box3u->GetStaticBox();
  Row(g3u, b, "Количество неответов KT71-DSL-3U:", Req3U = Spin(b, SPIN_3U_REQ));
  Row(g3u, b, "Период опроса устройств 3U (мс):", TimeEdit_3U = Spin(b, SPIN_3U_TIME));
  Row(g3u, b, "Период запросов на обновление  регенераторов 3U (час):", TimeEdit_3UREG = Spin(b, SPIN_TIMEPOLL_REG));
  box3u->Add(g3u, 0, wxALL, 4);
  // Here b still means the second box. The button must be created before b is reassigned, or it
  // would get the third box as its parent.
  ButFilter = new wxButton(b, wxID_ANY, W("Выбрать параметры..."));
  box3u->Add(ButFilter, 0, wxALL, 4);
  auto* boxping = new wxStaticBoxSizer(wxVERTICAL, p, W("Настройки мониторинга прочих устройств"));
  auto* gping = new wxFlexGridSizer(2, 4, 8);
  b = boxping->GetStaticBox();
  Row(gping, b, "Количество неответов при пинговании:", ReqPing = Spin(b, SPIN_PING_REQ));
  boxping->Add(gping, 0, wxALL, 4);
  auto* s = new wxBoxSizer(wxVERTICAL);
  for (auto* box : {box2u, box3u, boxping}) s->Add(box, 0, wxEXPAND | wxALL, 5);
  p->SetSizer(s);
  ButFilter->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    TFFilterPoll d(this);
    d.FormShow();
    Ui().ShowModal(d);
  });
  return p;
}

wxPanel* TConfigForm::BuildAdminPage() {
  auto* p = new wxPanel(Pages);
  EditPass = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PASSWORD);
  EditPass->SetHint(W("не менять"));
  SoundCheck = new wxCheckBox(p, wxID_ANY, W("Отключить звук в режиме администратора?"));
  MessageCheck = new wxCheckBox(p, wxID_ANY, W("Показывать всплывающие сообщения при аварии?"));
  UserGrid = new wxGrid(p, wxID_ANY, wxDefaultPosition, wxSize(360, 220));
  UserGrid->CreateGrid(kGridRows, 2, wxGrid::wxGridSelectRows);
  // Cells cannot be edited in place; accounts change through the user dialog and the context menu.
  UserGrid->EnableEditing(false);
  UserGrid->HideRowLabels();
  UserGrid->SetColLabelValue(0, W("Логин"));
  UserGrid->SetColLabelValue(1, W("Пароль"));
  UserGrid->SetColSize(0, 180);
  UserGrid->SetColSize(1, 150);
  UserGrid->DisableDragRowSize();
  AddMenu = new wxMenu;
  AddUser = new wxMenuItem(AddMenu, wxID_ANY, W("Добавить пользователя"));
  KillUser = new wxMenuItem(AddMenu, wxID_ANY, W("Удалить пользователя"));
  KillUser->SetBitmap(wxArtProvider::GetBitmap(wxART_DELETE, wxART_MENU));
  AddMenu->Append(AddUser);
  AddMenu->Append(KillUser);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(Label(p, "Пароль администратора:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  row->Add(EditPass);
  auto* s = new wxBoxSizer(wxVERTICAL);
  s->Add(row, 0, wxALL, 6);
  s->Add(SoundCheck, 0, wxALL, 6);
  s->Add(MessageCheck, 0, wxALL, 6);
  s->Add(UserGrid, 1, wxEXPAND | wxALL, 6);
  p->SetSizer(s);
  for (wxCheckBox* c : {SoundCheck, MessageCheck}) c->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ShowByBoxes(); });
  // Each move of the grid cursor updates USER_INDEX and the menu, so the menu commands act on the
  // current row.
  UserGrid->Bind(wxEVT_GRID_SELECT_CELL, [this](wxGridEvent& e) {
    UserGridSelectCell(e.GetRow());
    e.Skip();
  });
  UserGrid->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, [this](wxGridEvent& e) {
    if (e.GetRow() < 0) return;
    // A right click does not select by itself, so the row is made current and selected first. The
    // menu that opens then has the caption and entries for the row under the pointer.
    UserGrid->SetGridCursor(e.GetRow(), 0);
    UserGrid->SelectRow(e.GetRow());
    UserGridSelectCell(e.GetRow());
    UserGrid->GetGridWindow()->PopupMenu(AddMenu, e.GetPosition() - UserGrid->GetGridWindow()->GetPosition());
  });
  AddMenu->Bind(wxEVT_MENU, [this](wxCommandEvent&) { AddUserClick(); }, AddUser->GetId());
  AddMenu->Bind(wxEVT_MENU, [this](wxCommandEvent&) { KillUserClick(); }, KillUser->GetId());
  return p;
}

wxPanel* TConfigForm::BuildLookPage() {
  auto* p = new wxPanel(Pages);
  auto* g = new wxFlexGridSizer(2, 8, 12);
  const char* samples[3] = {"Подписи на карте", "Шрифт для меток", "Таблица параметров"};
  // Pointers to the member pointers let the loop create all three samples. The order matters:
  // index 0 to 2 is also the index into fonts_ used by FontBtnClick and ShowFonts.
  wxStaticText** labels[3] = {&DevFont, &LabelFont, &TableFont};
  for (int i = 0; i < 3; ++i) {
    *labels[i] = new wxStaticText(p, wxID_ANY, W(samples[i]));
    auto* btn = new wxButton(p, wxID_ANY, W("Настроить"));
    // The index is captured by value; a reference to the loop variable would be dangling by the
    // time a button is clicked.
    btn->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { FontBtnClick(i); });
    // The sample takes its font's size, and the column is never narrower than 220.
    auto* sample = new wxBoxSizer(wxVERTICAL);
    sample->Add(*labels[i]);
    // A spacer 220 wide and 0 high in a vertical sizer sets the least width without adding height.
    sample->Add(220, 0);
    g->Add(sample, 0, wxALIGN_CENTER_VERTICAL);
    g->Add(btn);
  }
  Size = Spin(p, SPIN_MAIN_FONT);
  Row(g, p, "Размер шрифта в главном окне", Size);
  DefBtn = new wxButton(p, wxID_ANY, W("Вернуть настройки шрифтов по-умолчанию"));
  DefBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DefBtnClick(); });
  auto* s = new wxBoxSizer(wxVERTICAL);
  s->Add(g, 0, wxALL, 8);
  s->Add(DefBtn, 0, wxALL, 8);
  p->SetSizer(s);
  return p;
}

void TConfigForm::ShowByBoxes() {
  ConfBtn->Show(CheckChange->GetValue());
  RegCLB->Show(RegCheck->GetValue());
  // Showing or hiding a control does not move its neighbours, so both pages are laid out again
  // before the dialog is fitted.
  ConfBtn->GetParent()->Layout();  // the pages lay out their own sizers
  RegCLB->GetParent()->Layout();
  FitToContent(*this);
}

void TConfigForm::FormShow() {
  // Must run before the dialog is shown. It overwrites every setting from the globals, so edits
  // left from a cancelled session do not come back.
  const TConfigValues v = ConfigFromGlobals();
  DirEdit->SetValue(W(v.Folder));
  AlertCB->SetValue(v.SaveAlert);
  CheckBox->SetValue(v.Save);
  EditTime->SetValue(v.StatRefresh);
  CheckChange->SetValue(v.SaveChange);
  ChShowALRSonly->SetValue(v.ShowAlrsOnly);
  chNOPARAMS->SetValue(v.NoParams);
  EditRegTime->SetValue(v.RegRefresh);
  RegCheck->SetValue(v.RegStat);
  for (unsigned i = 0; i < RegCLB->GetCount(); ++i) {
    const std::string n = U(RegCLB->GetString(i));
    RegCLB->Check(i, std::find(v.RegChecked.begin(), v.RegChecked.end(), n) != v.RegChecked.end());
  }
  Req->SetValue(v.Req2U);
  UDPTimeEdit->SetValue(v.UdpTime);
  Req3U->SetValue(v.Req3U);
  TimeEdit_3U->SetValue(v.Time3U);
  TimeEdit_3UREG->SetValue(v.TimeReg);
  ReqPing->SetValue(v.ReqPing);
  // The stored administrator password is not loaded into the control. The field stays empty beside
  // its hint, and Values returns an empty AdminPass unless something is typed.
  EditPass->Clear();
  SoundCheck->SetValue(v.SoundOff);
  MessageCheck->SetValue(v.ShowMessage);
  // From here on font changes go into this copy, so cancelling the dialog leaves the program's
  // fonts as they were.
  fonts_ = v.Fonts;
  Size->SetValue(v.MainSize);
  ShowFonts();
  ShowByBoxes();
  Pages->SetSelection(1);  // "Мониторинг"
  RefreshGrid();
  // Starts with no account selected, which sets USER_INDEX to -1 and brings the context menu into
  // line with that.
  UserGridSelectCell(-1);
}

TConfigValues TConfigForm::Values() const {
  // The counterpart of FormShow: a setting added to one needs its line in the other, or it would
  // reach ConfigOk with the structure's default. Nothing is checked here.
  TConfigValues v;
  v.Folder = U(DirEdit->GetValue());
  v.SaveAlert = AlertCB->GetValue();
  v.Save = CheckBox->GetValue();
  v.StatRefresh = EditTime->GetValue();
  v.SaveChange = CheckChange->GetValue();
  v.ShowAlrsOnly = ChShowALRSonly->GetValue();
  v.NoParams = chNOPARAMS->GetValue();
  v.RegRefresh = EditRegTime->GetValue();
  v.RegStat = RegCheck->GetValue();
  for (unsigned i = 0; i < RegCLB->GetCount(); ++i)
    if (RegCLB->IsChecked(i)) v.RegChecked.push_back(U(RegCLB->GetString(i)));
  v.Req2U = Req->GetValue();
  v.UdpTime = UDPTimeEdit->GetValue();
  v.Req3U = Req3U->GetValue();
  v.Time3U = TimeEdit_3U->GetValue();
  v.TimeReg = TimeEdit_3UREG->GetValue();
  v.ReqPing = ReqPing->GetValue();
  v.AdminPass = U(EditPass->GetValue());
  v.SoundOff = SoundCheck->GetValue();
  v.ShowMessage = MessageCheck->GetValue();
  v.Fonts = fonts_;
  v.MainSize = Size->GetValue();
  return v;
}

bool TConfigForm::OkBtnClick() {
  // ConfigOk takes the values together with the callbacks for the running program. If it returns
  // false, the dialog stays open and keeps its entries, the typed password included.
  if (!ConfigOk(Values(), apply_)) return false;
  EditPass->Clear();
  Finish(*this, wxID_OK);
  return true;
}

void TConfigForm::RefreshGrid() {
  // The grid grows but does not shrink: with 60 accounts and 49 rows, 11 rows are appended.
  // ClearGrid then empties the cells, so rows of removed accounts become blank.
  const int rows = std::max(kGridRows, int(USERS.size()));
  if (UserGrid->GetNumberRows() < rows) UserGrid->AppendRows(rows - UserGrid->GetNumberRows());
  UserGrid->ClearGrid();
  for (std::size_t i = 0; i < USERS.size(); ++i) {
    UserGrid->SetCellValue(int(i), 0, W(USERS[i].Login));
    UserGrid->SetCellValue(int(i), 1, kMask);
  }
}

void TConfigForm::UserGridSelectCell(int row) {
  // Rows past the last account count as no selection. With three accounts, row 1 gives 1 while row
  // 10 and row -1 both give -1. The sign is tested before the cast, which would turn a negative
  // row into a huge index.
  USER_INDEX = row >= 0 && std::size_t(row) < USERS.size() ? row : -1;
  const TAddUserItem item = AddUserItem(USER_INDEX);
  AddUser->SetItemLabel(W(item.caption));
  AddUser->SetBitmap(wxArtProvider::GetBitmap(item.image == 0 ? wxART_NEW : wxART_EDIT, wxART_MENU));
  // The entry is appended or removed only when its state really changes, since a menu item must
  // not be added twice or removed when absent. Remove, unlike Delete, keeps the item object alive,
  // so it can be appended again later.
  const bool was_visible = AddMenu->FindItem(KillUser->GetId()) != nullptr;
  if (item.kill_visible && !was_visible) AddMenu->Append(KillUser);
  if (!item.kill_visible && was_visible) AddMenu->Remove(KillUser);
}

// Shown modally: under GTK a window opened beside a modal dialog takes no input.
void TConfigForm::AddUserClick() {
  UserAdd->FormShow();
  Ui().ShowModal(*UserAdd);
}

void TConfigForm::KillUserClick() {
  // Without a selected account there is nothing to act on. Otherwise the change is made at once,
  // without waiting for the settings dialog's OK.
  if (USER_INDEX < 0) return;
  move_User(USER_INDEX);
  RefreshGrid();
}

void TConfigForm::DefBtnClick() {
  // DefaultFonts works on a full set of values, so the current ones are collected and only the
  // fonts and the main size are taken back. Other controls keep what the user entered, and nothing
  // is applied until OK.
  TConfigValues v = Values();
  DefaultFonts(v);
  fonts_ = v.Fonts;
  Size->SetValue(v.MainSize);
  ShowFonts();
}

void TConfigForm::ShowFonts() {
  wxStaticText* labels[3] = {DevFont, LabelFont, TableFont};
  for (std::size_t i = 0; i < 3; ++i) {
    labels[i]->SetFont(ToFont(fonts_[i]));
    labels[i]->SetForegroundColour(ToColour(fonts_[i].Color));
    // The cached size belongs to the old font; dropping it lets FitToContent below make room for
    // the new one.
    labels[i]->InvalidateBestSize();
    labels[i]->Refresh();
  }
  FitToContent(*this);
}

void TConfigForm::FontBtnClick(int index) {
  wxFontData data;
  data.SetInitialFont(ToFont(fonts_[std::size_t(index)]));
  data.SetColour(ToColour(fonts_[std::size_t(index)].Color));
  // Asks the font dialog to offer effects such as underline, strikeout and colour, which FromFont
  // reads back.
  data.EnableEffects(true);
  wxFontDialog d(this, data);
  if (Ui().ShowModal(d) != wxID_OK) return;
  const wxFontData& chosen = d.GetFontData();
  // The old entry is passed along as well, so that FromFont can keep its colour integer when the
  // colour was not changed.
  fonts_[std::size_t(index)] = FromFont(chosen.GetChosenFont(), chosen.GetColour(), fonts_[std::size_t(index)]);
  ShowFonts();
}

// ---------------------------------------------------------------------------------
// Opening from the main window
// ---------------------------------------------------------------------------------

void MenuOprosClick(TFmain& main) {
  // Nothing is built or shown unless the administrator check passes.
  if (!CheckAdmin()) return;
  // The callbacks hold a reference to the main window. This is sound because the dialog that owns
  // them is a local object here, and ShowModal returns before it is destroyed.
  TConfigApply apply;
  apply.error = [&main](const std::string& t) { Ui().Message(&main, t, "Ошибка", BoxIcon::Error); };
  apply.timers = [&main] {
    const int udp = std::max(1, int(CFG_2U_SENDER_TIME));
    // Starting a running timer again gives it the new interval. One that is stopped stays stopped,
    // so changing settings does not begin polling.
    if (main.UPDSenderTimer.IsRunning()) main.UPDSenderTimer.Start(udp);
    // This timer runs at half the period: 1000 gives 500. With a period of 1 the integer division
    // yields 0, which is raised to 1.
    if (main.UPSUPDSender.IsRunning()) main.UPSUPDSender.Start(std::max(1, udp / 2));
    // The setting is in minutes and the timer takes milliseconds: 5 becomes 5 * 60 * 1000 =
    // 300000. Zero or less counts as one minute. The regenerator timer below follows the same
    // rule.
    if (CFG_SAVE) main.SaveTimer.Start(std::max(1, int(CFG_STAT_REFRESH)) * 60 * 1000);
    else main.SaveTimer.Stop();
    if (CFG_REG_STAT) main.RegTimer.Start(std::max(1, int(CFG_REG_REFRESH)) * 60 * 1000);
    else main.RegTimer.Stop();
  };
  apply.main_font = [&main] {
    main.AlarmGrid->ReSize_AlarmGrid(FONTS[3].Size);
    wxFont f = main.MainTree->GetFont();
    // The tree's font does not go below 6 points, whereas the alarm grid above receives the size
    // as stored.
    f.SetPointSize(std::max(6, int(FONTS[3].Size)));
    main.MainTree->SetFont(f);
  };
  apply.maps = [&main] {
    // Both map views are rebuilt so they pick up the new fonts; the hook then tells any other
    // listener, if one is set.
    main.ScrollBox->Rebuild();
    main.GrScrollBox->Rebuild();
    if (ConfigHooks().on_fonts_changed) ConfigHooks().on_fonts_changed();
  };
  apply.only_alarms_off = [] {
    if (ConfigHooks().on_only_alarms_off) ConfigHooks().on_only_alarms_off();
  };
  TConfigForm d(&main, std::move(apply));
  d.FormShow();
  Ui().ShowModal(d);
}
