/*
 * Reads and writes whole files through plain descriptors and turns failures into texts that name
 * the path. Writing and reading both open first and then ask fstat about the open descriptor, so
 * the check and the transfer concern the same object even if the name changes meanwhile. Writing
 * refuses a symbolic link as the last part of the path, while reading follows one. No state is
 * kept between calls; a descriptor or stream that is returned belongs to the caller.
 */
#include "core/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gleanix {

namespace fs = std::filesystem;

namespace {

std::string kind_text(mode_t m) {
  if (S_ISDIR(m)) return "это папка, а не файл";
  if (S_ISLNK(m)) return "это символьная ссылка, а не обычный файл";
  if (S_ISFIFO(m)) return "это канал (FIFO), а не обычный файл";
  if (S_ISSOCK(m)) return "это сокет, а не обычный файл";
  return "это устройство, а не обычный файл";
}

void set(std::string* why, const fs::path& path, const std::string& what) {
  if (why != nullptr) *why = path.string() + ": " + what;
}

// What stands at the path when an open without following a link failed.
std::string open_failure(const fs::path& path, int e) {
  struct stat st {};
  // These errors can come from the kind of object rather than from the disk: a link gives ELOOP, a
  // pipe without a reader ENXIO, a folder EISDIR. lstat looks at the link itself, and if a regular
  // file stands there the plain errno text is used.
  if ((e == ELOOP || e == ENXIO || e == EISDIR || e == EWOULDBLOCK) && ::lstat(path.c_str(), &st) == 0 &&
      !S_ISREG(st.st_mode))
    return kind_text(st.st_mode);
  return ErrnoText(e);
}

}  // namespace

std::string ErrnoText(int e) {
  switch (e) {
    case EACCES:
    case EPERM: return "нет прав доступа";
    case ENOENT: return "нет такого файла или папки";
    case ENOTDIR: return "часть пути не является папкой";
    case ENOSPC: return "нет места на диске";
    case EDQUOT: return "превышена дисковая квота";
    case EROFS: return "файловая система только для чтения";
    case EIO: return "ошибка ввода-вывода";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EISDIR: return "это папка, а не файл";
    case ELOOP: return "это символьная ссылка, а не обычный файл";
    case EFBIG: return "файл слишком велик";
    default: return std::string("ошибка ") + std::to_string(e) + " (" + std::strerror(e) + ")";
  }
}

// O_NONBLOCK makes a pipe without a reader fail at once instead of waiting for one. A pipe that
// has a reader, or a device, can still open, so fstat decides afterwards. The umask narrows mode,
// which counts only when the file is created.
int OpenRegularForWrite(const fs::path& path, bool append, unsigned mode, std::string* why) {
  // No O_TRUNC here: a device or a pipe must not be touched before it is recognised.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
  const int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) {
    set(why, path, open_failure(path, errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Saved first, because close may change errno.
    const int e = errno;
    ::close(fd);
    set(why, path, st.st_mode != 0 ? kind_text(st.st_mode) : ErrnoText(e));
    return -1;
  }
  if (!append && ::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    set(why, path, ErrnoText(e));
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Non-blocking mode was needed only for the open and is off again here; the caller must close
  // the descriptor.
  return fd;
}

bool WriteRegularFile(const fs::path& path, std::string_view bytes, bool append, unsigned mode, std::string* why) {
  const int fd = OpenRegularForWrite(path, append, mode, why);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write may take only part of the data: of 100 bytes it may accept 60, and the next turn sends
  // the remaining 40. After an error the part already written stays in the file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      set(why, path, ErrnoText(e));
      return false;
    }
    done += std::size_t(n);
  }
  // Some file systems report a full disk or quota only at close, so its result counts as part of
  // the write.
  if (::close(fd) != 0) {
    set(why, path, ErrnoText(errno));
    return false;
  }
  return true;
}

bool IsAbsentOrRegular(const fs::path& path, std::string* why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    set(why, path, ErrnoText(errno));
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  set(why, path, kind_text(st.st_mode));
  return false;
}

std::FILE* CreateTempBeside(const fs::path& final, fs::path& temp, std::string* why) {
  // The same folder keeps both names on one file system, which rename needs to replace the file in
  // one step.
  std::string tmpl = (final.parent_path() / ("." + final.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // O_EXCL, mode 0600: never an existing path
  if (fd < 0) {
    set(why, final, ErrnoText(errno));
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    set(why, final, ErrnoText(errno));
    ::close(fd);
    ::unlink(tmpl.c_str());
    return nullptr;
  }
  // Set only on success; from here closing the stream and renaming or deleting the file are up to
  // the caller.
  temp = tmpl;
  return f;
}

ReadStatus ReadRegularFile(const fs::path& path, std::string& bytes, std::string* why) {
  bytes.clear();
  // Without O_NONBLOCK, opening a pipe that has no writer would wait. A folder opens for reading
  // without an error, so it is fstat below that turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      // A dangling link is there all the same, and says something is wrong.
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) return ReadStatus::Missing;
      set(why, path, "символьная ссылка ведёт в никуда");
      return ReadStatus::Failed;
    }
    set(why, path, ErrnoText(errno));
    return ReadStatus::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = errno;
    ::close(fd);
    set(why, path, st.st_mode != 0 ? kind_text(st.st_mode) : ErrnoText(e));
    return ReadStatus::Failed;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      // A failed read leaves no partial content for the caller to mistake for the file.
      bytes.clear();
      set(why, path, ErrnoText(e));
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    bytes.append(buf, std::size_t(n));
  }
  ::close(fd);
  return ReadStatus::Ok;
}

}  // namespace gleanix
