#include "action_log_prompt.h"

#include "cfg_globals.h"
#include "mlog.h"

namespace journals {

const char* const ACTION_LOG_FAIL_TEXT =
    "Программа не может выполнить запись в лог! Нет прав доступа!\r"
    "Нажмите OK, чтобы сменить целевую директорию или\r"
    "Cancel, чтобы завершить работу программы";
const char* const ACTION_LOG_FOLDER_TITLE = "Выберите каталог";

bool ActionLogPrompt::operator()(const std::string& error) const {
  mLog(error, true);
  if (!ask || !ask()) {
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
  if (CFG_LOG_FOLDER.back() != '/') CFG_LOG_FOLDER += '/';
  mLog("journals now in \"" + CFG_LOG_FOLDER + "log\"", true);
  return true;
}

}  // namespace journals
