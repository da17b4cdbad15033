// The settings dialog TConfigForm ("Настройки программы") with its pages, and the user
// dialog TUserAdd: windows over config_form_model.h. MenuOprosClick opens the dialog for
// the administrator (the right is checked here, not only by the menu) and applies the
// confirmed values to the main window's timers, alarm grid, tree and maps.
//
// Main thread only. The dialog owns its user dialog, which it runs modally (under GTK a
// window opened beside a modal dialog takes no input); the opener owns the dialog.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>

#include "config_form_model.h"

class TFmain;

// What the rest of the station does when the settings change, wired by the main window's
// owner: the node window back to 800 x 500 when "only alarms" is off; the maps drawn
// again with the new fonts (the dialog has already put them into FONTS and measured the
// labels).
struct TConfigHooks {
  std::function<void()> on_only_alarms_off;
  std::function<void()> on_fonts_changed;
};
TConfigHooks& ConfigHooks();

class TUserAdd : public wxDialog {
 public:
  explicit TUserAdd(wxWindow* parent);
  // FormShow for USER_INDEX: both edits empty (an edited account shows its login; its
  // password cannot be shown, empty keeps it).
  void FormShow();
  // True when the account was taken (the dialog then closes).
  bool OKBtnClick();
  void CancelBtnClick();
  // Run after OK and Cancel (the settings dialog shows the accounts again).
  std::function<void()> on_close;
  wxTextCtrl *Login, *Password;
  wxStaticText* Error;
  wxButton *OkBtn, *CancelBtn;
};

class TConfigForm : public wxDialog {
 public:
  TConfigForm(wxWindow* parent, TConfigApply apply);

  // The controls from the settings in memory; the page "Мониторинг" active.
  void FormShow();
  // The controls as the model reads them.
  TConfigValues Values() const;
  // OK: true when the dialog closes (the settings are written and applied).
  bool OkBtnClick();
  void RefreshGrid();
  // A click on a grid row (row = account index): the add/edit item and "Удалить".
  void UserGridSelectCell(int row);
  void AddUserClick();
  void KillUserClick();
  void DefBtnClick();

  wxNotebook* Pages;
  wxPanel* RegPage;  // "Мониторинг DK-01": its tab is hidden
  // "Журналирование"
  wxTextCtrl* DirEdit;
  wxButton *Button1, *ConfBtn;
  wxCheckBox *AlertCB, *CheckBox, *CheckChange, *ChShowALRSonly, *chShowIPcol, *chNOPARAMS;
  wxSpinCtrl* EditTime;
  // "Мониторинг DK-01"
  wxSpinCtrl* EditRegTime;
  wxCheckBox* RegCheck;
  wxCheckListBox* RegCLB;
  // "Мониторинг"
  wxSpinCtrl *Req, *UDPTimeEdit, *Req3U, *TimeEdit_3U, *TimeEdit_3UREG, *ReqPing;
  wxButton* ButFilter;
  // "Администратор"
  wxTextCtrl* EditPass;
  wxCheckBox *SoundCheck, *MessageCheck;
  wxGrid* UserGrid;
  wxMenu* AddMenu;
  wxMenuItem *AddUser, *KillUser;
  // "Оформление"
  wxStaticText *DevFont, *LabelFont, *TableFont;
  wxSpinCtrl* Size;
  wxButton* DefBtn;
  wxButton *OkBtn, *CancelBtn;
  TUserAdd* UserAdd;

 private:
  wxPanel* BuildLogPage();
  wxPanel* BuildRegPage();
  wxPanel* BuildMonitorPage();
  wxPanel* BuildAdminPage();
  wxPanel* BuildLookPage();
  void ShowByBoxes();  // CheckChangeClick, RegCheckClick
  void FontBtnClick(int index);
  void ShowFonts();
  TConfigApply apply_;
  std::array<TFontCfg, 3> fonts_;
};

// TFmain.MenuOprosClick: the settings dialog, modal, for the administrator only.
void MenuOprosClick(TFmain& main);
