// The node dialog TAddForm and the sensor names dialog TDatForm: windows over the
// dialog logic of add_form_model.h.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "add_form_model.h"

class TAddForm : public wxDialog {
 public:
  explicit TAddForm(wxWindow* parent);

  // F_Show: prepares the fields for EDIT_INDEX.
  void F_Show();
  // AddBtnClick: stores; true when stored (the dialog then ends with wxID_OK).
  bool Store();
  // The fields as the model reads them.
  TAddFormFields Fields() const;
  void TypeRadChange();
  void ICO_REFRESH();

  wxTextCtrl *IPEdit, *NameEdit, *LoginEdit, *PassEdit, *AppPathEdit, *AppParamEdit;
  wxCheckBox *chNotShowName, *DatName, *ChUnstdICO, *ChTranspar;
  wxChoice* TypeRad;
  wxSpinCtrl *TraktEdit, *SlotEdit;
  wxComboBox* ParaEdit;
  wxButton *DatConf, *ButLoadICO, *AddBtn, *CancelBtn;
  wxToggleButton* ButShowPicPanel;
  wxStaticText *LabFname, *LabLogin, *LabPass, *LabApp, *LabParams, *LabTrakt, *LabPara, *LabSlot;
  wxPanel *PanelChangeICO, *PanelImg, *Preview;
  wxRadioButton *chNorma, *chAvaria, *chNoAns, *chOff;

  // ButShowPicPanelClick: the icon panels shown while the button is down.
  void Layout2();

 private:
  void OnPreviewPaint(wxPaintEvent&);
  TAddFormFields f_;
  wxBoxSizer* main_sizer_ = nullptr;
};

class TDatForm : public wxDialog {
 public:
  explicit TDatForm(wxWindow* parent);
  void FormShow();
  // The names' column as wide as its longest name, the dialog around the grid.
  void FitNames();
  void OkBtnClick();
  void CancelBtnClick();
  wxGrid* Grid;
  wxButton *OkBtn, *CancelBtn;
};
