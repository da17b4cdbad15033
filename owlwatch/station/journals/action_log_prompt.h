// What the station does when the action log cannot be written: it tells the user why
// ("Программа не может выполнить запись в лог! Нет места на диске!" ...) and offers OK,
// which asks for another folder to hold the journals, or Cancel, which ends the
// program. A chosen folder becomes CFG_LOG_FOLDER for the rest of the run (it is not
// saved) and the write is tried again; leaving the folder choice without a folder ends
// the program as Cancel does. The windows are passed in, so the rules run without them.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace journals {

// The message text for a reason (JournalFailReason), lines separated by CR.
std::string ActionLogFailText(const std::string& reason);
extern const char* const ACTION_LOG_FOLDER_TITLE;  // "Выберите каталог"

struct ActionLogPrompt {
  // Shows the text (ActionLogFailText) with OK and Cancel; true for OK.
  std::function<bool(const std::string& text)> ask;
  // Folder selection titled ACTION_LOG_FOLDER_TITLE starting at start; nothing when left
  // without a choice.
  std::function<std::optional<std::string>(const std::string& start)> choose_folder;
  // Ends the program.
  std::function<void()> quit;

  // The hook for Journals::SetActionFailHook: true to try the write again.
  bool operator()(const std::string& reason) const;
};

}  // namespace journals
