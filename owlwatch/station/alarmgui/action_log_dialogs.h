// The windows of the action log failure: the message with OK and Cancel and the folder
// choice "Выберите каталог". Install with
//   journals.SetActionFailHook(alarmgui::MakeActionLogPrompt(main_window, quit));
#pragma once

#include <wx/window.h>

#include <functional>

#include "action_log_prompt.h"

namespace alarmgui {

journals::ActionLogPrompt MakeActionLogPrompt(wxWindow* parent, std::function<void()> quit);

}  // namespace alarmgui
