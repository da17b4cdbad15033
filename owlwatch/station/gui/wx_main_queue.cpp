/*
 * Hands functions to the wx event loop and, in call(), learns their outcome through a small state
 * number. State is shared by the queue and each queued lambda, so a lambda that runs after the
 * queue object is gone still finds a valid mutex and the closed flag. That mutex guards both
 * closed and the state number, and shutdown() wakes waiters through the same condition variable.
 */
#include "wx_main_queue.h"

#include <wx/app.h>
#include <wx/event.h>

#include <exception>

#include "mlog.h"

namespace {
// Work from another thread must not take the window's loop down with it.
void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    mLog(std::string("main queue: ") + e.what(), true);
  } catch (...) {
    mLog("main queue: unknown error", true);
  }
}
}  // namespace

WxMainQueue::WxMainQueue(wxEvtHandler* handler)
    : st_(std::make_shared<State>()), handler_(handler), main_id_(std::this_thread::get_id()) {}

WxMainQueue::~WxMainQueue() { shutdown(); }

bool WxMainQueue::is_main_thread() const { return std::this_thread::get_id() == main_id_; }

bool WxMainQueue::closed() const {
  std::lock_guard lk(st_->mu);
  return st_->closed;
}

void WxMainQueue::shutdown() {
  std::lock_guard lk(st_->mu);
  st_->closed = true;
  st_->cv.notify_all();
}

bool WxMainQueue::post(std::function<void()> fn) {
  std::lock_guard lk(st_->mu);
  if (st_->closed) return false;
  wxEvtHandler* h = handler_ ? handler_ : wxTheApp;
  if (!h) return false;
  // Queued under the lock: shutdown() cannot slip in between the test and the queueing.
  h->CallAfter([st = st_, fn = std::move(fn)] {
    {
      std::lock_guard lk(st->mu);
      if (st->closed) return;
    }
    RunGuarded(fn);
  });
  return true;
}

bool WxMainQueue::call(std::function<void()> fn) {
  if (is_main_thread()) {
    if (closed()) return false;
    // Runs in place, since waiting here for the loop would block the loop itself; an exception
    // reaches the caller, whereas queued work has it logged.
    fn();
    return true;
  }
  // 0 waiting, 1 running, 2 done, 3 dropped
  auto state = std::make_shared<int>(0);
  {
    std::lock_guard lk(st_->mu);
    if (st_->closed) return false;
    wxEvtHandler* h = handler_ ? handler_ : wxTheApp;
    if (!h) return false;
    h->CallAfter([st = st_, state, fn = std::move(fn)] {
      {
        std::lock_guard lk(st->mu);
        if (st->closed || *state != 0) {
          *state = 3;
          st->cv.notify_all();
          return;
        }
        *state = 1;
      }
      // Runs without the lock, so fn may itself call post() or shutdown().
      RunGuarded(fn);
      std::lock_guard lk(st->mu);
      *state = 2;
      st->cv.notify_all();
    });
  }
  std::unique_lock lk(st_->mu);
  // Work already running (1) is waited for even after shutdown, since fn may still use the
  // caller's locals.
  st_->cv.wait(lk, [&] { return *state >= 2 || (st_->closed && *state == 0); });
  if (*state == 0) *state = 3;  // shut down before it ran: it never will
  return *state == 2;
}
