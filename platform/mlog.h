// The station's debug log. mLog never fails and never blocks for long; lines gather in
// MLOG_PENDING until the main tick moves them into the debug memo. The pending text is
// capped: when the tick does not come (no window, a long modal box) the oldest lines go.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

// Debug mode of the station: ordinary lines are kept only while it is on.
extern std::atomic<bool> DEBUG_MODE;

// Largest size of the pending text in bytes.
constexpr std::size_t MLOG_PENDING_CAP = 512 * 1024;

// One line of the debug log: node in 1..2000 is put in front as "[n] ".
void mLog(int node, std::string_view text, bool important = false);
inline void mLog(std::string_view text, bool important = false) { mLog(0, text, important); }

// Time text of the current tick put in front of every line (HH:MM:SS).
void mlog_set_time_text(std::string text);

// Takes the pending text (lines ending in CRLF) and empties it: MLOG_PENDING.
std::string mlog_take_pending();
std::size_t mlog_pending_size();
