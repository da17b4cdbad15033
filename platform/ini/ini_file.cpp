/*
 * Turns INI text into sections and entries kept in file order, each list paired with a hash index
 * from folded name to position, and writes them back in that order. Loading reads the bytes,
 * converts them to UTF-8 and parses them line by line; saving goes the other way and replaces the
 * old file by a rename. Stored and searched names pass through the same fold, so spellings that
 * differ only in case meet. Deletion drops the index entry but leaves a dead slot in the list,
 * because the indexes hold positions that must not shift.
 */
#include "ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#include "text/cp1251.h"

namespace plat {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The reader trims a value's edge blanks and takes off one pair of matching quotes around
// it; such a value goes out in double quotes, which the reader (ours and the Windows one)
// takes off again.
bool needs_quotes(std::string_view v) {
  if (v.empty()) return false;
  if (is_blank(v.front()) || is_blank(v.back())) return true;
  return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

}  // namespace

std::string ini_value_text(std::string_view value) {
  if (!needs_quotes(value)) return std::string(value);
  std::string out;
  out.reserve(value.size() + 2);
  // Quotes inside are not escaped, as the reader takes off just the outer pair: the value 'a' with
  // its quotes is written as "'a'" and comes back as 'a'.
  out += '"';
  out += value;
  out += '"';
  return out;
}

std::string ini_fold(std::string_view name) {
  name = trim(name);
  std::string out(name);
  // Most names are ASCII: lowered in place; the first other byte starts the full fold.
  std::size_t ascii = 0;
  for (; ascii < out.size(); ++ascii) {
    const auto b = static_cast<unsigned char>(out[ascii]);
    if (b >= 0x80) break;
    if (b >= 'A' && b <= 'Z') out[ascii] = char(b + 32);
  }
  if (ascii == out.size()) return out;
  out.resize(ascii);
  std::size_t pos = ascii;
  while (pos < name.size()) {
    const auto b = static_cast<unsigned char>(name[pos]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? char(b + 32) : char(b));
      ++pos;
      continue;
    }
    char32_t ch = utf8_next(name, pos);
    // Capitals from 0x0410 stand 0x20 below their small letters and those from 0x0400 stand 0x50
    // below, so 0x0401 becomes 0x0451; other characters pass unchanged.
    if (ch >= 0x0410 && ch <= 0x042F)
      ch += 0x20;
    else if (ch >= 0x0400 && ch <= 0x040F)
      ch += 0x50;
    utf8_append(out, ch);
  }
  return out;
}

std::optional<int64_t> parse_int_text(std::string_view text) {
  text = trim(text);
  bool neg = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    neg = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  // The magnitude is gathered unsigned, so a negative number may reach 2^63, one more than the
  // largest positive value.
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0);
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    // Tests v * base + d against the limit without overflowing. For a positive decimal with v =
    // 922337203685477580, digit 7 passes, while digit 8 gives (limit - 8) / 10 =
    // 922337203685477579, which is below v, so the text is refused.
    if (v > (limit - uint64_t(d)) / uint64_t(base)) return std::nullopt;
    v = v * uint64_t(base) + uint64_t(d);
  }
  // Negating 2^63 as a signed value would overflow, so the minimum is returned outright.
  if (neg) return v == uint64_t(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                          : -int64_t(v);
  return int64_t(v);
}

bool IniFile::load(const std::filesystem::path& path, std::string* err) {
  clear();
  // Only a name that is not there at all reads as empty: a link to nothing, or a name
  // that cannot be looked at, is a file that cannot be read.
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  std::string bytes;
  if (!read_file(path, bytes, err)) return false;
  parse(bytes);
  return true;
}

void IniFile::parse(std::string_view cp1251_bytes) { parse_utf8(cp1251_to_utf8(cp1251_bytes)); }

void IniFile::parse_utf8(std::string_view text) {
  clear();
  // Null until the first section header; key lines above it are dropped.
  Section* current = nullptr;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // Without a closing bracket the rest of the line is the name; with one, what follows it is
      // ignored.
      const std::string_view name = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
      // Adding a section may move the vector's storage, but this pointer is replaced on each such
      // call, so it does not go stale.
      current = &get_or_add_section(trim(name));
      // Room for a new section's lines at once (up to the next line that opens one): a
      // map's node section holds tens of thousands. A section met again grows as usual.
      if (current->entries.empty() && pos < text.size()) {
        // Starts at the newline that ends the header, so a section opening on the very next line
        // is found; next is then pos - 1, max lifts it to pos, and the empty body reserves one
        // line.
        const std::size_t next = text.find("\n[", pos - 1);
        const auto body = text.substr(pos, (next == std::string_view::npos ? text.size() : std::max(next, pos)) - pos);
        const auto lines = std::size_t(std::count(body.begin(), body.end(), '\n')) + 1;
        current->entries.reserve(lines);
        current->index.reserve(lines);
      }
    } else if (current != nullptr) {
      // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". No character
      // marks a comment: ";a=1" becomes the key ";a".
      const std::size_t eq = line.find('=');
      if (eq != std::string_view::npos) {
        const std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
          value = value.substr(1, value.size() - 2);
        // The first of two equal keys wins.
        if (current->index.try_emplace(ini_fold(key), current->entries.size()).second)
          current->entries.push_back(Entry{std::string(key), std::string(value), true});
      }
    }
    if (end == text.size()) break;
  }
}

// The pointer goes stale once a section is added, as sections_ may then move its storage. Erased
// sections are not found, their index entry being gone.
IniFile::Section* IniFile::find_section(std::string_view name) {
  auto it = section_index_.find(ini_fold(name));
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::find_section(std::string_view name) const {
  auto it = section_index_.find(ini_fold(name));
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section& IniFile::get_or_add_section(std::string_view name) {
  std::string folded = ini_fold(name);
  auto it = section_index_.find(folded);
  if (it != section_index_.end()) return sections_[it->second];
  section_index_.emplace(std::move(folded), sections_.size());
  sections_.push_back(Section{std::string(trim(name)), {}, {}, true});
  return sections_.back();
}

// Null means the key is missing; a key with an empty value gives a pointer to an empty string, so
// read_string falls back to def only for a missing key.
const std::string* IniFile::find_value(std::string_view section, std::string_view key) const {
  const Section* s = find_section(section);
  if (!s) return nullptr;
  auto it = s->index.find(ini_fold(key));
  if (it == s->index.end()) return nullptr;
  return &s->entries[it->second].value;
}

bool IniFile::has_section(std::string_view section) const { return find_section(section) != nullptr; }

bool IniFile::has_key(std::string_view section, std::string_view key) const {
  return find_value(section, key) != nullptr;
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> out;
  for (const auto& s : sections_)
    if (s.alive) out.push_back(s.name);
  return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> out;
  if (const Section* s = find_section(section))
    for (const auto& e : s->entries)
      if (e.alive) out.push_back(e.key);
  return out;
}

std::size_t IniFile::key_count(std::string_view section) const {
  const Section* s = find_section(section);
  // Deleted keys leave the index at once, so its size counts live keys, unlike entries.size().
  return s ? s->index.size() : 0;
}

std::vector<std::pair<std::string, std::string>> IniFile::values(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (const Section* s = find_section(section))
    for (const auto& e : s->entries)
      if (e.alive) out.emplace_back(e.key, e.value);
  return out;
}

std::string IniFile::read_string(std::string_view section, std::string_view key, std::string_view def) const {
  const std::string* v = find_value(section, key);
  return v ? *v : std::string(def);
}

int32_t IniFile::read_int(std::string_view section, std::string_view key, int32_t def) const {
  const std::string* v = find_value(section, key);
  if (!v) return def;
  auto n = parse_int_text(*v);
  // A value too wide for 32 bits gives def instead of being cut: "0xFFFFFFFF" parses as 4294967295
  // and is refused, not read as -1.
  if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max()) return def;
  return int32_t(*n);
}

int64_t IniFile::read_int64(std::string_view section, std::string_view key, int64_t def) const {
  const std::string* v = find_value(section, key);
  if (!v) return def;
  auto n = parse_int_text(*v);
  return n ? *n : def;
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool def) const {
  return read_int(section, key, def ? 1 : 0) != 0;
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
  Section& s = get_or_add_section(section);
  std::string folded = ini_fold(key);
  auto it = s.index.find(folded);
  if (it != s.index.end()) {
    // An existing key keeps its place and first spelling; only the value changes.
    s.entries[it->second].value = std::string(value);
    return;
  }
  s.index.emplace(std::move(folded), s.entries.size());
  s.entries.push_back(Entry{std::string(trim(key)), std::string(value), true});
}

void IniFile::write_int(std::string_view section, std::string_view key, int64_t value) {
  write_string(section, key, std::to_string(value));
}

void IniFile::write_bool(std::string_view section, std::string_view key, bool value) {
  write_string(section, key, value ? "1" : "0");
}

void IniFile::erase_section(std::string_view section) {
  auto it = section_index_.find(ini_fold(section));
  if (it == section_index_.end()) return;
  Section& s = sections_[it->second];
  s.alive = false;
  s.entries.clear();
  s.index.clear();
  // A later write to this name makes a new section at the end of the list.
  section_index_.erase(it);
}

void IniFile::delete_key(std::string_view section, std::string_view key) {
  Section* s = find_section(section);
  if (!s) return;
  auto it = s->index.find(ini_fold(key));
  if (it == s->index.end()) return;
  s->entries[it->second].alive = false;
  s->index.erase(it);
}

void IniFile::clear() {
  sections_.clear();
  section_index_.clear();
}

// Rebuilt from live entries alone: blank lines, lines without "=", later duplicates and text above
// the first section of a loaded file do not come back.
std::string IniFile::to_bytes() const {
  std::string text;
  bool first = true;
  for (const auto& s : sections_) {
    if (!s.alive) continue;
    if (!first) text += "\r\n";
    first = false;
    text += "[";
    text += s.name;
    text += "]\r\n";
    for (const auto& e : s.entries) {
      if (!e.alive) continue;
      text += e.key;
      text += "=";
      text += ini_value_text(e.value);
      text += "\r\n";
    }
  }
  return utf8_to_cp1251(text);
}

bool IniFile::save(const std::filesystem::path& path, unsigned mode, std::string* err) const {
  return write_file_atomic(path, to_bytes(), mode, err);
}

bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode, std::string* err) {
  auto fail = [&](const std::string& what) {
    if (err) *err = what + ": " + std::strerror(errno);
    return false;
  };
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // It must lie in the target's folder because rename cannot cross file systems; mkostemp
  // overwrites the X's in this very string, which later calls use as the path.
  std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a temporary file in " + dir.string());
  // mkostemp creates the file for its owner alone; fchmod then sets the exact mode, untouched by
  // the process umask.
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return fail("cannot set the mode of " + tmpl);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(tmpl.c_str());
      return fail("cannot write " + tmpl);
    }
    done += std::size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmpl.c_str());
    return fail("cannot write " + tmpl);
  }
  // Renaming last means that a reader opening path gets the whole old file or the whole new one.
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    ::unlink(tmpl.c_str());
    return fail("cannot replace " + path.string());
  }
  return true;
}

bool read_file(const std::filesystem::path& path, std::string& bytes, std::string* err) {
  bytes.clear();
  // O_NONBLOCK keeps open() from waiting for a writer when the path is a pipe; the type check
  // below then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (err) *err = "cannot open " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    // Saved because close() may change errno.
    const int e = errno;
    ::close(fd);
    if (err) *err = "cannot read " + path.string() + ": " + std::strerror(e);
    return false;
  }
  // Tested on the open descriptor, so the file checked is the one read even if the path changes
  // meanwhile.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (err) *err = path.string() + (S_ISDIR(st.st_mode) ? " is a folder, not a file" : " is not a regular file");
    return false;
  }
  // The size is just a hint for the allocation; the loop reads until read() returns 0, so a file
  // that grows is still taken to its end.
  if (st.st_size > 0) bytes.reserve(std::size_t(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      bytes.clear();
      if (err) *err = "cannot read " + path.string() + ": " + std::strerror(e);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, std::size_t(n));
  }
  ::close(fd);
  return true;
}

}  // namespace plat
