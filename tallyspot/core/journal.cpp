#include "journal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <exception>
#include <map>
#include <mutex>
#include <unordered_map>
#include <system_error>
#include <thread>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "str_utils.h"
#include "text/cp1251.h"

namespace tally {

namespace fs = std::filesystem;

JournalKind kind_from_path(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".alarms") return JournalKind::Alarms;
  if (ext == ".action") return JournalKind::Action;
  if (ext == ".param") return JournalKind::Param;
  if (ext == ".stat") return JournalKind::Stat;
  return JournalKind::None;
}

int column_count(JournalKind kind) {
  switch (kind) {
    case JournalKind::Alarms: return 7;
    case JournalKind::Action: return 6;
    case JournalKind::Param:
    case JournalKind::Stat: return 8;
    case JournalKind::None: break;
  }
  return 0;
}

int time_column(JournalKind kind) { return kind == JournalKind::Action ? 1 : 0; }

namespace {

constexpr std::size_t kHugePage = 2 << 20;

// Distinct nodes a reading thread remembers as such; past them, the node's fields are
// looked up one by one.
constexpr std::size_t kNodesKnown = 1 << 16;

// Regions given back are kept for the next journal, up to this much: memory the process
// has never touched costs far more to fault in and clear than the reading itself. The
// system may still take their pages when it runs short (MADV_FREE).
constexpr std::size_t kKeptBytes = 256 << 20;

struct RegionCache {
  std::mutex lock;
  std::multimap<std::size_t, void*> kept;   // by size
  std::unordered_map<void*, std::size_t> used;  // handed out: their real size
  std::size_t kept_bytes = 0;
};

RegionCache& regions() {
  static RegionCache* cache = new RegionCache;  // outlives every journal
  return *cache;
}

void* map_region(std::size_t size) {
  const std::size_t span = size + kHugePage;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto base = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (base + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  if (aligned > base) ::munmap(raw, aligned - base);
  const uintptr_t tail = aligned + size;
  if (base + span > tail) ::munmap(reinterpret_cast<void*>(tail), base + span - tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* big_alloc(std::size_t bytes) {
  if (bytes < kHugePage) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Rounded up to whole huge pages so that the region can be backed by them.
  const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  RegionCache& c = regions();
  {
    std::lock_guard<std::mutex> guard(c.lock);
    // A kept region of at least that size, but not twice as big.
    auto it = c.kept.lower_bound(size);
    if (it != c.kept.end() && it->first <= 2 * size) {
      void* p = it->second;
      c.kept_bytes -= it->first;
      c.used.emplace(p, it->first);
      c.kept.erase(it);
      return p;
    }
  }
  void* p = map_region(size);
  std::lock_guard<std::mutex> guard(c.lock);
  c.used.emplace(p, size);
  return p;
}

void big_free(void* p, std::size_t bytes) {
  if (!p) return;
  if (bytes < kHugePage) {
    std::free(p);
    return;
  }
  RegionCache& c = regions();
  std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  std::vector<std::pair<void*, std::size_t>> drop;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    if (auto it = c.used.find(p); it != c.used.end()) {
      size = it->second;
      c.used.erase(it);
    }
    if (size <= kKeptBytes) {
#ifdef MADV_FREE
      ::madvise(p, size, MADV_FREE);
#endif
      c.kept.emplace(size, p);
      c.kept_bytes += size;
      p = nullptr;
      // The oldest are not known; the biggest go first.
      while (c.kept_bytes > kKeptBytes) {
        auto last = std::prev(c.kept.end());
        drop.emplace_back(last->second, last->first);
        c.kept_bytes -= last->first;
        c.kept.erase(last);
      }
    }
  }
  if (p) ::munmap(p, size);
  for (auto [q, n] : drop) ::munmap(q, n);
}

uint32_t ColumnPool::add(std::string_view utf8, uint32_t chars) {
  const auto id = uint32_t(chars_.size());
  text_.append(utf8);
  starts_.push_back(text_.size());
  chars_.push_back(chars);
  return id;
}

std::size_t ColumnPool::memory_bytes() const {
  return text_.capacity() + starts_.capacity() * sizeof(uint64_t) + chars_.capacity() * sizeof(uint32_t);
}

std::size_t Journal::memory_bytes() const {
  std::size_t n = days_.size() * sizeof(int32_t) + msecs_.size() * sizeof(uint32_t);
  for (const auto& c : cols_) n += c.pool.memory_bytes() + c.ids.size() * sizeof(uint32_t);
  return n;
}

TAlarmLine alarm_line(const Journal& j, std::size_t r) {
  return {j.time(r), j.text(r, 1), j.text(r, 2), j.text(r, 3), j.text(r, 4), j.text(r, 5), j.text(r, 6)};
}

ActLine action_line(const Journal& j, std::size_t r) {
  return {j.text(r, 0), j.time(r), j.text(r, 2), j.text(r, 3), j.text(r, 4), j.text(r, 5)};
}

TParamLine param_line(const Journal& j, std::size_t r) {
  return {j.time(r),     j.text(r, 1), j.text(r, 2), j.text(r, 3),
          j.text(r, 4), j.text(r, 5), j.text(r, 6), j.text(r, 7)};
}

// ---------------------------------------------------------------------------------------
// Time stamps

namespace {

bool digits(std::string_view s, std::size_t& i, int min, int max, int& value) {
  int n = 0;
  value = 0;
  while (i < s.size() && n < max && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  return n >= min;
}

bool parse_date_part(std::string_view s, int32_t& day) {
  std::size_t i = 0;
  int d, m, y;
  if (!digits(s, i, 1, 2, d) || i >= s.size() || s[i++] != '.') return false;
  if (!digits(s, i, 1, 2, m) || i >= s.size() || s[i++] != '.') return false;
  if (!digits(s, i, 4, 4, y) || i != s.size()) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
  day = int32_t(plat::tdt_from_civil(plat::CivilTime{y, m, d, 0, 0, 0, 0}));
  return true;
}

bool parse_time_part(std::string_view s, uint32_t& msec) {
  std::size_t i = 0;
  int h, mi, sec = 0, ms = 0;
  if (!digits(s, i, 1, 2, h) || i >= s.size() || s[i++] != ':') return false;
  if (!digits(s, i, 2, 2, mi)) return false;
  if (i < s.size()) {
    if (s[i++] != ':' || !digits(s, i, 2, 2, sec)) return false;
    if (i < s.size()) {
      if (s[i++] != '.') return false;
      const std::size_t start = i;
      if (!digits(s, i, 1, 3, ms) || i != s.size()) return false;
      for (std::size_t k = i - start; k < 3; ++k) ms *= 10;
    }
  }
  if (h > 23 || mi > 59 || sec > 59) return false;
  msec = uint32_t(((h * 60 + mi) * 60 + sec) * 1000 + ms);
  return true;
}

// A field cut to its first kShortFieldChars characters: bytes of CP1251, whole
// characters of UTF-8.
std::string_view cut_short_field(std::string_view v) {
  if (text_coding(v) != TextCoding::Utf8) return v.substr(0, kShortFieldChars);
  std::size_t pos = 0;
  for (std::size_t n = 0; n < kShortFieldChars && pos < v.size(); ++n) plat::utf8_next(v, pos);
  return v.substr(0, pos);
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Time stamps of consecutive lines mostly share their date; the last date read is kept.
class TimeReader {
 public:
  bool read(std::string_view s, int32_t& day, uint32_t& msec) {
    // The station's own form, "dd.mm.yyyy HH:MM:SS", of a date already seen.
    if (s.size() == 19 && cached_len_ == 10 && s[10] == ' ' && s[13] == ':' && s[16] == ':' &&
        same_date(s.data())) {
      const char* t = s.data() + 11;
      const unsigned d[6] = {unsigned(t[0] - '0'), unsigned(t[1] - '0'), unsigned(t[3] - '0'),
                             unsigned(t[4] - '0'), unsigned(t[6] - '0'), unsigned(t[7] - '0')};
      if ((d[0] < 10) & (d[1] < 10) & (d[2] < 10) & (d[3] < 10) & (d[4] < 10) & (d[5] < 10)) {
        const unsigned h = d[0] * 10 + d[1], mi = d[2] * 10 + d[3], sec = d[4] * 10 + d[5];
        if (h <= 23 && mi <= 59 && sec <= 59) {
          day = cached_day_;
          msec = ((h * 60 + mi) * 60 + sec) * 1000;
          return true;
        }
      }
    }
    s = trim_blanks(s);
    const std::size_t blank = s.find(' ');
    const std::string_view date = s.substr(0, blank);
    if (date.size() == cached_len_ && cached_len_ > 0 && std::memcmp(date.data(), cached_, cached_len_) == 0) {
      day = cached_day_;
    } else {
      if (!parse_date_part(date, day)) return false;
      if (date.size() <= sizeof cached_) {
        std::memcpy(cached_, date.data(), date.size());
        cached_len_ = date.size();
        cached_day_ = day;
      }
    }
    if (blank == std::string_view::npos) {
      msec = 0;
      return true;
    }
    return parse_time_part(trim_blanks(s.substr(blank)), msec);
  }

 private:
  // The first 10 bytes of s are those of the date kept.
  bool same_date(const char* s) const {
    uint64_t a, b;
    uint16_t c, d;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, cached_, 8);
    std::memcpy(&c, s + 8, 2);
    std::memcpy(&d, cached_ + 8, 2);
    return a == b && c == d;
  }

  char cached_[16] = {};
  std::size_t cached_len_ = 0;
  int32_t cached_day_ = 0;
};

}  // namespace

bool parse_journal_time(std::string_view text, int32_t& day, uint32_t& msec) {
  TimeReader reader;
  return reader.read(text, day, msec);
}

std::vector<std::string> standard_titles(JournalKind kind) {
  switch (kind) {
    case JournalKind::Alarms:
      return {"Время", "Группа", "IP-адрес", "Имя узла", "Плата/Порт", "Состояние", "Имя аварии/Комментарий"};
    case JournalKind::Action:
      return {"Пользователь", "Временной штамп", "Группа", "IP-адрес", "Имя узла", "Действие"};
    case JournalKind::Param:
      return {"Временной штамп", "Группа", "IP-адрес", "Имя узла", "Плата/Порт", "Параметр", "Значение",
              "Ед.измерения"};
    case JournalKind::Stat:
      return {"Временной штамп", "Группа", "IP-адрес", "Имя узла", "Плата", "Параметр", "Значение", "Ед.измерения"};
    case JournalKind::None: break;
  }
  return {};
}

static std::string decode_text(std::string_view raw, bool utf8) {
  return utf8 ? std::string(raw) : plat::cp1251_to_utf8(raw);
}

static std::string decode_field(std::string_view raw) { return decode_text(raw, text_coding(raw) == TextCoding::Utf8); }

std::vector<std::string> ReadTitleRow(std::string_view line, int count, bool utf8) {
  std::vector<std::string> cells(std::max(count, 0));
  for (int c = 0; c < count; ++c) {
    std::string_view field;
    if (c + 1 < count)
      CutField(line, '\t', field);
    else
      field = line;
    cells[c] = decode_text(field, utf8);
  }
  return cells;
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline uint64_t load4(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Equality of two byte runs of length n; short runs are compared word by word.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8) {
    if (load8(a) != load8(b)) return false;
    // Word by word, the last word ending with the runs (and overlapping the one before).
    for (std::size_t i = 8; i + 8 < n; i += 8)
      if (load8(a + i) != load8(b + i)) return false;
    return load8(a + n - 8) == load8(b + n - 8);
  }
  if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// 64x64 -> 128-bit product folded to 64 bits.
inline uint64_t fold_mul(uint64_t a, uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return uint64_t(r) ^ uint64_t(r >> 64);
}

// Field texts are mostly short: up to 16 bytes take one multiplication.
inline uint64_t hash_bytes(std::string_view v) {
  constexpr uint64_t k0 = 0xA0761D6478BD642Full, k1 = 0xE7037ED1A0B428DBull;
  const char* p = v.data();
  std::size_t n = v.size();
  uint64_t seed = 0x8EBC6AF09C88C6E3ull ^ n;
  uint64_t a = 0, b = 0;
  if (n <= 16) {
    if (n >= 8) {
      a = load8(p);
      b = load8(p + n - 8);
    } else if (n >= 4) {
      a = load4(p);
      b = load4(p + n - 4);
    } else if (n > 0) {
      a = uint64_t(uint8_t(p[0])) << 16 | uint64_t(uint8_t(p[n >> 1])) << 8 | uint8_t(p[n - 1]);
    }
  } else {
    while (n > 16) {
      seed = fold_mul(load8(p) ^ k0, load8(p + 8) ^ seed);
      p += 16;
      n -= 16;
    }
    a = load8(p + n - 16);
    b = load8(p + n - 8);
  }
  return fold_mul(a ^ k0 ^ seed, b ^ k1);
}

// Cuts a line into n fields at its first n - 1 TABs, as n - 1 CutField calls and the
// rest would: with fewer TABs the last fields are empty. The TABs are looked for 16 bytes
// at a time, the fields being short. Returns the number of fields the line has (at most n).
inline int split_fields(std::string_view line, std::string_view* fields, int n) {
  const char* p = line.data();
  const char* const e = p + line.size();
  const char* start = p;
  int f = 0;
  while (f + 1 < n) {
    const char* tab = nullptr;
#ifdef __SSE2__
    const __m128i tabs = _mm_set1_epi8('\t');
    while (e - p >= 16) {
      const auto mask = unsigned(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), tabs)));
      if (mask) {
        tab = p + __builtin_ctz(mask);
        break;
      }
      p += 16;
    }
#endif
    if (!tab) {
      while (p < e && *p != '\t') ++p;
      if (p == e) break;
      tab = p;
    }
    fields[f++] = std::string_view(start, std::size_t(tab - start));
    start = p = tab + 1;
  }
  fields[f++] = std::string_view(start, std::size_t(e - start));
  const int found = f;
  for (; f < n; ++f) fields[f] = std::string_view();
  return found;
}

// Distinct raw values of one column, numbered in order of first occurrence.
class RawIndex {
 public:
  static constexpr uint32_t npos = UINT32_MAX;

  // The number of v, or npos.
  uint32_t find(std::string_view v) const {
    if (table_.empty()) return npos;
    const uint64_t h = hash_bytes(v);
    const auto tag = uint32_t(h >> 32);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const uint64_t e = table_[i];
      if (e == 0) return npos;
      if (uint32_t(e >> 32) == tag) {
        const uint32_t id = uint32_t(e) - 1;
        const uint64_t from = starts_[id];
        if (starts_[id + 1] - from == v.size() && same_bytes(bytes_.data() + from, v.data(), v.size())) return id;
      }
    }
  }

  __attribute__((always_inline)) uint32_t intern(std::string_view v, bool* added = nullptr) {
    if (table_.empty()) {
      table_.assign(64, 0);
      mask_ = 63;
    }
    const uint64_t h = hash_bytes(v);
    const auto tag = uint32_t(h >> 32);
    std::size_t i = h & mask_;
    for (;;) {
      const uint64_t e = table_[i];
      if (e == 0) break;
      if (uint32_t(e >> 32) == tag) {
        const uint32_t id = uint32_t(e) - 1;
        const uint64_t from = starts_[id];
        if (starts_[id + 1] - from == v.size() && same_bytes(bytes_.data() + from, v.data(), v.size())) {
          if (added) *added = false;
          return id;
        }
      }
      i = (i + 1) & mask_;
    }
    const auto id = uint32_t(size());
    bytes_.append(v);
    starts_.push_back(bytes_.size());
    table_[i] = (uint64_t(tag) << 32) | (uint64_t(id) + 1);
    if (size() * 2 > table_.size()) grow();
    if (added) *added = true;
    return id;
  }
  std::size_t size() const { return starts_.size() - 1; }
  std::string_view value(uint32_t id) const {
    return std::string_view(bytes_).substr(starts_[id], starts_[id + 1] - starts_[id]);
  }

 private:
  __attribute__((noinline)) void grow() {
    std::vector<uint64_t> bigger(table_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    for (uint32_t id = 0; id < size(); ++id) {
      const uint64_t h = hash_bytes(value(id));
      std::size_t i = h & mask;
      while (bigger[i] != 0) i = (i + 1) & mask;
      bigger[i] = ((h >> 32) << 32) | (uint64_t(id) + 1);
    }
    table_.swap(bigger);
    mask_ = mask;
  }

  std::string bytes_;
  std::vector<uint64_t> starts_{0};
  std::vector<uint64_t> table_;
  std::size_t mask_ = 0;
};

// Runs fn(0) .. fn(n - 1) on n threads (the calling one included). An exception in any
// of them (memory running out on a huge file) is carried back to the caller instead of
// ending the program; a thread that cannot be started has its share run here.
template <class Fn>
void run_parallel(unsigned n, Fn fn) {
  std::vector<std::exception_ptr> errors(n);
  auto guarded = [&](unsigned k) {
    try {
      fn(k);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  std::vector<unsigned> here = {0};
  workers.reserve(n);
  for (unsigned k = 1; k < n; ++k) {
    try {
      workers.emplace_back(guarded, k);
    } catch (const std::system_error&) {
      here.push_back(k);
    }
  }
  for (unsigned k : here) guarded(k);
  for (auto& t : workers) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

std::string errno_text(int err) {
  switch (err) {
    case ENOENT: return "файл не найден";
    case EACCES:
    case EPERM: return "нет прав доступа";
    case EISDIR: return "это каталог";
    default: return std::strerror(err);
  }
}

// Reads a stretch [pos, end) of a file line by line through one buffer that is reused
// (the caller's, so that one buffer serves every pass over the stretch), so that a file
// of any size is never held in memory as a whole.
class LineReader {
 public:
  LineReader(int fd, uint64_t pos, uint64_t end, std::string& buf, std::size_t block = 256 << 10)
      : fd_(fd), pos_(pos), end_(end), buf_(buf) {
    if (buf_.size() < block) buf_.resize(block);
  }

  // The next line without its LF; terminated is false for a last line that has none.
  // False at the end of the stretch or on an error (see error()).
  bool next(std::string_view& line, bool& terminated) {
    for (;;) {
      if (head_ < tail_) {
        const char* base = buf_.data();
        const void* nl = std::memchr(base + head_, '\n', tail_ - head_);
        if (nl) {
          const auto at = std::size_t(static_cast<const char*>(nl) - base);
          line = std::string_view(base + head_, at - head_);
          head_ = at + 1;
          terminated = true;
          return true;
        }
      }
      if (pos_ >= end_) {
        if (head_ >= tail_) return false;
        line = std::string_view(buf_.data() + head_, tail_ - head_);
        head_ = tail_;
        terminated = false;
        return true;
      }
      if (!fill()) return false;
    }
  }

  // File position of the first byte not yet handed out.
  uint64_t consumed() const { return pos_ - (tail_ - head_); }
  int error() const { return error_; }

 private:
  // Keeps what is left of the buffer and reads more after it.
  bool fill() {
    if (head_ > 0) {
      std::memmove(buf_.data(), buf_.data() + head_, tail_ - head_);
      tail_ -= head_;
      head_ = 0;
    }
    if (tail_ == buf_.size()) buf_.resize(buf_.size() * 2);  // a line longer than the buffer
    const std::size_t want = std::size_t(std::min<uint64_t>(buf_.size() - tail_, end_ - pos_));
    for (;;) {
      const ssize_t n = ::pread(fd_, buf_.data() + tail_, want, off_t(pos_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : ESPIPE;  // ESPIPE: the file got shorter while it was read
        return false;
      }
      tail_ += std::size_t(n);
      pos_ += uint64_t(n);
      return true;
    }
  }

  int fd_;
  uint64_t pos_, end_;
  std::string& buf_;
  std::size_t head_ = 0, tail_ = 0;
  int error_ = 0;
};

// First line start at or after pos (a line starts after a LF), or end.
uint64_t line_start_after(int fd, uint64_t pos, uint64_t end, int& err) {
  if (pos == 0) return 0;
  char block[4096];
  uint64_t at = pos - 1;
  while (at < end) {
    const std::size_t want = std::size_t(std::min<uint64_t>(sizeof block, end - at));
    const ssize_t n = ::pread(fd, block, want, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ESPIPE;
      return end;
    }
    if (const void* nl = std::memchr(block, '\n', std::size_t(n)))
      return at + uint64_t(static_cast<const char*>(nl) - block) + 1;
    at += uint64_t(n);
  }
  return end;
}

// Read buffers are kept for the next journal: a new one costs the system fresh pages to
// clear at every reading.
class BufferPool {
 public:
  static std::string take() {
    BufferPool& p = instance();
    std::lock_guard<std::mutex> guard(p.lock_);
    if (p.kept_.empty()) return {};
    std::string buf = std::move(p.kept_.back());
    p.kept_.pop_back();
    return buf;
  }
  static void give(std::string&& buf) {
    if (buf.empty()) return;
    BufferPool& p = instance();
    std::lock_guard<std::mutex> guard(p.lock_);
    if (p.kept_.size() < 64) p.kept_.push_back(std::move(buf));
  }

 private:
  static BufferPool& instance() {
    static BufferPool* pool = new BufferPool;  // outlives every reading
    return *pool;
  }
  std::mutex lock_;
  std::vector<std::string> kept_;
};

// One stretch of whole lines read by one thread.
struct Chunk {
  Chunk() : buf(BufferPool::take()) {}
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;
  ~Chunk() { BufferPool::give(std::move(buf)); }

  uint64_t begin = 0, end = 0;  // file positions
  std::size_t lines = 0;        // lines read, empty and damaged ones included
  std::size_t records = 0;
  std::size_t slot = 0;         // its first record in the journal
  std::string buf;               // read buffer
  // Its records go to the journal's arrays at [base, base + room), the text columns first
  // numbered by the stretch's own values; room is estimated from a sample of its lines, and
  // records beyond it wait in the overflow.
  std::size_t base = 0, room = 0;
  std::vector<int32_t> over_days;
  std::vector<uint32_t> over_msecs;
  std::vector<std::vector<uint32_t>> over_ids;  // per text column
  std::vector<RawIndex> values;  // per text column
  RawIndex nodes;                // a node's group, address and name as one text
  std::vector<std::array<uint32_t, 3>> node_known;  // their numbers in values
  std::vector<std::vector<uint32_t>> remap;
  std::size_t skipped = 0;       // damaged lines left out
  std::size_t first_skipped = 0;  // line number of the first of them, counted in the stretch
  std::string skipped_text;       // its time text
  int io_error = 0;
  int32_t min_day = 0, max_day = 0;
};

}  // namespace

// Builds a journal from a file; friend of Journal.
class JournalBuilder {
 public:
  static ReadResult read(const fs::path& path, JournalKind kind, ReadProgress* progress, const ReadOptions& opt);
};

ReadResult JournalBuilder::read(const fs::path& path, JournalKind kind, ReadProgress* progress,
                                const ReadOptions& opt) {
  ReadResult res;
  const std::string name = path.filename().string();
  if (kind == JournalKind::None) {
    res.unsupported = true;
    res.error = "Файл «" + name + "» не является журналом: неизвестное расширение";
    return res;
  }
  auto cancelled = [&] { return progress && progress->cancel.load(std::memory_order_relaxed); };
  auto read_error = [&](int err) {
    res.error = "Ошибка чтения файла «" + path.string() + "»: " +
                (err == ESPIPE ? std::string("файл изменился во время чтения") : errno_text(err));
    return std::move(res);
  };

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    res.error = "Не удалось открыть файл «" + path.string() + "»: " + errno_text(errno);
    return res;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    res.error = "Не удалось открыть файл «" + path.string() + "»: " +
                errno_text(S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL);
    return res;
  }
  // A journal that the station is appending to is read as it stood when it was opened.
  const auto size = uint64_t(st.st_size);

  const int ncols = column_count(kind);
  const int tcol = time_column(kind);
  const bool short_fields = kind != JournalKind::Action;

  // Title line.
  auto j = std::make_unique<Journal>();
  j->kind = kind;
  j->path = path;
  uint64_t body = size;
  // The title line's bytes, decoded once the file's encoding is known.
  std::string title_raw;
  bool title_read = false;
  {
    std::string title_buf;
    LineReader title_reader(fd, 0, size, title_buf, 4096);
    std::string_view title;
    bool terminated = false;
    if (title_reader.next(title, terminated)) {
      if (!title.empty() && title.back() == '\r') title.remove_suffix(1);
      // The station writes no title into a journal file that exists but is empty: when
      // the first line is already a record, it is read as one under the usual titles.
      std::string_view rest = title, field;
      for (int f = 0; f <= tcol; ++f) CutField(rest, '\t', field);
      int32_t day;
      uint32_t msec;
      if (TimeReader().read(field, day, msec)) {
        j->titles = standard_titles(kind);
        body = 0;
      } else {
        title_raw = std::string(title);
        title_read = true;
        body = title_reader.consumed();
      }
    } else if (title_reader.error()) {
      return read_error(title_reader.error());
    } else {
      // An empty file: the station's titles of its kind.
      j->titles = standard_titles(kind);
    }
  }

  unsigned threads = opt.threads ? opt.threads : std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, 64u);
  const uint64_t by_size = std::max<uint64_t>(1, (size - body) / std::max<std::size_t>(1, opt.min_chunk_bytes));
  threads = unsigned(std::min<uint64_t>(threads, by_size));

  // Stretches of whole lines, one per thread, and their line counts.
  std::vector<Chunk> chunks(threads);
  {
    int err = 0;
    uint64_t prev = body;
    for (unsigned k = 0; k < threads; ++k) {
      chunks[k].begin = prev;
      uint64_t stop = size;
      if (k + 1 < threads) {
        const uint64_t nominal = body + (size - body) * (k + 1) / threads;
        stop = nominal > prev ? line_start_after(fd, nominal, size, err) : prev;
      }
      chunks[k].end = stop;
      prev = stop;
    }
    if (err) return read_error(err);
  }
  // The bar of progress follows the bytes read: the number of lines is known only once
  // the file has been read, and until then it is estimated from the bytes.
  const uint64_t body_bytes = size - body;
  std::atomic<uint64_t> bytes_done{0}, lines_done{0};
  auto report = [&](std::size_t lines, uint64_t bytes) {
    if (!progress) return;
    const uint64_t done = lines_done.fetch_add(lines, std::memory_order_relaxed) + lines;
    const uint64_t read = bytes_done.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    const uint64_t estimate = read > 0 ? uint64_t(double(done) * double(body_bytes) / double(read)) : done;
    progress->lines_total.store(std::max(done, estimate), std::memory_order_relaxed);
    progress->lines_done.fetch_add(lines, std::memory_order_relaxed);
  };

  // Room for each stretch's records, from the line ends of its first bytes; a record takes
  // a line of at least a date ("d.m.yyyy"), the fields before the time and its line end,
  // which bounds the room.
  {
    const std::size_t min_record_bytes = 9 + std::size_t(tcol);
    std::size_t rooms = 0;
    for (Chunk& ch : chunks) {
      std::string& sample = ch.buf;
      if (sample.size() < (64 << 10)) sample.resize(64 << 10);
      const uint64_t bytes = ch.end - ch.begin;
      const std::size_t bound = std::size_t(bytes / min_record_bytes) + 1;
      const std::size_t want = std::size_t(std::min<uint64_t>(64 << 10, bytes));
      ssize_t got;
      do got = ::pread(fd, sample.data(), want, off_t(ch.begin));
      while (got < 0 && errno == EINTR);
      if (got < 0) return read_error(errno);
      const auto lines = std::size_t(std::count(sample.data(), sample.data() + got, '\n'));
      const std::size_t guess = got > 0 ? std::size_t(double(lines + 1) * double(bytes) / double(got)) : 0;
      ch.room = std::min(bound, guess + guess / 8 + 1024);
      ch.base = rooms;
      rooms += ch.room;
    }
    j->days_ = RawArray<int32_t>(rooms);
    j->msecs_ = RawArray<uint32_t>(rooms);
    j->cols_.resize(std::size_t(ncols - 1));
    for (auto& c : j->cols_) c.ids = RawArray<uint32_t>(rooms);
  }

  // Fields of every line.
  run_parallel(threads, [&](unsigned k) {
    Chunk& ch = chunks[k];
    ch.values.resize(std::size_t(ncols - 1));
    ch.over_ids.resize(std::size_t(ncols - 1));
    int32_t* const days = j->days_.data() + ch.base;
    uint32_t* const msecs = j->msecs_.data() + ch.base;
    uint32_t* ids_of[8] = {};
    for (std::size_t s = 0; s + 1 < std::size_t(ncols); ++s) ids_of[s] = j->cols_[s].ids.data() + ch.base;
    uint32_t rec[8] = {};  // the text ids of a record
    LineReader reader(fd, ch.begin, ch.end, ch.buf);
    TimeReader times;
    std::string_view fields[8];
    std::string_view line;
    bool terminated = false;
    std::size_t line_no = 0;
    std::size_t slot = 0;
    std::size_t since_report = 0;
    uint64_t reported_at = ch.begin;
    bool first_day = true;
    while (reader.next(line, terminated)) {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // A last line without its line end and short of fields was cut short while the
      // station wrote it: it is left out.
      const bool cut_short =
          !terminated && std::count(line.begin(), line.end(), '\t') < std::ptrdiff_t(ncols - 1);
      if (!line.empty() && !cut_short) {
        const int nfields = split_fields(line, fields, ncols);
        int32_t day;
        uint32_t msec;
        if (times.read(fields[tcol], day, msec)) {
          if (first_day) {
            ch.min_day = ch.max_day = day;
            first_day = false;
          } else {
            ch.min_day = std::min(ch.min_day, day);
            ch.max_day = std::max(ch.max_day, day);
          }
          int f = 0;
          if (nfields > tcol + 3) {
            // A node's group, address and name come together: the three are looked up as
            // one text, and each of them only the first time the three are seen.
            const char* from = fields[tcol + 1].data();
            const std::string_view node(from, std::size_t(fields[tcol + 3].data() + fields[tcol + 3].size() - from));
            bool added = false;
            const uint32_t known = ch.node_known.size() < kNodesKnown ? ch.nodes.intern(node, &added)
                                                                      : ch.nodes.find(node);
            if (known != RawIndex::npos && !added) {
              for (int k = 0; k < 3; ++k) rec[tcol + k] = ch.node_known[known][std::size_t(k)];
              f = tcol + 4;
            } else if (added) {
              auto& ids = ch.node_known.emplace_back();
              for (int k = 0; k < 3; ++k) {
                std::string_view v = fields[tcol + 1 + k];
                if (short_fields && v.size() > kShortFieldChars) v = cut_short_field(v);
                ids[std::size_t(k)] = rec[tcol + k] = ch.values[std::size_t(tcol + k)].intern(v);
              }
              f = tcol + 4;
            }
          }
          // Before the node's fields (the user of an action) and after them, or all of them
          // when the node was not looked up as one.
          const int skip_from = f == 0 ? ncols : tcol + 1, skip_to = tcol + 4;
          for (f = 0; f < ncols; ++f) {
            if (f == tcol || (f >= skip_from && f < skip_to)) continue;
            const std::size_t s = std::size_t(f < tcol ? f : f - 1);
            std::string_view v = fields[f];
            if (short_fields && v.size() > kShortFieldChars) v = cut_short_field(v);
            rec[s] = ch.values[s].intern(v);
          }
          if (slot < ch.room) {
            days[slot] = day;
            msecs[slot] = msec;
            for (int s = 0; s + 1 < ncols; ++s) ids_of[s][slot] = rec[s];
          } else {
            ch.over_days.push_back(day);
            ch.over_msecs.push_back(msec);
            for (int s = 0; s + 1 < ncols; ++s) ch.over_ids[std::size_t(s)].push_back(rec[s]);
          }
          ++slot;
        } else {
          // A damaged line (a crash, a disk error, a hand edit) is left out; the others
          // are read.
          if (ch.skipped++ == 0) {
            ch.first_skipped = line_no;
            ch.skipped_text = plat::short_str(decode_field(fields[tcol]), 60);
          }
        }
      }
      ++line_no;
      if (++since_report == 4096) {
        if (progress) {
          const uint64_t at = reader.consumed();
          report(since_report, at - reported_at);
          reported_at = at;
          if (progress->cancel.load(std::memory_order_relaxed)) break;
        }
        since_report = 0;
      }
    }
    report(since_report, reader.consumed() - reported_at);
    ch.io_error = reader.error();
    ch.lines = line_no;
    ch.records = slot;
  });
  if (cancelled()) {
    res.cancelled = true;
    return res;
  }
  std::size_t total = 0, count = 0;
  for (auto& ch : chunks) {
    if (ch.io_error) return read_error(ch.io_error);
    // File line numbers: the title is line 1.
    const std::size_t first_line = total + (body == 0 ? 1 : 2);
    total += ch.lines;
    ch.slot = count;
    count += ch.records;
    if (ch.skipped == 0) continue;
    if (res.skipped_lines == 0) {
      res.first_skipped_line = first_line + ch.first_skipped;
      res.skipped_message = "Ошибка в строке " + std::to_string(res.first_skipped_line) + " журнала «" + name +
                            "»: «" + ch.skipped_text + "» не является датой и временем.";
    }
    res.skipped_lines += ch.skipped;
  }
  if (total >= UINT32_MAX) {
    res.error = "Файл «" + name + "» слишком велик";
    return res;
  }
  if (progress) progress->lines_total.store(total);

  // The file's encoding: the station writes CP1251, but a journal saved again as UTF-8
  // is read as such when its title and every distinct text are valid UTF-8 and one of
  // them is more than ASCII (CP1251 Cyrillic text is practically never valid UTF-8).
  TextCoding coding = title_read ? text_coding(title_raw) : TextCoding::Ascii;
  for (const auto& ch : chunks) {
    for (const RawIndex& local : ch.values) {
      for (uint32_t id = 0; id < local.size() && coding != TextCoding::Other; ++id)
        coding = combine(coding, text_coding(local.value(id)));
    }
  }
  const bool utf8 = coding == TextCoding::Utf8;
  if (title_read) j->titles = ReadTitleRow(title_raw, ncols, utf8);

  // One numbering of the distinct texts of each column for the whole file, in order of
  // first occurrence.
  for (std::size_t s = 0; s + 1 < std::size_t(ncols); ++s) {
    RawIndex all;
    ColumnPool& pool = j->cols_[s].pool;
    for (auto& ch : chunks) {
      RawIndex& local = ch.values[s];
      auto& map = ch.remap.emplace_back(local.size());
      for (uint32_t id = 0; id < local.size(); ++id) {
        bool added = false;
        const std::string_view raw = local.value(id);
        map[id] = all.intern(raw, &added);
        if (added) pool.add(decode_text(raw, utf8), uint32_t(utf8 ? plat::utf8_length(raw) : raw.size()));
      }
      local = RawIndex();
    }
  }
  // The journal's numbering of the text columns.
  run_parallel(threads, [&](unsigned k) {
    Chunk& ch = chunks[k];
    const std::size_t in_room = std::min(ch.records, ch.room);
    for (std::size_t s = 0; s < ch.remap.size(); ++s) {
      uint32_t* ids = j->cols_[s].ids.data() + ch.base;
      const uint32_t* map = ch.remap[s].data();
      for (std::size_t r = 0; r < in_room; ++r) ids[r] = map[ids[r]];
      for (uint32_t& id : ch.over_ids[s]) id = map[id];
    }
  });
  // The stretches' records, one after the other: moved down over the room left unused,
  // each array on a thread of its own, or copied afresh when some overflowed their room.
  bool overflow = false;
  for (const Chunk& ch : chunks) overflow = overflow || ch.records > ch.room;
  auto pack = [&](auto* from, auto* to, std::size_t s, bool is_id) {
    using T = std::remove_pointer_t<decltype(to)>;
    for (const Chunk& ch : chunks) {
      const std::size_t in_room = std::min(ch.records, ch.room);
      if (to + ch.slot != from + ch.base) std::memmove(to + ch.slot, from + ch.base, in_room * sizeof(T));
      const T* over = is_id ? reinterpret_cast<const T*>(ch.over_ids[s].data())
                      : s == 0 ? reinterpret_cast<const T*>(ch.over_days.data())
                               : reinterpret_cast<const T*>(ch.over_msecs.data());
      if (ch.records > in_room) std::memcpy(to + ch.slot + in_room, over, (ch.records - in_room) * sizeof(T));
    }
  };
  const unsigned arrays = unsigned(ncols + 1);
  if (!overflow) {
    run_parallel(std::min(threads, arrays), [&](unsigned k) {
      for (unsigned a = k; a < arrays; a += std::min(threads, arrays)) {
        if (a == 0) pack(j->days_.data(), j->days_.data(), 0, false);
        else if (a == 1) pack(j->msecs_.data(), j->msecs_.data(), 1, false);
        else pack(j->cols_[a - 2].ids.data(), j->cols_[a - 2].ids.data(), a - 2, true);
      }
    });
  } else {
    RawArray<int32_t> days(count);
    pack(j->days_.data(), days.data(), 0, false);
    j->days_ = std::move(days);
    RawArray<uint32_t> msecs(count);
    pack(j->msecs_.data(), msecs.data(), 1, false);
    j->msecs_ = std::move(msecs);
    for (std::size_t s = 0; s < j->cols_.size(); ++s) {
      RawArray<uint32_t> ids(count);
      pack(j->cols_[s].ids.data(), ids.data(), s, true);
      j->cols_[s].ids = std::move(ids);
    }
  }
  j->days_.shrink(count);
  j->msecs_.shrink(count);
  for (auto& c : j->cols_) c.ids.shrink(count);
  bool any = false;
  for (const auto& ch : chunks) {
    if (ch.records == 0) continue;
    if (!any) {
      j->first_day_ = ch.min_day;
      j->last_day_ = ch.max_day;
      any = true;
    } else {
      j->first_day_ = std::min(j->first_day_, ch.min_day);
      j->last_day_ = std::max(j->last_day_, ch.max_day);
    }
  }
  j->count_ = count;
  res.journal = std::move(j);
  return res;
}

ReadResult ReadAlarmLog(const fs::path& path, ReadProgress* progress, const ReadOptions& opt) {
  return JournalBuilder::read(path, JournalKind::Alarms, progress, opt);
}

ReadResult ReadActionLog(const fs::path& path, ReadProgress* progress, const ReadOptions& opt) {
  return JournalBuilder::read(path, JournalKind::Action, progress, opt);
}

ReadResult ReadParamLog(const fs::path& path, JournalKind kind, ReadProgress* progress, const ReadOptions& opt) {
  return JournalBuilder::read(path, kind == JournalKind::Stat ? JournalKind::Stat : JournalKind::Param, progress,
                              opt);
}

ReadResult OpenLog(const fs::path& path, ReadProgress* progress, const ReadOptions& opt) {
  switch (kind_from_path(path)) {
    case JournalKind::Alarms: return ReadAlarmLog(path, progress, opt);
    case JournalKind::Action: return ReadActionLog(path, progress, opt);
    case JournalKind::Param: return ReadParamLog(path, JournalKind::Param, progress, opt);
    case JournalKind::Stat: return ReadParamLog(path, JournalKind::Stat, progress, opt);
    case JournalKind::None: break;
  }
  return JournalBuilder::read(path, JournalKind::None, progress, opt);
}

}  // namespace tally
