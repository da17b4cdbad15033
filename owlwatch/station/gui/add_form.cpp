/*
 * Builds two modal dialogs over a separate model: one edits a node, the other the names of eight
 * sensors. The node dialog's controls are filled from a field structure the model prepares, and
 * read back into such a structure when the user stores; the model decides whether the data is
 * accepted and which fields a device kind shows. The chosen icon path lives in the global
 * ADD_ICO_PATH, which the load button, the check box and the preview share. Each change of visible
 * controls ends in FitToContent, so the window follows its content.
 */
#include "add_form.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <filesystem>

#include "images.h"
#include "ui_dialogs.h"

namespace {
wxStaticText* Label(wxWindow* p, const char* t) { return new wxStaticText(p, wxID_ANY, W(t)); }
}  // namespace

TAddForm::TAddForm(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Добавить узел"), wxDefaultPosition, wxDefaultSize, wxCAPTION) {
  auto* params_box = new wxStaticBoxSizer(wxVERTICAL, this, W("Параметры"));
  wxWindow* pb = params_box->GetStaticBox();
  // The grid has two columns and fills in the order of the Add calls, so each label must be added
  // right before its control. A pair hidden together leaves no empty row, which is why
  // TypeRadChange hides labels along with their fields.
  auto* grid = new wxFlexGridSizer(2, 4, 6);
  // wxTE_PROCESS_ENTER makes a text control send wxEVT_TEXT_ENTER; without it the Enter binding
  // further down would not fire for that field.
  IPEdit = new wxTextCtrl(pb, wxID_ANY, "", wxDefaultPosition, wxSize(265, -1), wxTE_PROCESS_ENTER);
  NameEdit = new wxTextCtrl(pb, wxID_ANY, W("Узел 1"), wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
  chNotShowName = new wxCheckBox(pb, wxID_ANY, W("Не показывать"));
  LoginEdit = new wxTextCtrl(pb, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
  PassEdit = new wxTextCtrl(pb, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER | wxTE_PASSWORD);
  AppPathEdit = new wxTextCtrl(pb, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
  AppParamEdit = new wxTextCtrl(pb, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
  TypeRad = new wxChoice(pb, wxID_ANY);
  // Items are appended in KIND_LIST order, so the selection index equals the position in
  // KIND_LIST. type_index relies on this, while TypeRadChange and the preview go by the item's
  // text through GetType.
  for (const auto& k : KIND_LIST) TypeRad->Append(W(k.text));
  // Spin edits and the pair box take the width their toolkit needs for value and buttons.
  TraktEdit = new wxSpinCtrl(pb, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 1000, 0);
  const wxString pairs[] = {"A", "B"};
  ParaEdit = new wxComboBox(pb, wxID_ANY, "A", wxDefaultPosition, wxDefaultSize, 2, pairs);
  SlotEdit = new wxSpinCtrl(pb, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 22, 1);
  DatName = new wxCheckBox(pb, wxID_ANY, W("Не использовать стандартные имена датчиков"));
  DatConf = new wxButton(pb, wxID_ANY, W("Настроить"));
  ButShowPicPanel = new wxToggleButton(pb, wxID_ANY, W("Иконка"));

  grid->Add(Label(pb, "Введите IP-адрес узла"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(IPEdit);
  grid->Add(Label(pb, "Имя узла"), 0, wxALIGN_CENTER_VERTICAL);
  auto* name_row = new wxBoxSizer(wxHORIZONTAL);
  name_row->Add(NameEdit);
  name_row->Add(chNotShowName, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
  grid->Add(name_row);
  grid->Add(Label(pb, "Тип устройства"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(TypeRad);
  grid->Add(LabLogin = Label(pb, "Логин"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(LoginEdit);
  grid->Add(LabPass = Label(pb, "Пароль"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(PassEdit);
  grid->Add(LabApp = Label(pb, "Приложение"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(AppPathEdit);
  grid->Add(LabParams = Label(pb, "Параметры"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(AppParamEdit);
  grid->Add(LabTrakt = Label(pb, "№ в тракте"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(TraktEdit);
  grid->Add(LabPara = Label(pb, "Пара"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(ParaEdit);
  grid->Add(LabSlot = Label(pb, "№ слота"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(SlotEdit);
  params_box->Add(grid, 0, wxALL, 4);
  auto* dat_row = new wxBoxSizer(wxHORIZONTAL);
  dat_row->Add(DatName, 0, wxALIGN_CENTER_VERTICAL);
  dat_row->Add(DatConf, 0, wxLEFT, 6);
  params_box->Add(dat_row, 0, wxALL, 4);
  params_box->Add(ButShowPicPanel, 0, wxALL, 4);

  PanelChangeICO = new wxPanel(this);
  auto* ico_box = new wxStaticBoxSizer(wxVERTICAL, PanelChangeICO, W("Загрузка иконки"));
  wxWindow* ib = ico_box->GetStaticBox();
  ChUnstdICO = new wxCheckBox(ib, wxID_ANY, W("Не стандартная"));
  ButLoadICO = new wxButton(ib, wxID_ANY, W("Выбрать..."));
  LabFname = new wxStaticText(ib, wxID_ANY, W("Файл:   ....\\my.ico"));
  ChTranspar = new wxCheckBox(ib, wxID_ANY, W("Прозрачный фон"));
  ChTranspar->SetValue(true);
  // Loading and transparency start disabled, matching an unticked ChUnstdICO; the check box
  // handler below enables and disables the two together.
  ButLoadICO->Disable();
  ChTranspar->Disable();
  ico_box->Add(ChUnstdICO, 0, wxALL, 3);
  ico_box->Add(ButLoadICO, 0, wxALL, 3);
  ico_box->Add(LabFname, 0, wxALL, 3);
  ico_box->Add(ChTranspar, 0, wxALL, 3);
  PanelChangeICO->SetSizer(ico_box);

  PanelImg = new wxPanel(this);
  auto* img_box = new wxStaticBoxSizer(wxVERTICAL, PanelImg, W("Просмотр иконки"));
  wxWindow* vb = img_box->GetStaticBox();
  Preview = new wxPanel(vb, wxID_ANY, wxDefaultPosition, wxSize(62, 62));
  // wxAutoBufferedPaintDC requires this background style: the paint handler then draws the whole
  // surface itself, background included.
  Preview->SetBackgroundStyle(wxBG_STYLE_PAINT);
  Preview->Bind(wxEVT_PAINT, &TAddForm::OnPreviewPaint, this);
  // wxRB_GROUP starts a new group, and the three buttons after it join that group, so exactly one
  // state at a time can be picked for the preview.
  chNorma = new wxRadioButton(vb, wxID_ANY, W("Норма"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  chAvaria = new wxRadioButton(vb, wxID_ANY, W("Авария"));
  chNoAns = new wxRadioButton(vb, wxID_ANY, W("Нет ответа"));
  chOff = new wxRadioButton(vb, wxID_ANY, W("Выключено"));
  img_box->Add(Preview, 0, wxALL, 3);
  for (auto* r : {chNorma, chAvaria, chNoAns, chOff}) {
    img_box->Add(r, 0, wxALL, 2);
    r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Preview->Refresh(); });
  }
  PanelImg->SetSizer(img_box);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(params_box, 0, wxALL, 6);
  auto* icons = new wxBoxSizer(wxVERTICAL);
  icons->Add(PanelChangeICO, 0, wxALL, 4);
  icons->Add(PanelImg, 0, wxALL, 4);
  top->Add(icons);
  AddBtn = new wxButton(this, wxID_ANY, W("Добавить"));
  CancelBtn = new wxButton(this, wxID_CANCEL, W("Отмена"));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(AddBtn, 0, wxALL, 4);
  buttons->Add(CancelBtn, 0, wxALL, 4);
  main_sizer_ = new wxBoxSizer(wxVERTICAL);
  main_sizer_->Add(top);
  main_sizer_->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
  SetSizer(main_sizer_);

  AddBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Store(); });
  CancelBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
  // Enter in any of these text fields does the same as the add button, including the model's check
  // and its error message.
  for (auto* e : {IPEdit, NameEdit, LoginEdit, PassEdit, AppPathEdit, AppParamEdit})
    e->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Store(); });
  TypeRad->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { TypeRadChange(); });
  // The button for sensor names is of use only while the box is ticked, so it appears and
  // disappears with it and the dialog is refitted.
  DatName->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    DatConf->Show(DatName->GetValue());
    FitToContent(*this);
  });
  DatConf->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    TDatForm d(this);
    d.FormShow();
    Ui().ShowModal(d);
  });
  ChUnstdICO->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    const bool on = ChUnstdICO->GetValue();
    ChTranspar->Enable(on);
    ButLoadICO->Enable(on);
    // Ticking the box changes the label but does not call ICO_REFRESH: with no path chosen yet,
    // that call would untick the box again at once. Unticking drops the path, and the refresh then
    // brings back the kind's own picture.
    if (on) {
      LabFname->SetLabel(W("Файл: не загружен"));
    } else {
      ChTranspar->SetValue(true);
      ADD_ICO_PATH.clear();
      ICO_REFRESH();
    }
  });
  ButLoadICO->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const std::string p = Ui().OpenFile(this, "Открыть изображение", "Pics (bmp&jpg)|*.bmp;*.jpg;*.png", "");
    // An empty result means no file was picked, so an earlier path stays. ICO_REFRESH runs either
    // way and checks that the path still exists.
    if (!p.empty()) ADD_ICO_PATH = p;
    ICO_REFRESH();
  });
  ChTranspar->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Preview->Refresh(); });
  ButShowPicPanel->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { Layout2(); });
  // Must come after all controls, bindings and main_sizer_ are set up, since F_Show writes to
  // nearly every control and refits the window.
  F_Show();
  CentreOnParent();
}

void TAddForm::Layout2() {
  const bool down = ButShowPicPanel->GetValue();
  PanelChangeICO->Show(down);
  PanelImg->Show(down);
  FitToContent(*this);
}

void TAddForm::OnPreviewPaint(wxPaintEvent&) {
  // Draws a plate in the colour of the selected state with the icon on top. The plate is 34 pixels
  // wide at offset 14, which centres it in the 62 pixel panel (14 + 34 + 14) and leaves a margin
  // of 2 around a 30 pixel picture placed at 16.
  wxAutoBufferedPaintDC dc(Preview);
  dc.SetBackground(wxBrush(Preview->GetParent()->GetBackgroundColour()));
  dc.Clear();
  wxColour c(0, 255, 0);
  if (chAvaria->GetValue()) c = wxColour(255, 0, 0);
  else if (chNoAns->GetValue()) c = wxColour(255, 255, 0);
  else if (chOff->GetValue()) c = wxColour(240, 240, 240);
  dc.SetBrush(wxBrush(c));
  dc.SetPen(wxPen(*wxBLACK, 2));
  dc.DrawRoundedRectangle(14, 14, 34, 34, 6);
  wxBitmap pic;
  if (!ADD_ICO_PATH.empty()) {
    // Silences wxWidgets' own error messages while the file loads. A paint handler may run many
    // times, and a damaged image would otherwise raise a message on each run; here it just leaves
    // pic invalid.
    wxLogNull quiet;
    wxImage img;
    if (img.LoadFile(W(ADD_ICO_PATH)) && img.IsOk()) pic = wxBitmap(img.Scale(30, 30));
  }
  // Reached with an invalid bitmap when no path is set or the file could not be loaded; the
  // picture of the selected device kind is used instead.
  if (!pic.IsOk()) pic = PlatePicture(KindPicture(GetType(U(TypeRad->GetStringSelection()))));
  // Centres pictures of other sizes in the 30 pixel area: a 16 pixel wide one starts at 16 + (30 -
  // 16) / 2 = 23, a 30 pixel one at 16.
  dc.DrawBitmap(pic, 16 + (30 - pic.GetWidth()) / 2, 16 + (30 - pic.GetHeight()) / 2, true);
}

void TAddForm::F_Show() {
  // The current contents of these controls go into f_ first, so the model's F_Show starts from
  // what they last held and overwrites what it wants to. The name and the device kind are not
  // handed over this way.
  f_.login = U(LoginEdit->GetValue());
  f_.pass = U(PassEdit->GetValue());
  f_.app_path = U(AppPathEdit->GetValue());
  f_.app_params = U(AppParamEdit->GetValue());
  f_.trakt = TraktEdit->GetValue();
  f_.pair = U(ParaEdit->GetValue());
  f_.slot = SlotEdit->GetValue();
  f_.ip = U(IPEdit->GetValue());
  ::F_Show(f_);
  // Raising the toggle here makes the Layout2 call at the end hide both icon panels, so the dialog
  // starts in its compact form.
  ButShowPicPanel->SetValue(false);
  chNorma->SetValue(true);
  SetTitle(W(f_.caption));
  AddBtn->SetLabel(W(f_.add_btn));
  IPEdit->SetValue(W(f_.ip));
  IPEdit->Enable(f_.ip_enabled);
  NameEdit->SetValue(W(f_.name));
  chNotShowName->SetValue(f_.not_show_name);
  LoginEdit->SetValue(W(f_.login));
  PassEdit->SetValue(W(f_.pass));
  AppPathEdit->SetValue(W(f_.app_path));
  AppParamEdit->SetValue(W(f_.app_params));
  // Setting a selection from code sends no wxEVT_CHOICE, hence the explicit TypeRadChange call
  // below, which reads this selection and so must follow it.
  TypeRad->SetSelection(f_.type_index);
  TraktEdit->SetValue(f_.trakt);
  ParaEdit->SetValue(W(f_.pair));
  SlotEdit->SetValue(f_.slot);
  ChTranspar->SetValue(f_.transparent);
  TypeRadChange();
  // Has to follow TypeRadChange, which unticks DatName and hides DatConf; set earlier, the node's
  // stored choice would be lost.
  DatName->SetValue(f_.dat_name);
  DatConf->Show(f_.dat_name);
  ICO_REFRESH();
  Layout2();
}

void TAddForm::TypeRadChange() {
  // Turns the selected text into a kind, asks the model for that kind's layout and shows or hides
  // each label with its field. It runs on a user's choice and from F_Show.
  const int kind = GetType(U(TypeRad->GetStringSelection()));
  const TFieldLayout l = ShowType(kind);
  // The sensor name controls are reset on every change of kind, so a tick made for one kind does
  // not carry over to the next; DatName reappears below if the layout has it.
  DatConf->Hide();
  DatName->Hide();
  DatName->SetValue(false);
  IPEdit->SetMinSize(wxSize(l.ip_width, -1));
  for (wxWindow* w : {static_cast<wxWindow*>(LoginEdit), static_cast<wxWindow*>(PassEdit),
                      static_cast<wxWindow*>(LabLogin), static_cast<wxWindow*>(LabPass)})
    w->Show(l.login);
  for (wxWindow* w : {static_cast<wxWindow*>(AppPathEdit), static_cast<wxWindow*>(AppParamEdit),
                      static_cast<wxWindow*>(LabApp), static_cast<wxWindow*>(LabParams)})
    w->Show(l.app);
  TraktEdit->Show(l.trakt);
  LabTrakt->Show(l.trakt);
  TraktEdit->SetRange(l.trakt_min, l.trakt_max);
  ParaEdit->Show(l.pair);
  LabPara->Show(l.pair);
  // The model's width is a lower bound only: where the toolkit needs more for the text and the
  // drop-down button, its best size wins.
  ParaEdit->SetMinSize(wxSize(std::max(l.pair_width, ParaEdit->GetBestSize().x), -1));
  SlotEdit->Show(l.slot);
  LabSlot->Show(l.slot);
  DatName->Show(l.datname);
  ICO_REFRESH();
  if (main_sizer_) FitToContent(*this);
}

void TAddForm::ICO_REFRESH() {
  std::error_code ec;
  // The overload with an error code does not throw; it returns false on failure, so a path that
  // cannot be examined is dropped just like a missing file.
  if (!ADD_ICO_PATH.empty() && !std::filesystem::exists(ADD_ICO_PATH, ec)) ADD_ICO_PATH.clear();
  if (!ADD_ICO_PATH.empty()) {
    // The box follows the path here, whatever the user ticked before. SetValue on a check box
    // sends no event, so the handler that calls this method is not entered again.
    ChUnstdICO->SetValue(true);
    LabFname->SetLabel(W(LabFnameText(ADD_ICO_PATH)));
    LabFname->SetToolTip(W(ADD_ICO_PATH));
  } else {
    ChUnstdICO->SetValue(false);
    LabFname->SetLabel(W(LabFnameText("")));
  }
  Preview->Refresh();
}

TAddFormFields TAddForm::Fields() const {
  // Starts from the structure F_Show filled, so members without a control here keep the model's
  // values; everything the user can edit is then overwritten.
  TAddFormFields f = f_;
  f.ip = U(IPEdit->GetValue());
  f.name = U(NameEdit->GetValue());
  f.not_show_name = chNotShowName->GetValue();
  f.login = U(LoginEdit->GetValue());
  f.pass = U(PassEdit->GetValue());
  f.app_path = U(AppPathEdit->GetValue());
  f.app_params = U(AppParamEdit->GetValue());
  f.type_index = TypeRad->GetSelection();
  f.trakt = TraktEdit->GetValue();
  f.pair = U(ParaEdit->GetValue());
  f.slot = SlotEdit->GetValue();
  f.dat_name = DatName->GetValue();
  f.transparent = ChTranspar->GetValue();
  return f;
}

bool TAddForm::Store() {
  const TStoreResult r = AddBtnClick(Fields());
  if (!r.ok) {
    // A refusal for lack of rights shows no message from this dialog. Every other error is shown,
    // and in both cases the window stays open with its entries intact.
    if (r.error != NO_RIGHTS_TEXT) Ui().Message(this, r.error, "Узел", BoxIcon::Error);
    return false;
  }
  // EndModal is valid only inside a modal loop, so a dialog shown without one is hidden instead.
  if (IsModal()) EndModal(wxID_OK);
  else Hide();
  return true;
}

TDatForm::TDatForm(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Название датчиков"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU) {
  Grid = new wxGrid(this, wxID_ANY);
  Grid->CreateGrid(8, 2);
  Grid->HideRowLabels();
  Grid->HideColLabels();
  Grid->SetColSize(0, 23);
  Grid->SetColSize(1, 155);  // at least; widened to the longest name
  for (int r = 0; r < 8; ++r) Grid->SetReadOnly(r, 0);
  // Creates the two buttons and sets both pointers, so the bindings below must come after it.
  wxSizer* b = OkCancelRow(this, OkBtn, CancelBtn, wxID_OK);
  auto* s = new wxBoxSizer(wxVERTICAL);
  s->Add(Grid, 1, wxEXPAND | wxALL, 6);
  s->Add(b, 0, wxALIGN_RIGHT);
  SetSizerAndFit(s);
  OkBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OkBtnClick(); });
  CancelBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelBtnClick(); });
  Grid->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& e) {
    // Skip lets the grid finish its own handling, and CallAfter delays the refit until this event
    // is done, so the column is not resized in the middle of a cell change.
    e.Skip();
    CallAfter([this] { FitNames(); });
  });
  CentreOnParent();
}

void TDatForm::FormShow() {
  // Copies the model's eight names into the second column and numbers the rows from 1, so name
  // index 0 stands beside "1". Must be called before the dialog is shown, as the constructor
  // leaves the cells empty.
  const auto names = DatFormShow();
  for (int r = 0; r < 8; ++r) {
    Grid->SetCellValue(r, 0, wxString::Format("%d", r + 1));
    Grid->SetCellValue(r, 1, W(names[std::size_t(r)]));
  }
  FitNames();
}

void TDatForm::FitNames() {
  // The false argument keeps the fitted width from becoming the column's minimum, so it can shrink
  // again after a long name is shortened. Below 155 the width is raised back to 155.
  Grid->AutoSizeColumn(1, false);
  if (Grid->GetColSize(1) < 155) Grid->SetColSize(1, 155);
  // The old minimum and the cached best size are dropped before measuring; otherwise the grid
  // would keep the size it had with the earlier names.
  Grid->SetMinSize(wxSize(-1, -1));
  Grid->InvalidateBestSize();
  Grid->SetMinSize(Grid->GetBestSize());
  FitToContent(*this);
}

void TDatForm::OkBtnClick() {
  // A cell still being edited has not yet passed its text to the grid. Saving it first means the
  // name being typed is included when OK is pressed.
  if (Grid->IsCellEditControlEnabled()) Grid->SaveEditControlValue();
  std::array<std::string, 8> names;
  for (int r = 0; r < 8; ++r) names[std::size_t(r)] = U(Grid->GetCellValue(r, 1));
  DatFormOk(names);
  if (IsModal()) EndModal(wxID_OK);
  else Hide();
}

void TDatForm::CancelBtnClick() {
  // The model is told about the cancel before the window closes; the grid's contents are not read.
  DatFormCancel();
  if (IsModal()) EndModal(wxID_CANCEL);
  else Hide();
}
