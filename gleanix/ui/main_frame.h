// The collector's main window: menus, the task time row, the run buttons, the node tree
// and the log that receives a run's lines.
#pragma once

#include <wx/frame.h>
#include <wx/button.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/collect.h"
#include "ui/dialogs.h"
#include "ui/tree_group_list.h"

namespace gleanix {

enum MenuId {
  ID_IMPORT_MAP = 5050,
  ID_CHOOSE_FOLDER = 5051,
  ID_CANCEL_TASK = 5052,
  ID_KEPT_CONFIGURATIONS = 5053,
  ID_VIEW_COMMENTS = 5054,
  ID_RESET_SETTINGS = 5055,
  ID_ABOUT = 5056,
  ID_HELP = 5057,
  ID_SAVE_REPEATS = 5058,
  ID_TIME_PICKER = 5102,
};

class ProgressWindow;

class MainFrame : public wxFrame {
 public:
  // dialogs: nullptr for the standard wx dialogs.
  explicit MainFrame(const wxString& title, std::unique_ptr<Dialogs> dialogs = nullptr);
  ~MainFrame() override;

  bool EnsureNodeList();
  bool ImportMapFile();
  bool AskComment();
  void RunCollection();
  // The run of the daily task: the collection, its log kept in the task's log file, and
  // the result shown so that it stays until closed when no notification service takes it.
  void RunTask();
  void ShowResult(int32_t tried, int32_t collected);
  void WriteComment();
  void LoadSettings();
  void ChooseSaveFolder();

  // Handlers.
  void OnImportMap(wxCommandEvent&);
  void OnChooseFolder(wxCommandEvent&);
  void OnCancelTask(wxCommandEvent&);
  void OnKeptConfigurations(wxCommandEvent&);
  void OnSaveRepeats(wxCommandEvent&);
  void OnViewComments(wxCommandEvent&);
  void OnResetSettings(wxCommandEvent&);
  void OnAbout(wxCommandEvent&);
  void OnHelp(wxCommandEvent&);
  void OnSetStartTime(wxCommandEvent&);
  void OnSaveAll(wxCommandEvent&);
  void OnRun(wxCommandEvent&);
  void OnAddNodes(wxCommandEvent&);

  // Members, in the order the window keeps them.
  int32_t keptCount = 2;
  uint8_t saveRepeats = 0;
  std::string taskTime;
  std::string runComment;
  std::string version = "1.1.3";
  wxButton* runButton = nullptr;
  wxButton* addNodesButton = nullptr;
  wxButton* saveAllButton = nullptr;
  wxButton* setTimeButton = nullptr;
  wxTimePickerCtrl* timePicker = nullptr;
  wxTextCtrl* logText = nullptr;
  wxSpinCtrl* daysSpin = nullptr;
  std::string importPath;
  std::string saveFolder;
  treeGroupList* nodeTree = nullptr;

  // Folder of the latest run (its comment goes there), the last result, and the
  // program folder.
  std::filesystem::path lastRunFolder;
  RunCounts lastCounts;
  bool lastRunStarted = false;
  // Handed to the progress window of every run (tests).
  std::function<void(ProgressWindow&)> progressHook;
  const std::filesystem::path& programFolder() const { return programFolder_; }

 private:
  void BuildUI();
  void Log(std::string_view utf8);
  // The result of the daily task's run, shown so that the process need not wait.
  void ShowTaskNotice(const std::string& text);
  void StoreSetting(std::string_view key, const std::string& value);

  std::filesystem::path programFolder_;
  std::unique_ptr<Dialogs> dialogs_;
  bool taskRun_ = false;
};

}  // namespace gleanix
