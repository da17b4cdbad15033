/*
 * Holds unwritten journal lines in order, as pieces tagged with their day. Keep() adds at the
 * back, and Flush() removes a piece only after its writer succeeded, so a failure leaves the rest
 * for the next try. Once lost_ is above zero, Keep() stores nothing until Flush() has written the
 * loss line and reset the count.
 */
#include "journal_queue.h"

#include <algorithm>

namespace journals {

namespace {
uint64_t count_lines(std::string_view bytes) {
  return uint64_t(std::count(bytes.begin(), bytes.end(), '\n'));
}
}  // namespace

void PendingLines::Keep(plat::TDateTime when, std::string_view lines) {
  if (lines.empty()) return;
  std::string_view fits = lines;
  if (lost_ > 0) {
    fits = {};
  } else if (bytes_ + lines.size() > max_bytes_) {
    // The leading whole lines that fit.
    const std::size_t room = max_bytes_ - bytes_;
    // With room for 10 bytes and two lines of 5 and 7 bytes, the last line end within the room is
    // at index 4, so 5 bytes are kept and one line is lost.
    const std::size_t cut = lines.substr(0, room).rfind('\n');
    fits = cut == std::string_view::npos ? std::string_view{} : lines.substr(0, cut + 1);
  }
  if (fits.size() < lines.size()) lost_ += std::max<uint64_t>(1, count_lines(lines.substr(fits.size())));
  if (fits.empty()) return;
  const uint64_t n = count_lines(fits);
  const std::string day = plat::fmt_date(when);
  if (!pieces_.empty() && pieces_.back().day == day && pieces_.back().bytes.size() + fits.size() <= kPieceMax) {
    pieces_.back().bytes.append(fits);
    pieces_.back().lines += n;
  } else {
    pieces_.push_back(Piece{when, day, std::string(fits), n});
  }
  bytes_ += fits.size();
  lines_ += n;
}

bool PendingLines::Flush(const Writer& write, plat::TDateTime now,
                         const std::function<std::string(uint64_t)>& lost_line) {
  while (!pieces_.empty()) {
    Piece& p = pieces_.front();
    if (!write(p.when, p.bytes)) return false;
    bytes_ -= p.bytes.size();
    lines_ -= p.lines;
    pieces_.pop_front();
  }
  if (lost_ > 0) {
    if (!write(now, lost_line(lost_))) return false;
    lost_ = 0;
  }
  return true;
}

}  // namespace journals
