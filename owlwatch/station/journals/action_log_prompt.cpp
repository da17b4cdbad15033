/*
 * Turns a failed log write into a retry with a new folder or the end of the program; an ask or
 * choose_folder that is not set counts as a refusal.
 */
#include "action_log_prompt.h"

#include "cfg_globals.h"
#include "mlog.h"

namespace journals {

std::string ActionLogFailText(const std::string& reason) {
  return "Программа не может выполнить запись в лог! " + reason +
         "!\r"
         "Нажмите OK, чтобы сменить целевую директорию или\r"
         "Cancel, чтобы завершить работу программы";
}
const char* const ACTION_LOG_FOLDER_TITLE = "Выберите каталог";

bool ActionLogPrompt::operator()(const std::string& reason) const {
  mLog("action log: " + reason, true);
  if (!ask || !ask(ActionLogFailText(reason))) {
    if (quit) quit();
    return false;
  }
  std::optional<std::string> folder;
  if (choose_folder) folder = choose_folder(CFG_LOG_FOLDER);
  if (!folder || folder->empty()) {
    if (quit) quit();
    return false;
  }
  CFG_LOG_FOLDER = *folder;
  // The log path is made by plain appending: "/data" becomes "/data/", giving "/data/log"; a
  // folder already ending in a slash stays as it is.
  if (CFG_LOG_FOLDER.back() != '/') CFG_LOG_FOLDER += '/';
  mLog("journals now in \"" + CFG_LOG_FOLDER + "log\"", true);
  return true;
}

}  // namespace journals
