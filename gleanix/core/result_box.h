// How the result of a run started by the daily task reaches the desktop without holding
// the task. The task's unit waits for its process (a oneshot service), and a timer does
// not start a unit that is still running: a result box that the process waits on would
// skip every later run until somebody pressed OK. So the run's process never waits on
// the user:
//  1. a desktop notification that stays until the user dismisses it (the notification
//     service keeps it after the process has ended);
//  2. else a message box shown by a process in a transient user unit of its own
//     (systemd-run --user): the task's unit ends at once, the box stays;
//  3. else a box that closes itself after kResultBoxSeconds.
// The run's log and result are in the task's log file in every case.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace gleanix {

// Set for the box's process: started without arguments it shows this text and ends.
inline constexpr const char* kEnvResultText = "GLEANIX_RESULT_TEXT";
inline constexpr int kResultBoxSeconds = 30;

// The environment a box on the user's desktop needs, as NAME=VALUE, from this process.
std::vector<std::string> DesktopEnvironment();

// systemd-run's argv that starts exe in a transient user unit (named after this process)
// with the desktop environment and the text.
std::vector<std::string> DetachedBoxCommand(const std::filesystem::path& exe, const std::string& text,
                                            const std::vector<std::string>& environment,
                                            const std::string& systemdRun = "systemd-run");

// Starts the box in its unit and waits only for the service manager's answer (bounded);
// false with why when there is no manager or it refused.
bool ShowResultDetached(const std::string& text, std::string* why);

}  // namespace gleanix
