/*
 * Builds the hook that reports failing and recovered journal writes in the status bar and, at most
 * once per outage, in a message box.
 */
#include "journal_warning.h"

#include <memory>

#include "session_state.h"
#include "ui_dialogs.h"

journals::Journals::WriteStateHook MakeJournalWarning(wxFrame* frame, const journals::Journals& journals) {
  // Shared, so that copies of the hook see the same flag; a successful write clears it for the
  // next outage.
  auto told = std::make_shared<bool>(false);  // the message of this outage was shown
  return [frame, &journals, told](bool failing) {
    if (!failing) {
      *told = false;
      if (frame->GetStatusBar()) frame->SetStatusText(W("Журналы записываются"), 3);
      return;
    }
    const std::string text = journals.WarningText();
    if (frame->GetStatusBar()) frame->SetStatusText(W(text), 3);
    if (*told) return;
    *told = true;
    frame->CallAfter([frame, text] {
      if (!CLOSING) Ui().Message(frame, text + ".", "Внимание", BoxIcon::Warning);  // not over the exit wait
    });
  };
}
