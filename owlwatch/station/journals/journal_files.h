// The five journal files of the station: names, title lines, line framing and the
// append that creates a file with its title line.
//
// Every journal is Windows-1251 text, one TAB between fields, CR LF after every line.
// A field never contains TAB, CR or LF (each becomes a blank), so a line always reads
// back into the same columns. A file that does not exist yet is created with its title
// line; an existing file (even an empty one) only gets lines appended. Each append
// opens the file, writes its bytes in one go and closes it again; a write that fails
// half way is cut back, so a journal never ends in half a line.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "time/tdatetime.h"

namespace journals {

enum class JournalKind {
  Action,  // "ActionLog_" + date + ".action", daily
  Alarm,   // "Alarms_" + date + ".alarms", daily
  Param,   // "Parameters.param"
  Stat,    // "Statatistic_" + date + ".stat", daily
  Reg,     // "RegParameters.txt"
};
constexpr int kJournalKinds = 5;

// File name of the journal written at local date-time now (dates dd.mm.yyyy).
std::string JournalFileName(JournalKind kind, plat::TDateTime now);
// Column titles of the journal's title line.
const std::vector<std::string>& JournalTitles(JournalKind kind);
// Short name for debug lines ("action log", ...).
const char* JournalLabel(JournalKind kind);

// Appends one field to out as written: converted to CP1251, TAB, CR and LF as blanks.
void AppendJournalField(std::string& out, std::string_view utf8);
// Appends one journal line (fields sanitised, joined by TAB, converted to CP1251, CR LF
// at the end) to out.
void AppendJournalLine(std::string& out, std::initializer_list<std::string_view> fields);
void AppendJournalLine(std::string& out, const std::vector<std::string>& fields);

// One journal file open for appending. Open() creates the folder when it is missing
// and a missing file with its title line; Append() writes whole lines; Close() ends the
// write. When anything fails the file is put back as it was before Open() (a file that
// Open() created is removed again) and err tells why.
class JournalFile {
 public:
  JournalFile() = default;
  ~JournalFile();  // an unfinished write is rolled back
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  bool Open(const std::filesystem::path& folder, JournalKind kind, plat::TDateTime now, std::string* err);
  bool Append(std::string_view cp1251_lines, std::string* err);
  bool Close(std::string* err);
  bool created() const { return created_; }
  // The errno of the last failure (0 when none).
  int error_code() const { return code_; }

 private:
  void rollback();
  int fd_ = -1;
  bool created_ = false;
  long long before_ = 0;
  int code_ = 0;
  std::filesystem::path path_;
};

// Open, Append and Close in one call; code takes the errno of a failure.
bool AppendToJournal(const std::filesystem::path& folder, JournalKind kind, plat::TDateTime now,
                     std::string_view cp1251_lines, std::string* err = nullptr, int* code = nullptr);

// Why a journal could not be written, as the user is told: "Нет места на диске",
// "Нет прав доступа", ... for an errno.
std::string JournalFailReason(int code);

// The date and time column: "dd.mm.yyyy HH:MM:SS".
std::string JournalTime(plat::TDateTime t);

}  // namespace journals
