/*
 * Builds the main window, answers its menus and buttons, and implements the standard dialogs
 * behind the Dialogs interface. The node list lives in nodeTree; the settings are plain members
 * that StoreSetting writes to the file one key at a time. A run by hand goes from OnRun through
 * EnsureNodeList, AskComment and RunCollection to WriteComment, while the daily task enters at
 * RunTask and asks nothing beforehand. RunCollection leaves its outcome in lastCounts,
 * lastRunStarted and lastRunFolder for the steps after it, and taskRun_ decides how ShowResult
 * tells the user.
 */
#include "ui/main_frame.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notifmsg.h>
#include <wx/numdlg.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/webview.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <iostream>

#include "clock.h"
#include "core/archive.h"
#include "core/import.h"
#include "core/result_box.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/task_run.h"
#include "ini/ini_file.h"
#include "text/cp1251.h"
#include "ui/comment_frame.h"
#include "ui/icon.h"
#include "ui/log_sink.h"
#include "ui/run_progress.h"
#include "ui/timed_message.h"

namespace gleanix {

namespace {

// W and U are the border between the program's UTF-8 strings and wx strings. A Russian literal
// given to wx without W would be read in the locale's encoding instead.
wxString W(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// The line that opens a run's part of the log: "==== Опрос конфигураций 17.12.2026 21:05:33 ====".
std::string RunSeparator(std::string_view what) {
  const std::time_t t = std::chrono::system_clock::to_time_t(plat::default_clock().now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return "==== " + std::string(what) + " " + stamp + " ====\n";
}

}  // namespace

// The standard dialogs.
int WxDialogs::Message(wxWindow* parent, const wxString& text, const wxString& caption, long style) {
  wxMessageDialog dlg(parent, text, caption, style | wxCENTRE);
  // Russian buttons whatever language the toolkit speaks (labels a box lacks are unused).
  dlg.SetYesNoCancelLabels(W("Да"), W("Нет"), W("Отмена"));
  dlg.SetOKCancelLabels(W("OK"), W("Отмена"));
  // ShowModal answers with wxID_ values, but callers compare with wxOK, wxYES and the like, so the
  // answer is translated here. Any other id counts as Cancel.
  switch (dlg.ShowModal()) {
    case wxID_OK: return wxOK;
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    default: return wxCANCEL;
  }
}

bool WxDialogs::OpenFile(wxWindow* parent, const wxString& message, const wxString& folder, const wxString& filter,
                         wxString& path) {
  wxFileDialog dlg(parent, message, folder, wxString(), filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) return false;
  path = dlg.GetPath();
  return true;
}

bool WxDialogs::ChooseFolder(wxWindow* parent, const wxString& message, const wxString& start, wxString& path) {
  wxDirDialog dlg(parent, message, start, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) return false;
  path = dlg.GetPath();
  return true;
}

bool WxDialogs::AskText(wxWindow* parent, const wxString& message, const wxString& caption, wxString& text) {
  wxTextEntryDialog dlg(parent, message, caption, wxString(), wxOK | wxCANCEL | wxCENTRE);
  // OK on an empty field is still true, with an empty text; this keeps "no comment" apart from
  // "cancelled".
  if (dlg.ShowModal() != wxID_OK) return false;
  text = dlg.GetValue();
  return true;
}

long WxDialogs::AskNumber(const wxString& message, const wxString& prompt, const wxString& caption, long value,
                          long min, long max) {
  // wxGetNumberFromUser itself gives -1 on Cancel, so -1 cannot serve as an ordinary value in the
  // range.
  return wxGetNumberFromUser(message, prompt, caption, value, min, max, nullptr);
}

bool WxDialogs::Notify(wxWindow* parent, const wxString& title, const wxString& text, bool keep) {
  wxLogNull quiet;  // a desktop without a notification service must not raise an error box
  wxNotificationMessage note(title, text, parent);
  return note.Show(keep ? wxNotificationMessage::Timeout_Never : wxNotificationMessage::Timeout_Auto);
}

bool WxDialogs::DetachedMessage(const wxString& text) {
  std::string why;
  // The reason is dropped: the caller needs only the false, to go on to its next way of showing
  // the text.
  return ShowResultDetached(U(text), &why);
}

void WxDialogs::TimedMessage(wxWindow* parent, const wxString& text, const wxString& caption, int seconds) {
  TimedMessageBox box(parent, text, caption, seconds);
  box.ShowModal();
}

// Null dialogs select the standard wx ones. BuildUI has to come first in the body, because it
// creates both nodeTree, whose readError is checked at the end, and the control that Log writes
// to.
MainFrame::MainFrame(const wxString& title, std::unique_ptr<Dialogs> dialogs)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE),
      programFolder_(ProgramFolder()),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<WxDialogs>()) {
  SetIcon(AppIcon());
  BuildUI();
  LoadSettings();
  if (!nodeTree->readError.empty()) Log(NodeListErrorText(nodeTree->readError) + "\n");
}

MainFrame::~MainFrame() = default;

void MainFrame::BuildUI() {
  auto* fileMenu = new wxMenu;
  fileMenu->Append(ID_IMPORT_MAP, W("&Импорт карты Overwarden"));
  fileMenu->Append(ID_CHOOSE_FOLDER, W("&Выбрать папку сохранения конфигураций"));
  auto* settingsMenu = new wxMenu;
  settingsMenu->Append(ID_CANCEL_TASK, W("&Отключить автоматический запуск"));
  settingsMenu->Append(ID_KEPT_CONFIGURATIONS, W("&Сохранять конфигурации..."));
  settingsMenu->Append(ID_SAVE_REPEATS, W("&Сохранять повторы"));
  settingsMenu->Append(ID_VIEW_COMMENTS, W("&Просмотреть комментарии"));
  settingsMenu->Append(ID_RESET_SETTINGS, W("&Сбросить настройки"));
  auto* helpMenu = new wxMenu;
  helpMenu->Append(ID_ABOUT, W("&О программе"));
  helpMenu->Append(ID_HELP, W("&Справка"));
  auto* bar = new wxMenuBar;
  bar->Append(fileMenu, W("&Файл"));
  bar->Append(settingsMenu, W("&Настройки"));
  bar->Append(helpMenu, W("&Помощь"));
  SetMenuBar(bar);

  // Menu events are matched by id alone, so a new entry needs both its Append above and a Bind
  // here with the same id.
  Bind(wxEVT_MENU, &MainFrame::OnImportMap, this, ID_IMPORT_MAP);
  Bind(wxEVT_MENU, &MainFrame::OnChooseFolder, this, ID_CHOOSE_FOLDER);
  Bind(wxEVT_MENU, &MainFrame::OnCancelTask, this, ID_CANCEL_TASK);
  Bind(wxEVT_MENU, &MainFrame::OnKeptConfigurations, this, ID_KEPT_CONFIGURATIONS);
  Bind(wxEVT_MENU, &MainFrame::OnSaveRepeats, this, ID_SAVE_REPEATS);
  Bind(wxEVT_MENU, &MainFrame::OnViewComments, this, ID_VIEW_COMMENTS);
  Bind(wxEVT_MENU, &MainFrame::OnResetSettings, this, ID_RESET_SETTINGS);
  Bind(wxEVT_MENU, &MainFrame::OnAbout, this, ID_ABOUT);
  Bind(wxEVT_MENU, &MainFrame::OnHelp, this, ID_HELP);

  auto* box = new wxBoxSizer(wxVERTICAL);

  auto* timeRow = new wxBoxSizer(wxHORIZONTAL);
  timePicker = new wxTimePickerCtrl(this, ID_TIME_PICKER);
  auto* daysLabel = new wxStaticText(this, wxID_ANY, W("Раз в ... дней"), wxDefaultPosition, wxSize(70, 20));
  // 70 x 20 at the least; wider when the font needs it, so the label is never cut.
  const wxSize best = daysLabel->GetBestSize();
  daysLabel->SetMinSize(wxSize(std::max(70, best.x), std::max(20, best.y)));
  daysSpin = new wxSpinCtrl(this, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 1);
  setTimeButton = new wxButton(this, wxID_ANY, W("Установить время запуска"), wxDefaultPosition, wxSize(200, 30));
  timeRow->Add(timePicker, 0, wxALL, 10);
  timeRow->Add(daysLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
  timeRow->Add(daysSpin, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
  timeRow->Add(setTimeButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
  box->Add(timeRow, 0, wxALIGN_CENTER_HORIZONTAL);

  auto* runRow = new wxBoxSizer(wxHORIZONTAL);
  saveAllButton = new wxButton(this, wxID_ANY, W("Сохранить текущие конфигурации в блоки"));
  runButton = new wxButton(this, wxID_ANY, W("Запустить"));
  runRow->Add(saveAllButton, 0, wxALL, 10);
  runRow->Add(runButton, 0, wxALL, 10);
  box->Add(runRow, 0, wxALIGN_CENTER_HORIZONTAL);

  nodeTree = new treeGroupList(this, programFolder_);
  // The tree and the log below both have proportion 1 and share the spare height equally; the rows
  // of buttons keep their own height.
  box->Add(nodeTree, 1, wxEXPAND | wxALL, 10);

  addNodesButton = new wxButton(this, wxID_ANY, W("Добавить узлы из файла"));
  box->Add(addNodesButton, 0, wxALIGN_CENTER_HORIZONTAL);

  logText = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY);
  box->Add(logText, 1, wxEXPAND | wxALL, 10);

  SetSizer(box);

  setTimeButton->Bind(wxEVT_BUTTON, &MainFrame::OnSetStartTime, this);
  saveAllButton->Bind(wxEVT_BUTTON, &MainFrame::OnSaveAll, this);
  runButton->Bind(wxEVT_BUTTON, &MainFrame::OnRun, this);
  addNodesButton->Bind(wxEVT_BUTTON, &MainFrame::OnAddNodes, this);
}

void MainFrame::Log(std::string_view utf8) { AppendLog(logText, utf8); }

// A failed write is only logged. The member the caller has set stays in force for this session.
void MainFrame::StoreSetting(std::string_view key, const std::string& value) {
  std::string err;
  if (!WriteSetting(programFolder_, key, value, &err)) Log("Не удалось записать файл настроек: " + err + "\n");
}

void MainFrame::LoadSettings() {
  Settings s;
  // The members' present values go in first, so whatever the loader leaves untouched comes back
  // unchanged.
  s.saveFolder = saveFolder;
  s.keptCount = keptCount;
  s.saveRepeats = saveRepeats;
  s.taskTime = taskTime;
  // The qualification is needed: inside the class the plain name means this method, not the free
  // function.
  gleanix::LoadSettings(programFolder_, s);
  saveFolder = s.saveFolder;
  keptCount = s.keptCount;
  saveRepeats = s.saveRepeats;
  taskTime = s.taskTime;
}

// Called before an action that needs nodes. An empty list leads straight into an import, and false
// tells the caller to give up.
bool MainFrame::EnsureNodeList() {
  if (!nodeTree->groups.empty()) return true;
  if (!nodeTree->readError.empty()) {
    // A list that is there but unreadable is not an empty one: no import over it.
    dialogs_->Message(this, W(NodeListErrorText(nodeTree->readError)), W("Конфигурация"), wxOK | wxICON_ERROR);
    return false;
  }
  dialogs_->Message(this, W("Выберите файл с конфигурацией!"), W("Конфигурация"), wxOK);
  return ImportMapFile();
}

// False means Cancel in the file dialog; messages from the import itself go to the log.
bool MainFrame::ImportMapFile() {
  wxString path;
  if (!dialogs_->OpenFile(this, W("Выберите файл конфигурации"), W(programFolder_.string()),
                          W("INI файлы (*.ini)|*.ini"), path))
    return false;
  importPath = U(path);
  ImportMap(std::filesystem::path(importPath), programFolder_, [this](std::string_view t) { Log(t); });
  // ImportMap is given the program folder and not the tree, so the tree has to read the list again
  // to show the outcome.
  nodeTree->FillFromFile();
  if (!nodeTree->readError.empty()) Log(NodeListErrorText(nodeTree->readError) + "\n");
  return true;
}

// On Cancel runComment keeps its former value, so the caller must stop there, as OnRun does.
bool MainFrame::AskComment() {
  wxString text;
  if (!dialogs_->AskText(this, W("Введите комментарий к конфигурации"), W("Комментарий"), text)) return false;
  runComment = U(text);
  return true;
}

// Copies the window's settings and nodes into an order, collects, and stores the outcome before
// showing it. Both the button and the daily task come through here.
void MainFrame::RunCollection() {
  CollectionOrder order;
  order.groups = nodeTree->groups;
  order.keptCount = keptCount;
  order.saveRepeats = saveRepeats != 0;
  order.saveFolder = saveFolder;
  order.programFolder = programFolder_;
  // Reset so that a run that never starts shows zeros and not the counts of the run before.
  lastCounts = RunCounts{};
  order.counts = &lastCounts;

  Log(RunSeparator("Опрос конфигураций"));
  // Until the function returns, anything printed to std::cout lands in the log control; the
  // destructor restores the old buffer.
  StdoutToLog route(logText);
  RunProgress ui(this, logText, true);
  ui.onShow = progressHook;
  RunResult r;
  // The lambda fills r by reference and the next lines read it, so this relies on Run returning
  // only when the collection is over.
  ui.Run([&order, &r](RunUi& u) { r = CollectAll(u, order); });
  // GUIApp turns lastRunStarted into the exit status, and WriteComment needs lastRunFolder.
  lastRunStarted = r.started;
  lastRunFolder = r.runFolder;
  ShowResult(lastCounts.total, lastCounts.success);
}

// The arguments go into RunCounts in the order total, success: 10 tried and 8 collected make
// RunCounts{10, 8}. A task run branches off before the notice meant for a run by hand.
void MainFrame::ShowResult(int32_t tried, int32_t collected) {
  const std::string text = ResultText(RunCounts{tried, collected});
  if (taskRun_) {
    // Whatever reaches the screen, the task's run keeps its log and result in a file.
    std::string err;
    // Takes the whole content of the control, including lines logged before the run began. The
    // result is added separately because it has not been logged there yet.
    if (!AppendTaskLog(programFolder_, U(logText->GetValue()) + text + "\n", &err))
      Log("Не удалось записать журнал задачи: " + err + "\n");
    ShowTaskNotice(text);
    return;
  }
  if (dialogs_->Notify(this, W("Опрошенные узлы"), W(text), false)) return;
  // Started by hand: the result stays on the screen until the user closes it.
  Log(text + "\n");
  dialogs_->Message(this, W(text), W("Опрошенные узлы"), wxOK | wxICON_INFORMATION);
}

// Each way is tried only when the one before it has failed. The text goes to the log too once the
// notification was not taken.
void MainFrame::ShowTaskNotice(const std::string& text) {
  // The daily task's process must end whatever the user does (core/result_box.h): its
  // notice stays on the desktop without it, or its box is shown by another unit, or
  // the box closes itself.
  if (dialogs_->Notify(this, W("Опрошенные узлы"), W(text), true)) return;
  Log(text + "\n");
  if (dialogs_->DetachedMessage(W(text))) return;
  dialogs_->TimedMessage(this, W(text), W("Опрошенные узлы"), kResultBoxSeconds);
}

// GUIApp calls this from the running event loop and destroys the window afterwards, so taskRun_ is
// not set back.
void MainFrame::RunTask() {
  taskRun_ = true;
  // The window is on the screen before the progress dialog opens above it.
  Raise();
  // Lets waiting events, such as the first painting, be handled now. With true, a call made during
  // another yield returns quietly instead of asserting.
  wxTheApp->Yield(true);
  if (!nodeTree->readError.empty()) {
    // No run over a list that could not be read: the error is the task's result.
    lastRunStarted = false;
    const std::string text = NodeListErrorText(nodeTree->readError);
    std::string err;
    if (!AppendTaskLog(programFolder_, text + "\n", &err)) Log("Не удалось записать журнал задачи: " + err + "\n");
    ShowTaskNotice(text);
    return;
  }
  RunCollection();
}

// Belongs after AskComment and RunCollection, which supply the text and the folder. With an empty
// comment or no run folder, nothing is written.
void MainFrame::WriteComment() {
  if (runComment.empty() || lastRunFolder.empty()) return;
  gleanix::WriteComment(lastRunFolder, runComment);
}

void MainFrame::ChooseSaveFolder() {
  wxString path;
  if (!dialogs_->ChooseFolder(this, W("Выберите папку загрузки конфигураций"), W(programFolder_.string()), path)) return;
  // The member changes along with the file, so the next run uses the new folder without loading
  // the settings again.
  saveFolder = U(path);
  StoreSetting(kKeyFolder, saveFolder);
}

void MainFrame::OnImportMap(wxCommandEvent&) { ImportMapFile(); }

void MainFrame::OnChooseFolder(wxCommandEvent&) { ChooseSaveFolder(); }

void MainFrame::OnCancelTask(wxCommandEvent&) {
  if (dialogs_->Message(this, W("Действительно отменить задачу?"), W("Отмена задачи"), wxOK | wxCANCEL) != wxOK)
    return;
  // The time is cleared in the file and in the member, so that a later registration does not quote
  // the old one. The output of the removal is not shown.
  StoreSetting(kKeyTime, "");
  taskTime.clear();
  RemoveDailyTask(NullStream());
}

void MainFrame::OnKeptConfigurations(wxCommandEvent&) {
  long v = dialogs_->AskNumber(wxString(), W("Введите количество сохраненных конфигураций"), W("Конфигурации"),
                               keptCount, kKeptMin, kKeptMax);
  // Cancel and an unchanged number both leave the settings file alone: with 30 in force, entering
  // 30 writes nothing.
  if (v == -1 || v == keptCount) return;
  keptCount = int32_t(v);
  StoreSetting(kKeyNumber, std::to_string(keptCount));
}

void MainFrame::OnSaveRepeats(wxCommandEvent&) {
  // The text names the present state and asks about the opposite one, so OK always flips the flag:
  // from 1 it becomes 0 and "0" is stored.
  const char* text = saveRepeats ? "Повторные конфигурации сохраняются. Прекратить сохранение?"
                                 : "Повторные конфигурации не сохраняются. Начать сохранять?";
  if (dialogs_->Message(this, W(text), W("Сохранять повторы"), wxOK | wxCANCEL) != wxOK) return;
  saveRepeats = saveRepeats ? 0 : 1;
  StoreSetting(kKeyBackup, saveRepeats ? "1" : "0");
}

void MainFrame::OnViewComments(wxCommandEvent&) {
  // Not kept in a member: wx deletes a frame when it is closed. The window gets the save folder as
  // it is now, so a folder chosen later shows only in a newly opened one.
  auto* f = new CommentFrame(W("Комментарии"), saveFolder, programFolder_);
  f->SetSize(800, 600);
  f->Centre(wxBOTH);
  f->Show();
}

void MainFrame::OnResetSettings(wxCommandEvent&) {
  if (dialogs_->Message(this, W("Действительно сбросить настройки?"), W("Сброс настроек"), wxOK | wxCANCEL) != wxOK)
    return;
  saveFolder.clear();
  keptCount = kDefaultKeptCount;
  std::string err;
  // A failed deletion is logged and the reset goes on with the members already changed.
  if (!DeleteSettings(programFolder_, &err)) Log("Не удалось удалить файл настроек: " + err + "\n");
  Log("Настройки сброшены\n");
  if (dialogs_->Message(this, W("Удалить задачу?"), W("Сброс настроек"), wxOK | wxCANCEL) == wxOK) {
    taskTime.clear();
    RemoveDailyTask(NullStream());
  } else {
    // The settings file, and the task's time in it, was deleted above; since the task stays, its
    // time is written back.
    StoreSetting(kKeyTime, taskTime);
  }
}

void MainFrame::OnAbout(wxCommandEvent&) {
  dialogs_->Message(this, W("Версия программы: " + version), W("О программе"), wxOK);
}

void MainFrame::OnHelp(wxCommandEvent&) {
  const auto help = programFolder_ / "info" / "help.html";
  std::error_code ec;
  // With the error_code overload a failed check does not throw; it counts as a missing file.
  if (!std::filesystem::exists(help, ec)) {
    Log("Не удалось открыть файл справки!\n");
    return;
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, W("Справка"), wxDefaultPosition, wxSize(800, 600));
  frame->SetIcon(AppIcon());
  // The view is a child of the frame and is destroyed with it.
  wxWebView::New(frame, wxID_ANY, W("file://" + help.string()));
  frame->Show();
}

// Every question comes before the registration, so Cancel at any of them leaves the task and the
// stored time as they were.
void MainFrame::OnSetStartTime(wxCommandEvent&) {
  if (dialogs_->Message(this, W("Зарегистрировать задачу?"), W("Регистрация задачи"), wxOK | wxCANCEL) != wxOK) return;
  // RegisterDailyTask is given std::cout below; this makes its output appear in the window.
  StdoutToLog route(logText);
  if (DailyTaskExists()) {
    const std::string q = taskTime.empty()
                              ? "Задача уже зарегистрирована. Изменить время задачи?"
                              : "Задача уже зарегистрирована на " + taskTime + ". Изменить время задачи?";
    if (dialogs_->Message(this, W(q), W("Регистрация задачи"), wxOK | wxCANCEL) != wxOK) return;
  }
  // The daily run collects from the node list file and cannot ask for one, so the list is settled
  // now, with an import if it is empty.
  if (!EnsureNodeList()) return;
  const int days = daysSpin->GetValue();
  int h = 0, m = 0, s = 0;
  timePicker->GetTime(&h, &m, &s);
  char buf[48];
  // Fixed two-digit fields: 7 h 5 min 0 s becomes "07:05:00".
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
  const std::string time = buf;
  const std::string why = RegisterDailyTask(time, days, std::cout);
  std::cout.flush();
  taskTime = time;
  StoreSetting(kKeyTime, taskTime);
  if (!why.empty()) {
    // Nobody must believe a daily run is scheduled when none is.
    Log(why + "\n");
    dialogs_->Message(this, W(why), W("Регистрация задачи"), wxOK | wxICON_WARNING);
  }
}

// Unlike RunCollection, this asks for no comment and shows no result notice; its messages are in
// the log.
void MainFrame::OnSaveAll(wxCommandEvent&) {
  if (!EnsureNodeList()) return;
  Log(RunSeparator("Сохранение текущих конфигураций в блоки"));
  StdoutToLog route(logText);
  RunProgress ui(this, logText, true);
  ui.onShow = progressHook;
  // A copy, so the operation works on the list as it stood at the start. It must live until Run
  // returns, because the lambda refers to it.
  const GroupList groups = nodeTree->groups;
  ui.Run([&groups](RunUi& u) { SaveAllNodes(u, groups); });
}

void MainFrame::OnRun(wxCommandEvent&) {
  if (!EnsureNodeList()) return;
  // Cancel here ends the whole action before anything is collected; an empty comment does not.
  if (!AskComment()) return;
  RunCollection();
  // Comes last because the run's folder is known only after the collection.
  WriteComment();
}

void MainFrame::OnAddNodes(wxCommandEvent&) {
  wxString path;
  if (!dialogs_->OpenFile(this, W("Выберите файл с блоками"), wxString(), W("CSV и TXT файлы (*.csv;*.txt)|*.csv;*.txt"),
                          path))
    return;
  std::string bytes;
  // A file that cannot be read ends the action before the node list is touched.
  if (!plat::read_file(std::filesystem::path(U(path)), bytes)) return;
  wxProgressDialog progress(W("Подождите"), W("Добавляются блоки"), 100, this, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
  // Changes the tree's own groups in place. The control shows them only after Rebuild, and the
  // node list file has them only after SaveNodeList.
  AddBlockList(bytes, nodeTree->groups, [&progress](int v) { progress.Update(v); });
  nodeTree->Rebuild();
  std::string err;
  // If the write fails, the added nodes stay in the window and can be used in this session.
  if (!nodeTree->SaveNodeList(&err)) Log("Не удалось записать список узлов: " + err + "\n");
}

}  // namespace gleanix
