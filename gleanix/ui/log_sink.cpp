/*
 * Feeds UTF-8 text to the log control and stands in for std::cout's buffer while a StdoutToLog
 * lives. Every write gathers in pending_, and Flush passes on the part that ends at a character
 * border.
 */
#include "ui/log_sink.h"

namespace gleanix {

void AppendLog(wxTextCtrl* log, std::string_view utf8) {
  if (log == nullptr || utf8.empty()) return;
  log->AppendText(wxString::FromUTF8(utf8.data(), utf8.size()));
}

StdoutToLog::StdoutToLog(wxTextCtrl* log) : log_(log), previous_(std::cout.rdbuf(this)) {}

StdoutToLog::~StdoutToLog() {
  Flush();
  // What Flush still holds back is an unfinished character that nothing will complete now.
  if (!pending_.empty()) AppendLog(log_, pending_);
  std::cout.rdbuf(previous_);
}

StdoutToLog::int_type StdoutToLog::overflow(int_type ch) {
  if (ch != traits_type::eof()) {
    pending_ += char(ch);
    Flush();
  }
  return traits_type::not_eof(ch);
}

std::streamsize StdoutToLog::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, std::size_t(n));
  Flush();
  return n;
}

int StdoutToLog::sync() {
  Flush();
  return 0;
}

void StdoutToLog::Flush() {
  // Keep back an unfinished UTF-8 sequence at the end.
  std::size_t cut = pending_.size();
  // Looks for the last lead byte. Text ending in D0 gives need 2, back 1, so D0 waits; ending in
  // D0 9F, back is 2 and all goes out.
  for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
    auto c = static_cast<unsigned char>(pending_[pending_.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (need > back) cut = pending_.size() - back;
    break;
  }
  if (cut == 0) return;
  AppendLog(log_, std::string_view(pending_).substr(0, cut));
  pending_.erase(0, cut);
}

std::ostream& NullStream() {
  static std::ostream null(nullptr);
  return null;
}

}  // namespace gleanix
