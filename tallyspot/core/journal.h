// The station's journals in memory: kinds told apart by extension, compact record store
// and the readers.
//
// A journal is held column by column. The time column is kept as a day number and the
// milliseconds of the day; every other column is a number per record that indexes the
// distinct texts of that column (UTF-8, numbered in order of first occurrence). A journal
// of many records with few distinct group, node, board and level texts thus needs little
// more than a dozen bytes per field.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "time/tdatetime.h"

namespace tally {

enum class JournalKind { None, Alarms, Action, Param, Stat };

// Kind by the file name's extension, compared exactly: ".alarms", ".action", ".param",
// ".stat"; anything else is None.
JournalKind kind_from_path(const std::filesystem::path& path);
// Number of grid columns of a kind (7, 6, 8, 8; 0 for None).
int column_count(JournalKind kind);
// Column holding the time stamp: 1 for the action log (after the user), else 0.
int time_column(JournalKind kind);
// Alarm and parameter fields are short strings of at most this many characters.
constexpr std::size_t kShortFieldChars = 200;

// Distinct texts of one column, numbered from 0 in order of first occurrence.
class ColumnPool {
 public:
  std::size_t size() const { return chars_.size(); }
  std::string_view value(uint32_t id) const {
    return std::string_view(text_).substr(starts_[id], starts_[id + 1] - starts_[id]);
  }
  // Characters of value(id).
  uint32_t chars(uint32_t id) const { return chars_[id]; }
  // Appends a value and returns its number.
  uint32_t add(std::string_view utf8, uint32_t chars);
  std::size_t memory_bytes() const;

 private:
  std::string text_;
  std::vector<uint64_t> starts_{0};
  std::vector<uint32_t> chars_;
};

// Memory for the large arrays of a journal: whole pages from the system, asked to be
// backed by huge pages where the system offers them (a million records touch far fewer
// pages that way), and given back as a whole.
void* big_alloc(std::size_t bytes);
void big_free(void* p, std::size_t bytes);

// A fixed-size array that leaves its elements uninitialised, so that the reader's
// threads are the first to touch them.
template <class T>
class RawArray {
 public:
  RawArray() = default;
  explicit RawArray(std::size_t n) : data_(n ? static_cast<T*>(big_alloc(n * sizeof(T))) : nullptr), size_(n), capacity_(n) {}
  RawArray(RawArray&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  RawArray& operator=(RawArray&& o) noexcept {
    if (this != &o) {
      release();
      data_ = o.data_;
      size_ = o.size_;
      capacity_ = o.capacity_;
      o.data_ = nullptr;
      o.size_ = o.capacity_ = 0;
    }
    return *this;
  }
  RawArray(const RawArray&) = delete;
  RawArray& operator=(const RawArray&) = delete;
  ~RawArray() { release(); }

  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  void shrink(std::size_t n) { size_ = n < size_ ? n : size_; }

 private:
  void release() {
    if (data_) big_free(data_, capacity_ * sizeof(T));
    data_ = nullptr;
  }
  T* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

class Journal {
 public:
  JournalKind kind = JournalKind::None;
  std::filesystem::path path;
  std::vector<std::string> titles;  // one per grid column

  std::size_t size() const { return count_; }
  int columns() const { return int(titles.size()); }
  int32_t day(std::size_t r) const { return days_[r]; }
  uint32_t msec(std::size_t r) const { return msecs_[r]; }
  plat::TDateTime time(std::size_t r) const { return double(days_[r]) + msecs_[r] / 86400000.0; }
  // Earliest and latest record dates (0 when there are no records).
  int32_t first_day() const { return first_day_; }
  int32_t last_day() const { return last_day_; }

  bool is_time_column(int col) const { return col == time_column(kind); }
  // Value number and text of a text column (any column but the time column).
  uint32_t id(std::size_t r, int col) const { return cols_[slot(col)].ids[r]; }
  std::string_view text(std::size_t r, int col) const {
    const Column& c = cols_[slot(col)];
    return c.pool.value(c.ids[r]);
  }
  const ColumnPool& pool(int col) const { return cols_[slot(col)].pool; }

  std::size_t memory_bytes() const;

 private:
  friend class JournalBuilder;
  struct Column {
    ColumnPool pool;
    RawArray<uint32_t> ids;
  };
  int slot(int col) const { return col < time_column(kind) ? col : col - 1; }

  std::size_t count_ = 0;
  RawArray<int32_t> days_;
  RawArray<uint32_t> msecs_;
  std::vector<Column> cols_;
  int32_t first_day_ = 0, last_day_ = 0;
};

// Records as the grid routines see them; the texts point into the journal.
struct TAlarmLine {
  plat::TDateTime Time;
  std::string_view Group, Address, Name, Board, Level, Text;
};
struct ActLine {
  std::string_view User;
  plat::TDateTime Time;
  std::string_view Group, IP, Name, Action;
};
struct TParamLine {
  plat::TDateTime Time;
  std::string_view Group, Address, Name, Board, Param, Value, Units;
};
TAlarmLine alarm_line(const Journal& j, std::size_t r);
ActLine action_line(const Journal& j, std::size_t r);
TParamLine param_line(const Journal& j, std::size_t r);

// Reads "dd.mm.yyyy HH:MM:SS" (one- or two-digit day, month and hour; seconds and
// ".zzz" optional; a date alone is midnight) without regard to the process locale.
bool parse_journal_time(std::string_view text, int32_t& day, uint32_t& msec);

// Column titles the station writes into a new journal of that kind.
std::vector<std::string> standard_titles(JournalKind kind);

// The title line cut at every tab into count cells; a title with more fields than
// columns keeps the rest, tabs included, in the last cell. The line is CP1251, or UTF-8
// when utf8 is set.
std::vector<std::string> ReadTitleRow(std::string_view line, int count, bool utf8 = false);

// Shared with the window while a file is read on a worker thread.
struct ReadProgress {
  // Data lines of the file: estimated from the bytes read while the file is read, exact
  // once it has been read.
  std::atomic<uint64_t> lines_total{0};
  std::atomic<uint64_t> lines_done{0};
  std::atomic<bool> cancel{false};
};

struct ReadOptions {
  unsigned threads = 0;                  // 0: one per processor
  std::size_t min_chunk_bytes = 4 << 20;  // smaller files are read by fewer threads
};

struct ReadResult {
  std::unique_ptr<Journal> journal;  // set on success only
  std::string error;                 // message for the user on failure
  // Damaged lines (no readable time) left out of a journal that was read: their count,
  // the file line of the first (the title is line 1) and the message that names it.
  std::size_t skipped_lines = 0;
  std::size_t first_skipped_line = 0;
  std::string skipped_message;
  bool cancelled = false;
  bool unsupported = false;          // the extension names no journal kind
  bool ok() const { return journal != nullptr; }
};

// Reads a whole journal. A data line whose time cannot be read is left out and counted,
// and every other line is read; empty lines, and a last line cut short before its line
// end (short of fields, still being written), are skipped without a word. A file that
// cannot be read gives no journal at all. A journal
// saved as UTF-8 instead of CP1251 is read as UTF-8.
ReadResult ReadAlarmLog(const std::filesystem::path& path, ReadProgress* progress = nullptr,
                        const ReadOptions& opt = {});
ReadResult ReadActionLog(const std::filesystem::path& path, ReadProgress* progress = nullptr,
                         const ReadOptions& opt = {});
// Parameter change (".param") and statistics (".stat") logs share one format.
ReadResult ReadParamLog(const std::filesystem::path& path, JournalKind kind, ReadProgress* progress = nullptr,
                        const ReadOptions& opt = {});
// The reader chosen by the extension.
ReadResult OpenLog(const std::filesystem::path& path, ReadProgress* progress = nullptr,
                   const ReadOptions& opt = {});

}  // namespace tally
