// The label dialog TLabelForm: a thin window over TLabelFormModel (param_labels.h) with
// the board list, the parameter list and the threshold edit. Shown modally by the map
// editor; main thread only.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "param_labels.h"

class TLabelForm : public wxDialog {
 public:
  TLabelForm(wxWindow* parent, TLabelFormModel& model);

  // FormShow: caption, button, threshold and lists from the model.
  void FormShow();
  // BoardBoxClick: the parameters of the selected board.
  void BoardBoxClick();
  // AddBtnClick: the label added or changed; the dialog ends with wxID_OK when done.
  void AddBtnClick();

  wxListBox *BoardBox, *ParamBox;
  wxTextCtrl* measure;
  wxButton *AddBtn, *CancelBtn;

 private:
  void FillParams();
  TLabelFormModel& m_;
};
