#include "ui/gui_app.h"

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <cstdlib>

#include "core/result_box.h"
#include "ui/main_frame.h"
#include "wxui/russian_ui.h"

namespace gleanix {

bool GUIApp::OnInit() {
  plat::UseRussianUi();
  if (argc <= 1) {
    // The box of a daily run's result, in a unit of its own (core/result_box.h).
    if (const char* text = std::getenv(kEnvResultText); text != nullptr) {
      resultOnly_ = true;
      wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8("Опрошенные узлы"), wxOK | wxICON_INFORMATION);
      return false;
    }
  }
  // No wxApp::OnInit: the library's own command-line parsing would reject arguments.
  auto* frame = new MainFrame("Gleanix");
  frame->SetSize(800, 600);
  frame->Centre(wxBOTH);
  frame->Show();
  if (argc > 1) {
    ranTask_ = true;
    // The run starts once the event loop runs and the window is on the screen; the
    // program ends with the window.
    wxWeakRef<MainFrame> window(frame);
    CallAfter([this, window] {
      if (!window) return;  // closed before the run could start
      MainFrame* frame = window.get();
      frame->RunTask();
      taskExitCode_ = frame->lastRunStarted ? 0 : 1;
      frame->Destroy();
    });
  }
  return true;
}

}  // namespace gleanix
