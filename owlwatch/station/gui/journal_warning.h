// The warning that journals are not being written: while lines are held back the
// status bar's state panel says so (the tick keeps it there, see StationTick), and one
// message box per outage tells the user. The box opens after the handler that found the
// failure has returned (CallAfter), never inside a timer's handler.
//
//   journals.SetWriteStateHook(MakeJournalWarning(frame, journals));
//
// Main thread. The hook holds the frame and the journals by reference; both live as
// long as the main window.
#pragma once

#include <wx/frame.h>

#include "journals.h"

journals::Journals::WriteStateHook MakeJournalWarning(wxFrame* frame, const journals::Journals& journals);
