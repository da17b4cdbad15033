#include "mlog.h"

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

void mLog(int node, std::string_view text, bool important) {
  try {
    const bool debug = DEBUG_MODE.load(std::memory_order_relaxed);
    if (!debug && !important) return;
    // The line is made before the lock is taken and copied once under it: poll threads
    // write an answer line each while the main thread logs too.
    std::string line;
    line.reserve(text.size() + 32);
    if (debug && !important) line += "   debug: ";
    if (node >= 1 && node <= kDevMax) {
      line += '[';
      line += std::to_string(node);
      line += "] ";
    }
    line += plat::make_readable(text, "~");
    line += "\r\n";
    std::lock_guard lk(g_mu);
    g_pending.append(g_time_text).append(1, ' ').append(line);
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
  return out;
}

std::size_t mlog_pending_size() {
  std::lock_guard lk(g_mu);
  return g_pending.size();
}
