/*
 * Frames journal lines and appends them to their file so that a failed write can be undone.
 * Callers build CP1251 bytes with AppendJournalLine(), then use JournalFile as Open(), Append(),
 * Close(), or AppendToJournal() for all three. Open() notes whether it created the file and, if
 * not, how long it was; rollback() needs both to restore the earlier state. System errors travel
 * as errno in code_, which JournalFailReason() turns into the user's text.
 */
#include "journal_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "text/cp1251.h"

namespace journals {

namespace {

// Indexed by the numeric value of JournalKind, so the order here must follow the enum. The number
// of titles also sets how many columns a journal's lost-lines row gets.
const std::vector<std::string> kTitles[kJournalKinds] = {
    {"Пользователь", "Временной штамп", "Группа", "IP-адрес", "Имя узла", "Действие"},
    {"Время", "Группа", "IP-адрес", "Имя узла", "Плата/Порт", "Состояние", "Имя аварии/Комментарий"},
    {"Временной штамп", "Группа", "IP-адрес", "Имя узла", "Плата/Порт", "Параметр", "Значение", "Ед.измерения"},
    {"Временной штамп", "Группа", "IP-адрес", "Имя узла", "Плата", "Параметр", "Значение", "Ед.измерения"},
    {"Временной штамп", "Группа", "IP-адрес", "Имя узла", "Слот", "№ регенератора", "Пара", "№ порта", "Параметр",
     "Значение"},
};

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// write() may take only part of the bytes, so the loop drops what was taken and goes on; an
// interrupted call is repeated. On false, errno holds the reason.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      // A write that takes nothing sets no errno, so one is set here for Append() to report.
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(std::size_t(w));
  }
  return true;
}

}  // namespace

std::string JournalFileName(JournalKind kind, plat::TDateTime now) {
  switch (kind) {
    case JournalKind::Action: return "ActionLog_" + plat::fmt_date(now) + ".action";
    case JournalKind::Alarm: return "Alarms_" + plat::fmt_date(now) + ".alarms";
    case JournalKind::Param: return "Parameters.param";
    case JournalKind::Stat: return "Statatistic_" + plat::fmt_date(now) + ".stat";
    case JournalKind::Reg: return "RegParameters.txt";
  }
  return {};
}

const std::vector<std::string>& JournalTitles(JournalKind kind) { return kTitles[int(kind)]; }

const char* JournalLabel(JournalKind kind) {
  switch (kind) {
    case JournalKind::Action: return "action log";
    case JournalKind::Alarm: return "alarm log";
    case JournalKind::Param: return "parameter change log";
    case JournalKind::Stat: return "statistics log";
    case JournalKind::Reg: return "regenerator statistics log";
  }
  return "journal";
}

void AppendJournalField(std::string& out, std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      // Bytes below 0x80 are the same in UTF-8 and CP1251, so they skip the decoding.
      out.push_back(b == '\t' || b == '\r' || b == '\n' ? ' ' : char(b));
      ++pos;
      continue;
    }
    const char32_t ch = plat::utf8_next(utf8, pos);
    // U+FFFD is mapped to -1 like a character without a CP1251 code, so both come out as one '?'.
    const int code = ch == 0xFFFD ? -1 : plat::cp1251_code(ch);
    out.push_back(code < 0 ? '?' : char(code));
  }
}

namespace {
template <class Range>
void append_line(std::string& out, const Range& fields) {
  bool first = true;
  for (const auto& f : fields) {
    if (!first) out += '\t';
    first = false;
    AppendJournalField(out, f);
  }
  out += "\r\n";
}
}  // namespace

void AppendJournalLine(std::string& out, std::initializer_list<std::string_view> fields) { append_line(out, fields); }
void AppendJournalLine(std::string& out, const std::vector<std::string>& fields) { append_line(out, fields); }

JournalFile::~JournalFile() {
  if (fd_ >= 0) {
    rollback();
  }
}

void JournalFile::rollback() {
  if (fd_ < 0) return;
  if (!created_ && ::ftruncate(fd_, off_t(before_)) != 0) {
    // the tail stays; nothing more can be done about it here
  }
  ::close(fd_);
  fd_ = -1;
  if (created_) ::unlink(path_.c_str());
}

bool JournalFile::Open(const std::filesystem::path& folder, JournalKind kind, plat::TDateTime now, std::string* err) {
  // Opening again without Close() discards what was appended since the last Open().
  if (fd_ >= 0) rollback();
  path_ = folder / JournalFileName(kind, now);
  created_ = false;
  before_ = 0;
  bool made_folder = false;
  // Exclusive creation tells whether this call made the file, which decides on the title line and
  // on unlinking at rollback. With a missing folder, the first attempt gets ENOENT and creates it,
  // and the second makes the file; the third is left for a file removed between the two open
  // calls.
  for (int attempt = 0; attempt < 3 && fd_ < 0; ++attempt) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      created_ = true;
      break;
    }
    if (errno == EEXIST) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd_ >= 0 || errno != ENOENT) break;  // ENOENT: removed meanwhile, try again
      continue;
    }
    if (errno == ENOENT && !made_folder) {
      made_folder = true;
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (ec) {
        code_ = ec.value();
        if (err) *err = "cannot create folder \"" + folder.string() + "\": " + ec.message();
        return false;
      }
      continue;
    }
    break;
  }
  if (fd_ < 0) {
    code_ = errno;
    if (err) *err = "cannot open \"" + path_.string() + "\": " + errno_text(code_);
    return false;
  }
  if (!created_) {
    struct stat st{};
    if (::fstat(fd_, &st) == 0) before_ = st.st_size;
    return true;
  }
  std::string title;
  AppendJournalLine(title, JournalTitles(kind));
  // If the title cannot be written, Append() rolls back, so the file just created is unlinked
  // again.
  return Append(title, err);
}

bool JournalFile::Append(std::string_view cp1251_lines, std::string* err) {
  if (fd_ < 0) {
    if (err) *err = "journal not open";
    return false;
  }
  if (write_all(fd_, cp1251_lines)) return true;
  // Taken before rollback(), whose own system calls can change errno.
  const int e = errno;
  code_ = e;
  rollback();
  if (err) *err = "cannot write \"" + path_.string() + "\": " + errno_text(e);
  return false;
}

bool JournalFile::Close(std::string* err) {
  if (fd_ < 0) {
    if (err) *err = "journal not open";
    return false;
  }
  const int fd = fd_;
  // Given up before close(), so neither the destructor nor a later Open() touches a descriptor
  // number that may already be in use again.
  fd_ = -1;
  if (::close(fd) != 0) {
    code_ = errno;
    if (err) *err = "cannot write \"" + path_.string() + "\": " + errno_text(code_);
    return false;
  }
  return true;
}

bool AppendToJournal(const std::filesystem::path& folder, JournalKind kind, plat::TDateTime now,
                     std::string_view cp1251_lines, std::string* err, int* code) {
  JournalFile f;
  const bool ok = f.Open(folder, kind, now, err) && f.Append(cp1251_lines, err) && f.Close(err);
  if (code) *code = ok ? 0 : f.error_code();
  return ok;
}

std::string JournalFailReason(int code) {
  switch (code) {
    case ENOSPC: return "Нет места на диске";
    case EDQUOT: return "Превышена дисковая квота";
    case EACCES:
    case EPERM: return "Нет прав доступа";
    case EROFS: return "Диск доступен только для чтения";
    case EFBIG: return "Превышен допустимый размер файла";
    case ENOENT:
    case ENOTDIR: return "Папка журналов недоступна";
    case EIO: return "Ошибка ввода-вывода";
    default: return "Ошибка записи: " + errno_text(code);
  }
}

std::string JournalTime(plat::TDateTime t) { return plat::fmt_date_time(t); }

}  // namespace journals
