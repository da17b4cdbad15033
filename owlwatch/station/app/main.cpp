// Owlwatch, the station.
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <exception>

#include "ini/ini_file.h"
#include "mlog.h"
#include "node_model.h"
#include "proc/futex_table.h"
#include "proc/heap_tuning.h"
#include "station_app.h"
#include "station_closer.h"
#include "str_utils.h"
#include "toolkit_gl.h"
#include "ui_dialogs.h"
#include "wxui/russian_ui.h"

class OwlwatchApp : public wxApp {
 public:
  // The toolkit opens the display here: without the GL probe (see toolkit_gl.h).
  bool Initialize(int& argc, wxChar** argv) override {
    ToolkitGlProbeOff gl_off;
    return wxApp::Initialize(argc, argv);
  }
  bool OnInit() override {
    SetAppName("3U-OVERWARDEN");
    SetAppDisplayName("3U-OVERWARDEN");
    plat::UseRussianUi();
    wxInitAllImageHandlers();
    // From the first moment on, SIGTERM and SIGINT (a shutdown, Ctrl+C in the terminal)
    // end the station the orderly way: open boxes closed, the exit's journal line, the
    // decoder told to end, threads waited for.
    StationCloser::InstallSignals();
    closer_.Start();
    second_ = !run_.Start();
    if (second_) closer_.Stop();
    return true;
  }
  int OnRun() override {
    if (second_) return run_.failed() ? 1 : 0;
    if (StationCloser::Requested() && !run_.frame()) return 0;
    return wxApp::OnRun();
  }
  int OnExit() override {
    closer_.Stop();
    run_.Stop();
    return wxApp::OnExit();
  }
  // An unexpected error in a handler: the report is shown and can be saved; the station
  // goes on.
  bool OnExceptionInMainLoop() override {
    std::string what = "unknown error";
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    mLog("exception: " + what, true);
    const std::string report = "3U-OVERWARDEN\n" + what + "\n";
    wxMessageDialog box(nullptr, W(report + "\nСохранить отчет в файл?"), "3U-OVERWARDEN", wxYES_NO | wxICON_ERROR);
    box.SetYesNoLabels(W("Да"), W("Нет"));
    if (box.ShowModal() == wxID_YES) {
      wxFileDialog dlg(nullptr, W("Сохранить отчет"), W(PROG_DIR), "Owlwatch.log", "*.log",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
      if (dlg.ShowModal() == wxID_OK) plat::write_file_atomic(U(dlg.GetPath()), report, 0644);
    }
    return true;
  }

 private:
  StationRun run_;
  StationCloser closer_{[this]() -> wxFrame* { return run_.frame(); }};
  bool second_ = false;
};

wxIMPLEMENT_APP_NO_MAIN(OwlwatchApp);

int main(int argc, char** argv) {
  plat::TuneHeapForManyThreads(argv);  // a poll thread per node: up to 2000 threads
  plat::SizeFutexTableFor(2 * DEV_MAX);
  return wxEntry(argc, argv);
}
