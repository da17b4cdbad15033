/*
 * The main window as a view of the core's form. A control's event writes its value into the core's
 * fields, calls the core's handler if there is one, and then Sync copies the whole state of the
 * core back to the controls. Timer ticks and datagrams take the same way, the datagrams after a
 * move from the socket's reader thread to the main thread. Messages and questions from the core
 * come back through Message and Confirm. Sync needs the controls, so BuildControls has to run
 * before it.
 */
#include "main_window.h"

#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/gbsizer.h>

#include <algorithm>
#include <cctype>

#include "about_box.h"
#include "found_window.h"
#include "packet.h"

namespace jibgui {

// When set, these take the place of the message and question boxes. They are static, so they hold
// for any MainWindow.
std::function<void(const std::string&, const std::string&, jib::MsgIcon)> MainWindow::message_hook;
std::function<bool(const std::string&, const std::string&, jib::MsgIcon)> MainWindow::confirm_hook;

// Core texts are UTF-8 and controls hold wxString; W and U convert between them. W reads a C
// string, so an embedded zero byte ends the text.
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// Turns the line ends of the core's texts, CR or CR LF, into the single LF used for the boxes:
// "a\r\nb\rc" becomes "a\nb\nc".
wxString MessageText(const std::string& text) {
  std::string t;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      t += '\n';
      // Skips the LF of a pair, which would otherwise give an empty line.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      t += text[i];
    }
  }
  return W(t);
}

namespace {

long icon_style(jib::MsgIcon icon) {
  switch (icon) {
    case jib::MsgIcon::Information: return wxICON_INFORMATION;
    case jib::MsgIcon::Warning: return wxICON_WARNING;
    case jib::MsgIcon::Error: return wxICON_ERROR;
    case jib::MsgIcon::Question: return wxICON_QUESTION;
  }
  return 0;
}

wxStaticText* label(wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, W(text)); }

wxTextCtrl* edit(wxWindow* parent, int width, long style = 0) {
  return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), style);
}

void set_text(wxTextCtrl* c, const std::string& v) {
  const wxString w = W(v);
  // ChangeValue sends no text event, unlike SetValue. Equal text is left alone so that the caret
  // stays in place while the user types.
  if (c->GetValue() != w) c->ChangeValue(w);
}

void set_check(wxCheckBox* c, bool v) {
  if (c->GetValue() != v) c->SetValue(v);
}

// "XX-XX-XX" from whatever the MAC field holds: letters and digits in upper case, "_"
// where a character is missing.
std::string mac_mask_text(const std::string& in) {
  std::string chars;
  for (char c : in) {
    if (c == '_') {
      chars += '_';
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      chars += char(std::toupper(static_cast<unsigned char>(c)));
    }
    if (chars.size() == 6) break;
  }
  // Pads a short input: "1a-2" is collected as "1A2", becomes "1A2___" and is returned as
  // "1A-2_-__". The result has 8 characters for any input.
  chars.resize(6, '_');
  return chars.substr(0, 2) + "-" + chars.substr(2, 2) + "-" + chars.substr(4, 2);
}

}  // namespace

// Creation in two steps: the constructor makes controls and wiring, then the core starts on them.
// Gives null when FormCreate fails; otherwise the window is filled but not yet shown, which is
// left to the caller.
MainWindow* MainWindow::Create(const MainWindowOptions& options) {
  auto* w = new MainWindow(options);
  if (!w->core_.FormCreate(options.args, options.settings_file, options.default_port)) {
    // A frame is given up through Destroy, not delete, so that events still pending for it are
    // dealt with first.
    w->Destroy();
    return nullptr;
  }
  w->core_.FormShow();
  w->Sync();
  return w;
}

// The deliver function runs on the reader thread, where controls must not be touched. It therefore
// moves the datagram into a CallAfter call, and OnDatagram runs later on the main thread.
MainWindow::MainWindow(const MainWindowOptions& options)
    : wxFrame(nullptr, wxID_ANY, W(jib::kStartCaption), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)),
      options_(options),
      timer_(this),
      transport_(options.bind_ip,
                 [this](plat::UdpDatagram d) { CallAfter([this, d = std::move(d)] { OnDatagram(d); }); }),
      core_(*this, transport_, timer_) {
  BuildControls();
  // FoundWindow takes its reference to the core from this window while it is being constructed.
  found_ = new FoundWindow(this);
  Bind(wxEVT_TIMER, &MainWindow::OnTimer, this);
  Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnClose, this);
}

MainWindow::~MainWindow() {
  timer_.Stop();
  transport_.Close();  // no datagram is handed to this window any more
}

// Creates the controls group by group from top to bottom, lays them out, and ties them to the
// core's fields at the end, once all of them exist.
void MainWindow::BuildControls() {
  auto* root = new wxPanel(this);
  auto* top = new wxBoxSizer(wxVERTICAL);

  // ---- gbxPassword
  auto* gbxPassword = new wxStaticBoxSizer(wxHORIZONTAL, root);
  wxWindow* gp = gbxPassword->GetStaticBox();
  txtLocalIP = edit(gp, 120);
  txtPassword = edit(gp, 80, wxTE_PASSWORD);
  // Matches the 6 password bytes that a request carries.
  txtPassword->SetMaxLength(6);
  auto* lblLocalPort = label(gp, "UDP порт:");
  txtLocalPort = edit(gp, 60);
  // The port field stays hidden and disabled, yet it is bound and filled by Sync like the others.
  lblLocalPort->Hide();
  txtLocalPort->Hide();
  txtLocalPort->Disable();
  gbxPassword->Add(label(gp, "IP:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  gbxPassword->Add(txtLocalIP, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  gbxPassword->Add(label(gp, "пароль:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  gbxPassword->Add(txtPassword, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  gbxPassword->Add(lblLocalPort, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  gbxPassword->Add(txtLocalPort, 0, wxALIGN_CENTER_VERTICAL);
  top->Add(gbxPassword, 0, wxEXPAND | wxALL, 4);

  // ---- PanelMAC (production only, hidden)
  PanelMAC = new wxPanel(root);
  {
    auto* s = new wxBoxSizer(wxVERTICAL);
    auto* warn = label(PanelMAC, "! Только для использования производством компании Korvel !");
    warn->SetForegroundColour(*wxRED);
    s->Add(warn, 0, wxALL, 2);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    chkMAC = new wxCheckBox(PanelMAC, wxID_ANY, W("ИзменитьMAC-адрес:"));
    txtMAC = edit(PanelMAC, 80);
    txtMAC->SetMaxLength(8);
    chkIncMAC = new wxCheckBox(PanelMAC, wxID_ANY, W("автоинкремент"));
    line->Add(chkMAC, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    line->Add(label(PanelMAC, "02-4E-B7-"), 0, wxALIGN_CENTER_VERTICAL);
    line->Add(txtMAC, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    line->Add(chkIncMAC, 0, wxALIGN_CENTER_VERTICAL);
    s->Add(line, 0, wxALL, 2);
    PanelMAC->SetSizer(s);
  }
  // This panel and the two further down start hidden; Sync shows them when the core's state asks
  // for it.
  PanelMAC->Hide();
  top->Add(PanelMAC, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);

  // ---- PanelNetNEW
  NewParamBox = new wxToggleButton(root, wxID_ANY, W("Параметры подключения..."));
  top->Add(NewParamBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
  gbxNetwork = new wxPanel(root);
  {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, gbxNetwork);
    wxWindow* gb = box->GetStaticBox();
    auto* g = new wxGridBagSizer(4, 6);
    txtNewLocalIP = edit(gb, 120);
    txtNewLocalPort = edit(gb, 70);
    txtNewPassword = edit(gb, 80, wxTE_PASSWORD);
    txtNewPassword->SetMaxLength(6);
    txtMask = edit(gb, 120);
    txtGate = edit(gb, 120);
    wxArrayString bauds, parities, stops;
    // The lists are filled in the order of the core's arrays, so a selection index is also an
    // index into those arrays.
    for (const char* b : jib::kBaudItems) bauds.Add(W(b));
    for (const char* p : jib::kParityItems) parities.Add(W(p));
    for (const char* s : jib::kStopBitsItems) stops.Add(W(s));
    cboBaudRate = new wxChoice(gb, wxID_ANY, wxDefaultPosition, wxSize(140, -1), bauds);
    cboParity = new wxChoice(gb, wxID_ANY, wxDefaultPosition, wxSize(70, -1), parities);
    cboStopbits = new wxChoice(gb, wxID_ANY, wxDefaultPosition, wxSize(60, -1), stops);
    EditDelay = edit(gb, 50);
    EditDelay->SetMaxLength(3);
    ChbProtuh = new wxCheckBox(gb, wxID_ANY, W("Отключать неактивные IP"));
    ChbPrior = new wxCheckBox(gb, wxID_ANY, W("Включить приоритет IP"));
    ChPortAnswer = new wxCheckBox(gb, wxID_ANY, W("Отвечать на UDP порт источника"));
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    g->Add(label(gb, "IP:"), wxGBPosition(0, 0), wxDefaultSpan, right);
    g->Add(txtNewLocalIP, wxGBPosition(0, 1));
    g->Add(label(gb, "UDP порт:"), wxGBPosition(0, 2), wxDefaultSpan, right);
    g->Add(txtNewLocalPort, wxGBPosition(0, 3));
    g->Add(label(gb, "Пароль:"), wxGBPosition(1, 0), wxDefaultSpan, right);
    g->Add(txtNewPassword, wxGBPosition(1, 1));
    g->Add(label(gb, "Маска:"), wxGBPosition(2, 0), wxDefaultSpan, right);
    g->Add(txtMask, wxGBPosition(2, 1));
    g->Add(label(gb, "Шлюз:"), wxGBPosition(2, 2), wxDefaultSpan, right);
    g->Add(txtGate, wxGBPosition(2, 3));
    auto* uart = new wxBoxSizer(wxHORIZONTAL);
    uart->Add(cboBaudRate, 0, wxRIGHT, 4);
    uart->Add(cboParity, 0, wxRIGHT, 4);
    uart->Add(cboStopbits, 0);
    g->Add(label(gb, "UART:"), wxGBPosition(3, 0), wxDefaultSpan, right);
    g->Add(uart, wxGBPosition(3, 1), wxGBSpan(1, 3));
    g->Add(label(gb, "T буфера, мс:"), wxGBPosition(4, 0), wxDefaultSpan, right);
    g->Add(EditDelay, wxGBPosition(4, 1));
    box->Add(g, 0, wxALL, 4);
    box->Add(ChbProtuh, 0, wxLEFT | wxTOP, 4);
    box->Add(ChbPrior, 0, wxLEFT | wxTOP, 4);
    box->Add(ChPortAnswer, 0, wxLEFT | wxTOP | wxBOTTOM, 4);
    auto* s = new wxBoxSizer(wxVERTICAL);
    s->Add(box, 1, wxEXPAND);
    gbxNetwork->SetSizer(s);
  }
  gbxNetwork->Hide();
  top->Add(gbxNetwork, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);

  // ---- PanelAccesLabl
  CheckRemoteIPs = new wxCheckBox(root, wxID_ANY, W("Список доступа"));
  top->Add(CheckRemoteIPs, 0, wxLEFT | wxTOP, 8);
  PanelAccessList = new wxPanel(root);
  {
    auto* g = new wxFlexGridSizer(5, 3, 6);
    // Five columns: number, check box, IP, port and VLAN. The two empty cells fill the title row
    // above the first two; without them the titles would slide to the left.
    g->Add(0, 0);
    g->Add(0, 0);
    g->Add(label(PanelAccessList, "IP"), 0, wxALIGN_CENTER_HORIZONTAL);
    g->Add(label(PanelAccessList, "Порт"), 0, wxALIGN_CENTER_HORIZONTAL);
    CheckVLANs = new wxCheckBox(PanelAccessList, wxID_ANY, W("VLAN:"));
    g->Add(CheckVLANs);
    for (int i = 0; i < 8; ++i) {
      g->Add(label(PanelAccessList, (std::to_string(i + 1) + ".").c_str()), 0, wxALIGN_CENTER_VERTICAL);
      chkRemoteIP[std::size_t(i)] = new wxCheckBox(PanelAccessList, wxID_ANY, wxEmptyString);
      txtRemoteIP[std::size_t(i)] = edit(PanelAccessList, 120);
      txtRemotePort[std::size_t(i)] = edit(PanelAccessList, 70);
      txtVLAN[std::size_t(i)] = edit(PanelAccessList, 60);
      g->Add(chkRemoteIP[std::size_t(i)], 0, wxALIGN_CENTER_VERTICAL);
      g->Add(txtRemoteIP[std::size_t(i)]);
      g->Add(txtRemotePort[std::size_t(i)]);
      g->Add(txtVLAN[std::size_t(i)]);
    }
    auto* s = new wxBoxSizer(wxVERTICAL);
    s->Add(g, 0, wxALL, 4);
    s->Add(label(PanelAccessList, "*Одновременно поддерживается до 4 соединений"), 0, wxALL, 4);
    PanelAccessList->SetSizer(s);
  }
  PanelAccessList->Hide();
  top->Add(PanelAccessList, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);

  // ---- PanelControl
  auto* controls = new wxBoxSizer(wxHORIZONTAL);
  btnRead = new wxButton(root, wxID_ANY, W("Считать"));
  ButFind = new wxBitmapButton(root, wxID_ANY, wxArtProvider::GetBitmap(wxART_FIND, wxART_BUTTON));
  ButFind->SetToolTip(W("Поиск устройств"));
  btnWrite = new wxButton(root, wxID_ANY, W("Записать"));
  openBut = new wxBitmapButton(root, wxID_ANY, wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_BUTTON));
  SaveBut = new wxBitmapButton(root, wxID_ANY, wxArtProvider::GetBitmap(wxART_FILE_SAVE, wxART_BUTTON));
  btnClose = new wxButton(root, wxID_ANY, W("&Выйти"));
  btnHelp = new wxButton(root, wxID_ANY, W("?"), wxDefaultPosition, wxSize(30, -1));
  btnHelp->SetToolTip(W("Справка"));
  btnHelp->Hide();
  controls->Add(btnRead, 0, wxRIGHT, 4);
  controls->Add(ButFind, 0, wxRIGHT, 4);
  controls->Add(btnWrite, 0, wxRIGHT, 12);
  controls->Add(openBut, 0, wxRIGHT, 4);
  controls->Add(SaveBut, 0, wxRIGHT, 12);
  controls->AddStretchSpacer();
  controls->Add(btnHelp, 0, wxRIGHT, 4);
  controls->Add(btnClose, 0);
  top->Add(controls, 0, wxEXPAND | wxALL, 4);

  // The range is the core's maximum, to which Sync also limits the value.
  ProgressBar1 = new wxGauge(root, wxID_ANY, jib::kProgressMax, wxDefaultPosition, wxSize(-1, 12));
  top->Add(ProgressBar1, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);

  root->SetSizer(top);
  auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
  frame_sizer->Add(root, 1, wxEXPAND);
  SetSizer(frame_sizer);
  Relayout();

  // ---- events
  jib::MainFields& f = core_.f;
  // The bindings keep pointers into core_.f, so the fields and access rows must not move in memory
  // while the controls can still send events.
  BindText(txtLocalIP, &f.txtLocalIP, &jib::TMainForm::txtLocalIPChange);
  BindText(txtPassword, &f.txtPassword, &jib::TMainForm::txtPasswordChange);
  BindText(txtLocalPort, &f.txtLocalPort);
  BindText(txtNewLocalIP, &f.txtNewLocalIP);
  BindText(txtNewLocalPort, &f.txtNewLocalPort);
  BindText(txtNewPassword, &f.txtNewPassword);
  BindText(txtMask, &f.txtMask);
  BindText(txtGate, &f.txtGate);
  BindText(EditDelay, &f.EditDelay);
  for (int i = 0; i < 8; ++i) {
    jib::AccessRow& r = f.rows[std::size_t(i)];
    BindText(txtRemoteIP[std::size_t(i)], &r.ip);
    BindText(txtRemotePort[std::size_t(i)], &r.port);
    BindText(txtVLAN[std::size_t(i)], &r.vlan);
    // The index is captured by value, as the loop variable is gone when the click comes. The core
    // counts the rows from 1.
    BindCheck(chkRemoteIP[std::size_t(i)], &r.chk, [this, i] { core_.chkRemoteIPClick(i + 1); });
  }
  BindChoice(cboBaudRate, &f.cboBaudRate);
  BindChoice(cboParity, &f.cboParity);
  BindChoice(cboStopbits, &f.cboStopbits);
  BindCheck(chkMAC, &f.chkMAC, [this] { core_.chkMACClick(); });
  BindCheck(chkIncMAC, &f.chkIncMAC, nullptr);
  BindCheck(ChbProtuh, &f.ChbProtuh, [this] { core_.ChbProtuhClick(); });
  BindCheck(ChbPrior, &f.ChbPrior, nullptr);
  BindCheck(ChPortAnswer, &f.ChPortAnswer, [this] { core_.ChPortAnswerClick(); });
  BindCheck(CheckRemoteIPs, &f.CheckRemoteIPs, [this] { core_.CheckRemoteIPsClick(); });
  BindCheck(CheckVLANs, &f.CheckVLANs, [this] { core_.CheckVLANsClick(); });

  // The MAC field has its own handlers in place of BindText: OnMacChar edits by keystroke, and
  // OnMacText puts text that arrives another way, such as by pasting, into the mask.
  txtMAC->Bind(wxEVT_CHAR, &MainWindow::OnMacChar, this);
  txtMAC->Bind(wxEVT_TEXT, &MainWindow::OnMacText, this);

  NewParamBox->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
    // The core's handler takes no argument, so the new state must be in the field before the call.
    core_.f.NewParamBox = NewParamBox->GetValue();
    core_.NewParamBoxClick();
    Sync();
  });
  NewParamBox->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    // The press comes before the toggle event, so the core knows about Shift and Ctrl by the time
    // NewParamBoxClick runs.
    core_.NewParamBoxMouseDown(e.ShiftDown(), e.ControlDown());
    Sync();
    // Without this the button would not see the press and would not toggle.
    e.Skip();
  });

  btnRead->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRead(); });
  btnWrite->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnWrite(); });
  ButFind->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFind(); });
  openBut->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpen(); });
  SaveBut->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); });
  // Goes through the close event, so OnClose runs as it does for the title bar's button.
  btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
  btnHelp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowAbout(); });
}

// Ties a text control to a field of the core. The field is stored first because the handler, which
// may be null, reads the core and not the control; Sync then shows whatever the handler changed
// elsewhere.
void MainWindow::BindText(wxTextCtrl* ctrl, std::string* field, void (jib::TMainForm::*handler)()) {
  ctrl->Bind(wxEVT_TEXT, [this, ctrl, field, handler](wxCommandEvent&) {
    // Changes made by Sync itself must not run the core's handlers.
    if (syncing_) return;
    *field = U(ctrl->GetValue());
    if (handler) (core_.*handler)();
    Sync();
  });
}

// Like BindText, for a check box. No test of syncing_ is needed, since SetValue on a check box
// sends no event. A handler given as nullptr makes an empty function, which is skipped.
void MainWindow::BindCheck(wxCheckBox* ctrl, bool* field, std::function<void()> handler) {
  ctrl->Bind(wxEVT_CHECKBOX, [this, ctrl, field, handler](wxCommandEvent&) {
    *field = ctrl->GetValue();
    if (handler) handler();
    Sync();
  });
}

// Stores the selected index; an empty selection is stored as -1 (wxNOT_FOUND).
void MainWindow::BindChoice(wxChoice* ctrl, int* field) {
  ctrl->Bind(wxEVT_CHOICE, [this, ctrl, field](wxCommandEvent&) {
    *field = ctrl->GetSelection();
    Sync();
  });
}

void MainWindow::OnMacText(wxCommandEvent& e) {
  if (syncing_) return;
  const std::string text = mac_mask_text(U(txtMAC->GetValue()));
  if (U(txtMAC->GetValue()) != text) {
    // Replacing the text moves the caret, so its position is kept and limited to 8, the end of the
    // mask.
    const long pos = txtMAC->GetInsertionPoint();
    txtMAC->ChangeValue(W(text));
    txtMAC->SetInsertionPoint(std::min<long>(pos, 8));
  }
  core_.f.txtMAC = text;
  e.Skip(false);
}

// The MAC field takes letters and digits in place of the character under the caret and
// steps over the dashes, as a masked edit does.
void MainWindow::OnMacChar(wxKeyEvent& e) {
  const int key = e.GetKeyCode();
  // Shortcuts and keys that move the caret or the focus go on to the control. Other keys are
  // handled below or dropped, so they cannot break the mask.
  if (e.ControlDown() || e.AltDown() || key == WXK_LEFT || key == WXK_RIGHT || key == WXK_HOME ||
      key == WXK_END || key == WXK_TAB || key == WXK_RETURN) {
    e.Skip();
    return;
  }
  // The text has 8 characters from here on, so positions 0 to 7 can be written without a further
  // check.
  std::string text = mac_mask_text(U(txtMAC->GetValue()));
  long from = 0, to = 0;
  txtMAC->GetSelection(&from, &to);
  long pos = from;
  if (key == WXK_BACK || key == WXK_DELETE) {
    // Backspace clears the character before the caret, Delete the one after it. With a selection
    // both clear just its first character.
    if (key == WXK_BACK && from == to) --pos;
    // Steps over a dash in the direction of the key. Backspace with the caret at 3 in "12-34-56"
    // goes to 2, a dash, then to 1, and gives "1_-34-56" with the caret at 1.
    if (pos == 2 || pos == 5) pos += key == WXK_BACK ? -1 : 1;
    if (pos >= 0 && pos < 8) text[std::size_t(pos)] = '_';
    txtMAC->ChangeValue(W(text));
    // Backspace at the very start makes pos -1: nothing is cleared and the caret stays at 0.
    txtMAC->SetInsertionPoint(std::max<long>(pos, 0));
  } else if (key < 128 && std::isalnum(key)) {
    // A caret in front of a dash writes behind it. Typing "a" at 1 in "12-34-56" gives "1A-34-56";
    // the caret then passes the dash and stands at 3.
    if (pos == 2 || pos == 5) ++pos;
    // The mask is full to the right of the caret, so the key is dropped.
    if (pos >= 8) return;
    text[std::size_t(pos)] = char(std::toupper(key));
    ++pos;
    if (pos == 2 || pos == 5) ++pos;
    txtMAC->ChangeValue(W(text));
    txtMAC->SetInsertionPoint(pos);
  } else {
    return;
  }
  // ChangeValue has sent no text event, so OnMacText does not run and the field is stored here.
  core_.f.txtMAC = text;
}

// Fits the window to the panels now visible. The order counts: SetSizeHints sets the minimum size
// anew from the sizer, and FitCaption must raise it again afterwards.
void MainWindow::Relayout() {
  GetSizer()->SetSizeHints(this);
  Fit();
  FitCaption();
  Layout();
}

int MainWindow::CaptionWidth() const {
  // The title bar's font is the window manager's: measure a bold font a size larger than
  // the window's and leave room for the icon and the title bar's buttons.
  wxFont font = GetFont();
  font.SetPointSize(font.GetPointSize() + 1);
  font.MakeBold();
  int w = 0, h = 0;
  GetTextExtent(GetTitle(), &w, &h, nullptr, nullptr, &font);
  return w + kCaptionMargin;
}

// Only ever widens the window. After a change to a shorter caption the minimum stays until
// Relayout sets it again.
void MainWindow::FitCaption() {
  const int need = CaptionWidth();
  wxSize min = GetMinSize();
  if (min.x >= need) return;
  // The window does not resize by hand; it grows so that the module's version and MAC
  // address in the caption stay readable.
  min.x = need;
  SetMinSize(min);
  const wxSize size = GetSize();
  if (size.x < need) SetSize(need, size.y);
}

// Copies the core's state to the controls, never the other way. It runs after each event handled
// here, so controls are touched only where a value differs, and it may be called again at any time
// on the main thread.
void MainWindow::Sync() {
  // Makes the text handlers ignore events that come from the changes below.
  syncing_ = true;
  const jib::MainFields& f = core_.f;
  if (GetTitle() != W(f.caption)) {
    SetTitle(W(f.caption));
    FitCaption();
  }
  set_text(txtLocalIP, f.txtLocalIP);
  set_text(txtPassword, f.txtPassword);
  set_text(txtLocalPort, f.txtLocalPort);
  set_check(chkMAC, f.chkMAC);
  // The core's text is shown as it is, without going through the mask; the next edit puts it into
  // shape.
  if (U(txtMAC->GetValue()) != f.txtMAC) txtMAC->ChangeValue(W(f.txtMAC));
  txtMAC->Enable(f.txtMACEnabled());
  set_check(chkIncMAC, f.chkIncMAC);
  chkIncMAC->Enable(f.chkIncMACEnabled());
  if (NewParamBox->GetValue() != f.NewParamBox) NewParamBox->SetValue(f.NewParamBox);
  set_text(txtNewLocalIP, f.txtNewLocalIP);
  set_text(txtNewLocalPort, f.txtNewLocalPort);
  set_text(txtNewPassword, f.txtNewPassword);
  set_text(txtMask, f.txtMask);
  set_text(txtGate, f.txtGate);
  if (cboBaudRate->GetSelection() != f.cboBaudRate) cboBaudRate->SetSelection(f.cboBaudRate);
  if (cboParity->GetSelection() != f.cboParity) cboParity->SetSelection(f.cboParity);
  if (cboStopbits->GetSelection() != f.cboStopbits) cboStopbits->SetSelection(f.cboStopbits);
  set_text(EditDelay, f.EditDelay);
  set_check(ChbProtuh, f.ChbProtuh);
  set_check(ChbPrior, f.ChbPrior);
  ChbPrior->Enable(f.ChbPriorEnabled());
  set_check(ChPortAnswer, f.ChPortAnswer);
  set_check(CheckRemoteIPs, f.CheckRemoteIPs);
  set_check(CheckVLANs, f.CheckVLANs);
  for (int n = 1; n <= 8; ++n) {
    // The core numbers the access rows from 1, the control arrays from 0.
    const auto i = std::size_t(n - 1);
    const jib::AccessRow& r = f.row(n);
    set_check(chkRemoteIP[i], r.chk);
    set_text(txtRemoteIP[i], r.ip);
    set_text(txtRemotePort[i], r.port);
    set_text(txtVLAN[i], r.vlan);
    txtRemoteIP[i]->Enable(f.RemoteIPEnabled(n));
    txtRemotePort[i]->Enable(f.RemotePortEnabled(n));
    txtVLAN[i]->Enable(f.VLANEnabled(n));
  }
  btnRead->Enable(f.ButtonsEnabled);
  btnWrite->Enable(f.ButtonsEnabled);
  // Keeps the core's progress value within the gauge's range of 0 to kProgressMax.
  ProgressBar1->SetValue(std::min(std::max(f.ProgressBar1, 0), jib::kProgressMax));

  const bool state[3] = {f.PanelMAC, f.gbxNetworkVisible(), f.PanelAccessListVisible()};
  // Showing a panel changes the window's size, so the layout is redone only when one of the three
  // states differs from the last one applied, and not at every keystroke.
  if (state[0] != layout_state_[0] || state[1] != layout_state_[1] || state[2] != layout_state_[2]) {
    PanelMAC->Show(state[0]);
    gbxNetwork->Show(state[1]);
    PanelAccessList->Show(state[2]);
    std::copy(std::begin(state), std::end(state), layout_state_);
    Relayout();
  }
  syncing_ = false;
  // The list window keeps its own flag against events of its own making, so syncing_ can be
  // cleared before. The pointer is null once OnClose has let the window go.
  if (found_) found_->Sync();
}

void MainWindow::OnTimer(wxTimerEvent&) {
  // While the count is above 0, Message puts its box off until the handler has returned. A
  // counter, unlike a flag, stays right if such handlers are nested.
  ++async_depth_;
  core_.Timer1Timer();
  --async_depth_;
  Sync();
}

// Already on the main thread here, through the CallAfter in the constructor, so the core and the
// controls can be used directly.
void MainWindow::OnDatagram(const plat::UdpDatagram& d) {
  ++async_depth_;
  core_.IdUDPServer1UDPRead(d.data, d.from_ip, d.from_port);
  --async_depth_;
  Sync();
}

void MainWindow::OnClose(wxCloseEvent& e) {
  // The timer stops first, so no tick reaches the core after FormClose.
  timer_.Stop();
  core_.FormClose(options_.settings_file);
  if (found_) found_->Destroy();
  // Cleared so that a Sync still to come does not use the destroyed window.
  found_ = nullptr;
  // The close is not refused at any point; the frame itself is deleted later, when its pending
  // events are done.
  Destroy();
  e.Skip(false);
}

// Reading, writing and searching follow one pattern: the core does the work and changes its
// fields, and Sync makes the result visible, such as disabled buttons.
void MainWindow::OnRead() {
  core_.btnReadClick();
  Sync();
}

void MainWindow::OnWrite() {
  core_.btnWriteClick();
  Sync();
}

void MainWindow::OnFind() {
  core_.ButFindClick();
  Sync();
}

void MainWindow::OnOpen() {
  const wxString filter = W("All Files (*.*)|*.xbc");
  wxString dir, name;
  // Repeats the dialog as long as the core answers KeepDialog. Cancel or any other result ends it.
  for (;;) {
    wxFileDialog dlg(this, W("Открыть"), dir, name, filter, wxFD_OPEN);
    if (dlg.ShowModal() != wxID_OK) return;
    // Kept for the next round, so the dialog opens again in the same folder with the same name.
    dir = dlg.GetDirectory();
    name = dlg.GetFilename();
    const auto result = core_.OpenModuleFile(std::filesystem::path(U(dlg.GetPath())));
    Sync();
    if (result != jib::TMainForm::FileResult::KeepDialog) return;
  }
}

// The same loop as in OnOpen, with the core writing the chosen file.
void MainWindow::OnSave() {
  const wxString filter = W("All Files (*.*)|*.xbc");
  wxString dir, name;
  for (;;) {
    wxFileDialog dlg(this, W("Сохранить файл"), dir, name, filter, wxFD_SAVE);
    if (dlg.ShowModal() != wxID_OK) return;
    dir = dlg.GetDirectory();
    name = dlg.GetFilename();
    const auto result = core_.SaveModuleFile(std::filesystem::path(U(dlg.GetPath())));
    // Comes before the test of the result, so changes in the core are shown even when the dialog
    // opens again.
    Sync();
    if (result != jib::TMainForm::FileResult::KeepDialog) return;
  }
}

void MainWindow::ShowAbout() {
  AboutBox box(this);
  box.ShowModal();
}

// Shows a message by one of three ways: the hook if one is set, a posted call during a timer tick
// or datagram, or a box at once.
void MainWindow::Message(const std::string& text, const std::string& caption, jib::MsgIcon icon) {
  if (message_hook) {
    message_hook(text, caption, icon);
    return;
  }
  // The posted call captures copies of the texts, since the caller's strings may be gone when it
  // runs.
  if (async_depth_ > 0) {
    // never a modal box inside a timer tick or a datagram handler
    CallAfter([this, text, caption, icon] { ShowMessageNow(text, caption, icon); });
    return;
  }
  ShowMessageNow(text, caption, icon);
}

void MainWindow::ShowMessageNow(const std::string& text, const std::string& caption, jib::MsgIcon icon) {
  // Before the window is shown, as during FormCreate, the box has no parent.
  wxMessageBox(MessageText(text), W(caption), wxOK | icon_style(icon), IsShown() ? this : nullptr);
}

// Unlike Message this cannot be put off, because the caller needs the answer: it returns when the
// user has chosen. Cancelling or closing the box counts as no.
bool MainWindow::Confirm(const std::string& text, const std::string& caption, jib::MsgIcon icon) {
  if (confirm_hook) return confirm_hook(text, caption, icon);
  wxMessageDialog dlg(IsShown() ? this : nullptr, MessageText(text), W(caption), wxOK | wxCANCEL | icon_style(icon));
  dlg.SetOKCancelLabels("OK", W("Отмена"));
  return dlg.ShowModal() == wxID_OK;
}

}  // namespace jibgui
