// The station's debug log. mLog never fails and never blocks for long; lines gather in
// MLOG_PENDING until the main tick moves them into the debug memo. The pending text is
// capped: when the tick does not come (no window, a long modal box) the oldest lines go.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Debug mode of the station: ordinary lines are kept only while it is on.
extern std::atomic<bool> DEBUG_MODE;

// Largest size of the pending text in bytes.
constexpr std::size_t MLOG_PENDING_CAP = 512 * 1024;

// One line of the debug log: node in 1..2000 is put in front as "[n] ".
void mLog(int node, std::string_view text, bool important = false);
inline void mLog(std::string_view text, bool important = false) { mLog(0, text, important); }
// The line of mLog(node, parts joined, important), written without joining them first
// (a poll thread's answer line costs no allocation). Each part is made readable on its
// own: a character must not be split between two parts.
void mLogParts(int node, std::initializer_list<std::string_view> parts, bool important = false);

// Time text of the current tick put in front of every line (HH:MM:SS).
void mlog_set_time_text(std::string text);

// Takes the pending text (lines ending in CRLF) and empties it: MLOG_PENDING.
std::string mlog_take_pending();
std::size_t mlog_pending_size();
