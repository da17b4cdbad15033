// The main window's log: UTF-8 text appended to a read-only text control, and the
// routing of the standard output stream into it for the length of one operation.
#pragma once

#include <wx/textctrl.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace gleanix {

// Appends UTF-8 text at the end of the control.
void AppendLog(wxTextCtrl* log, std::string_view utf8);

// While it lives, std::cout writes into the log; the previous buffer comes back at the
// end. Bytes are gathered until a whole UTF-8 character is there.
class StdoutToLog : public std::streambuf {
 public:
  explicit StdoutToLog(wxTextCtrl* log);
  ~StdoutToLog() override;
  StdoutToLog(const StdoutToLog&) = delete;
  StdoutToLog& operator=(const StdoutToLog&) = delete;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void Flush();
  wxTextCtrl* log_;
  std::streambuf* previous_;
  std::string pending_;
};

// A stream that drops everything (marks of operations whose output is not shown).
std::ostream& NullStream();

}  // namespace gleanix
