#include "mlog.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "text/cp1251.h"

std::atomic<bool> DEBUG_MODE{false};

namespace {
std::mutex g_mu;
std::string g_pending;  // MLOG_PENDING
std::string g_time_text = "00:00:00";
constexpr int kDevMax = 2000;
}  // namespace

void mlog_set_time_text(std::string text) {
  std::lock_guard lk(g_mu);
  g_time_text = std::move(text);
}

void mLog(int node, std::string_view text, bool important) { mLogParts(node, {text}, important); }

void mLogParts(int node, std::initializer_list<std::string_view> parts, bool important) {
  const bool debug = DEBUG_MODE.load(std::memory_order_relaxed);
  if (!debug && !important) return;
  // The line is written straight into the pending text, under the lock: no line of its
  // own is made (poll threads write an answer line each, some thousands a second, and
  // every allocation of theirs takes an arena lock). Lines are short (an answer's is cut
  // at 1000 characters): the lock is not held for long.
  try {
    std::lock_guard lk(g_mu);
    const std::size_t before = g_pending.size();
    try {
      g_pending.append(g_time_text).append(1, ' ');
      if (debug && !important) g_pending += "   debug: ";
      if (node >= 1 && node <= kDevMax) {
        char num[16];
        const auto r = std::to_chars(num, num + sizeof num, node);
        g_pending.append(1, '[').append(num, std::size_t(r.ptr - num)).append("] ");
      }
      for (std::string_view part : parts) plat::append_readable(g_pending, part, "~");
      g_pending += "\r\n";
    } catch (...) {
      g_pending.resize(before);  // a line begun is taken back
      throw;
    }
    if (g_pending.size() > MLOG_PENDING_CAP) {
      // Keep the newest half, cut at a line start.
      std::size_t cut = g_pending.size() - MLOG_PENDING_CAP / 2;
      const std::size_t nl = g_pending.find('\n', cut);
      cut = nl == std::string::npos ? g_pending.size() : nl + 1;
      g_pending.erase(0, cut);
    }
  } catch (...) {
    // the debug log never fails its caller
  }
}

std::string mlog_take_pending() {
  std::lock_guard lk(g_mu);
  std::string out;
  out.swap(g_pending);
  // Room for as much as this tick brought, so that the lines of the next one do not
  // grow the text step by step (each step a copy of it, made under the lock).
  try {
    g_pending.reserve(std::min(out.size(), MLOG_PENDING_CAP));
  } catch (...) {
  }
  return out;
}

std::size_t mlog_pending_size() {
  std::lock_guard lk(g_mu);
  return g_pending.size();
}
