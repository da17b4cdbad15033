// Lines of one journal that could not be written yet (a full disk, a folder gone), kept
// in memory in their order until writing works again.
//
// Each kept piece remembers when it was written, so a daily journal's lines still go to
// the file of their own day. The queue is bounded in bytes; lines that find no room are
// not kept but counted, and from the first such line on every later line is counted
// too (so the count stands exactly where the gap is). Flush writes the kept pieces in
// order and then, when lines were lost, the one line that says how many.
//
// Owned by Journals; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "time/tdatetime.h"

namespace journals {

class PendingLines {
 public:
  explicit PendingLines(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Nothing kept and nothing lost.
  bool empty() const { return pieces_.empty() && lost_ == 0; }
  std::size_t bytes() const { return bytes_; }
  uint64_t lines() const { return lines_; }
  uint64_t lost() const { return lost_; }
  std::size_t max_bytes() const { return max_bytes_; }

  // Keeps whole lines (CP1251, each ending in CR LF) written at when; what does not
  // fit is counted as lost.
  void Keep(plat::TDateTime when, std::string_view lines);

  // Writes the kept pieces in order through write(when, bytes) until one fails, then
  // the line lost_line(count) (written at now) when lines were lost. True when the
  // queue is empty afterwards.
  using Writer = std::function<bool(plat::TDateTime when, std::string_view bytes)>;
  bool Flush(const Writer& write, plat::TDateTime now, const std::function<std::string(uint64_t)>& lost_line);

  // Kept pieces are joined up to this size when they belong to the same day.
  static constexpr std::size_t kPieceMax = 1u << 20;

 private:
  struct Piece {
    plat::TDateTime when;
    std::string day;
    std::string bytes;
    uint64_t lines = 0;
  };
  std::size_t max_bytes_;
  std::deque<Piece> pieces_;
  std::size_t bytes_ = 0;
  uint64_t lines_ = 0;
  uint64_t lost_ = 0;
};

}  // namespace journals
