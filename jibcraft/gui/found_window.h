// "Найденные устройства": the modules that answered the last read or search. Choosing a
// row loads that module's configuration into the main window.
#pragma once

#include <wx/grid.h>
#include <wx/wx.h>

namespace jib {
class TMainForm;
}

namespace jibgui {

class MainWindow;

class FoundWindow final : public wxDialog {
 public:
  explicit FoundWindow(MainWindow* main);

  // Shows the list of the core again; shows, places or hides the window as the list asks.
  void Sync();
  // Chooses a row (1 = the first module), as a click on it does.
  void ChooseRow(int row);

  wxGrid* tabDEV = nullptr;
  wxStaticText* LabFinded = nullptr;
  wxButton* ButOK = nullptr;

 private:
  void OnSelect(wxGridEvent& e);
  void OnClick(wxGridEvent& e);
  void OnClose(wxCloseEvent& e);

  MainWindow* main_;
  jib::TMainForm& core_;
  bool updating_ = false;
  int rows_shown_ = 0;
};

}  // namespace jibgui
