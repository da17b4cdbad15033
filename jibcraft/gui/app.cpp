// Jibcraft: reads and writes the configuration of a serial-to-UDP network module.
#include <wx/wx.h>

#include <filesystem>
#include <system_error>

#include "main_window.h"
#include "proc/prog_dir.h"
#include "settings.h"
#include "wxui/russian_ui.h"

namespace {

// Starts the program: gathers the arguments and the settings path, then has MainWindow::Create
// build the window and start the core.
class JibcraftApp final : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("Jibcraft");
    SetAppDisplayName(jibgui::W(jib::kAppTitle));
    plat::UseRussianUi();
    jibgui::MainWindowOptions options;
    for (int i = 1; i < argc; ++i) options.args.push_back(jibgui::U(argv[i]));
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
    // The executable's name decides the INI file's name; when the link cannot be read, the fixed
    // name takes its place.
    if (ec || exe.empty()) exe = "Jibcraft";
    options.settings_file = jib::SettingsPath(plat::program_dir("JIBCRAFT_HOME"), exe);
    auto* w = jibgui::MainWindow::Create(options);
    // Create gives null when the core refuses to start; returning false then ends the program
    // before the main loop.
    if (w == nullptr) return false;
    w->Show();
    SetTopWindow(w);
    return true;
  }

  bool OnExceptionInMainLoop() override {
    try {
      // Throws the current exception again to learn its type.
      throw;
    } catch (const std::exception& e) {
      wxMessageBox(jibgui::W(e.what()), jibgui::W(jib::kAppTitle), wxOK | wxICON_ERROR);
    } catch (...) {
      wxMessageBox("?", jibgui::W(jib::kAppTitle), wxOK | wxICON_ERROR);
    }
    // True keeps the main loop running after the message.
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(JibcraftApp);
