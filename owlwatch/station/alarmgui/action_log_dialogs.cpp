/*
 * Builds an ActionLogPrompt whose callbacks show modal wx dialogs over parent, and hands quit on
 * unchanged. The lambdas keep the bare parent pointer, so that window must outlive their use.
 */
#include "action_log_dialogs.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

namespace alarmgui {

journals::ActionLogPrompt MakeActionLogPrompt(wxWindow* parent, std::function<void()> quit) {
  journals::ActionLogPrompt p;
  p.ask = [parent](const std::string& message) {
    wxString text = wxString::FromUTF8(message);
    text.Replace("\r", "\n");
    // Without an application object the title is empty instead of a null pointer being followed.
    wxMessageDialog box(parent, text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                        wxOK | wxCANCEL | wxICON_INFORMATION);
    box.SetOKCancelLabels(wxString::FromUTF8("ОК"), wxString::FromUTF8("Отмена"));
    return box.ShowModal() == wxID_OK;
  };
  p.choose_folder = [parent](const std::string& start) -> std::optional<std::string> {
    wxDirDialog dlg(parent, wxString::FromUTF8(journals::ACTION_LOG_FOLDER_TITLE), wxString::FromUTF8(start),
                    wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // Cancel gives nullopt, so no path string has to stand for it.
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    return std::string(dlg.GetPath().utf8_str());
  };
  p.quit = std::move(quit);
  return p;
}

}  // namespace alarmgui
