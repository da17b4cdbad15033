/*
 * Runs the station's periodic duties one after another, each inside Guard, so that an exception
 * costs only the duty that raised it. Before login the run ends after the login request. After it,
 * TakeTime sets the clock texts first, since later duties stamp events with them, and
 * Threads_Check produces the thread count that Main_Refresh then shows. Results reach the window
 * through the host and events reach the alarm desk.
 */
#include "tick.h"

#include <algorithm>
#include <exception>

#include "cfg_globals.h"
#include "display_state.h"
#include "journals.h"
#include "map_model.h"
#include "mlog.h"
#include "notify.h"
#include "poll_threads.h"
#include "reg_list.h"
#include "session_cycle.h"
#include "session_state.h"
#include "str_utils.h"

StationTick::StationTick(TickHost& host, journals::AlarmDesk& desk, plat::Clock& clock)
    : host_(host), desk_(desk), clock_(clock), alive_([] { return ShowNetworkStatus(); }) {}

// Calls f and turns any exception into a log line and a failure count. Guards nest: one inside a
// duty catches first, so the outer duty carries on with its next step.
template <class F>
void StationTick::Guard(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ++failures_;
    mLog(std::string("tick: ") + what + ": " + e.what(), true);
  } catch (...) {
    ++failures_;
    mLog(std::string("tick: ") + what + ": unknown error", true);
  }
}

// With modified set, "Map" becomes "Map*" and "Map*" stays as it is, so repeated ticks add no
// second star.
std::string StationTick::CaptionMarked(std::string caption, bool modified) {
  const auto star = caption.find('*');
  if (modified && star == std::string::npos) caption += "*";
  if (!modified && star != std::string::npos) caption.erase(star, 1);
  return caption;
}

// The LF must go first, because the CR is only at the end once it is gone: "a\r\n" becomes "a\r",
// then "a".
std::string StationTick::MemoText(std::string pending) {
  if (!pending.empty() && pending.back() == '\n') pending.pop_back();
  if (!pending.empty() && pending.back() == '\r') pending.pop_back();
  return pending;
}

void StationTick::Run() {
  Guard("regenerator list", [&] {
    CFG_TIMEPOLL_REG_SEC += 1;
    REG_Refresh_LIST(CFG_TIMEPOLL_REG_SEC);
  });
  Guard("caption", [&] {
    const std::string cap = host_.Caption();
    const std::string marked = CaptionMarked(cap, MAP_MODIFIED);
    // The window is touched only when the text really changes, not on every tick.
    if (marked != cap) host_.SetCaption(marked);
  });
  if (!LOGGED_IN) {
    Guard("login", [&] { host_.ShowLoginSoon(); });
    return;
  }
  Guard("time", [&] { TakeTime(); });
  Guard("statistics timer", [&] {
    if (CFG_SAVE) host_.EnableSaveTimer();
  });
  Guard("journals", [&] {
    if (journals::Journals* j = journals::StationJournals(); j && j->Failing()) j->RetryPending();
  });
  Guard("threads", [&] { THREAD_COUNT_TEXT = std::to_string(Threads_Check()); });
  Guard("groups", [&] {
    Groups_Check();
    host_.GroupsChecked();
  });
  Guard("refresh", [&] { Main_Refresh(); });
  Guard("sound", [&] { SoundStep(); });
  Guard("boards", [&] { BoardsStep(); });
  Guard("views", [&] { host_.ViewsRefresh(); });
  Guard("debug memo", [&] {
    std::string pending = mlog_take_pending();
    if (!pending.empty()) host_.MemoAppend(MemoText(std::move(pending)));
  });
  Guard("blink", [&] { host_.EnableAlertTimer(); });
}

// NOW_STAMP_TEXT is joined from the two texts set just before it, and the debug log gets the same
// time text, so all of them show one moment.
void StationTick::TakeTime() {
  NOW_TIME = plat::tdt_local(clock_.now());
  NOW_TIME_TEXT = plat::fmt_time(NOW_TIME);
  NOW_DATE_TEXT = plat::fmt_date(NOW_TIME);
  NOW_STAMP_TEXT = NOW_DATE_TEXT + " " + NOW_TIME_TEXT;
  mlog_set_time_text(NOW_TIME_TEXT);
}

bool StationTick::Dev_Refresh(int n) {
  T3UDev& d = DEVS[n];
  bool follow = false;
  for (int s = 1; s <= SLOT_MAX; ++s) {
    TSLOTS& slot = d.Slots[s];
    if (slot.Present && !slot.Node) {
      follow = true;
    } else if (!slot.Present && slot.Node) {
      desk_.WriteErrorLog_ALR(d, s, AL_NESROCHNO, NOW_TIME, NO_BOARD_TEXT, true);
      // Dropping the item is also what keeps the event from being written again on the next tick.
      slot.Node = nullptr;
      follow = true;
    }
  }
  return follow;
}

// Counts the nodes that have a thread and were refreshed without an exception. Nodes whose look
// changed are collected and reported together after the loop.
int StationTick::Threads_Check() {
  int count = 0;
  std::vector<int> changed;
  IPollControl& poll = PollControl();
  for (int n = 1; n <= DEV_MAX; ++n) {
    T3UDev& d = DEVS[n];
    if (!d.Used) continue;
    // A return in this block leaves only the current node; the loop goes on with the next one.
    Guard("node", [&] {
      // DelStarted keeps a requested deletion from being started twice. The node is neither
      // refreshed nor counted on the tick that starts it.
      if (d.DelReq && !d.DelStarted) {
        poll.DelStart(n);
        return;
      }
      if (!poll.HasThread(n)) {
        mLog(n, "Thr_term: not assigned", true);
        return;
      }
      if (Dev_Refresh(n)) host_.SlotsChanged(n);
      ++count;
      if (DEV_RefreshIcon(n)) changed.push_back(n);
    });
  }
  if (!changed.empty()) host_.PlatesChanged(changed);
  return count;
}

std::array<std::string, 6> StationTick::StatusTexts() {
  std::array<std::string, 6> t;
  t[0] = "Время " + NOW_TIME_TEXT;
  t[1] = "Потоки: " + THREAD_COUNT_TEXT + " шт.";
  std::string sel = (CUR_AREA >= 0 && CUR_AREA < int(AREAS.size()) ? AREAS[std::size_t(CUR_AREA)].Name : "---");
  sel += " ";
  sel += (CUR_GROUP >= 0 && CUR_GROUP < int(GROUPS.size()) ? GROUPS[std::size_t(CUR_GROUP)].Name : "---");
  sel += " ";
  sel += CUR_DEV >= 1 && CUR_DEV <= DEV_MAX ? MakeIP(DEVS[CUR_DEV]) : "---";
  sel += " ";
  sel += CUR_SLOT != 0 ? "Слот " + std::to_string(CUR_SLOT) : "---";
  t[2] = sel;
  if (CUR_DEV >= 1 && CUR_DEV <= DEV_MAX) {
    const T3UDev& d = DEVS[CUR_DEV];
    t[3] = fCMD_CAP_GET(d) + " Пакеты:" + std::to_string(d.Thr.AnsCount) + "/" + std::to_string(d.Thr.Tick) +
           " State:" + std::to_string(int(d.State)) + " Poll:" + (d.Poll ? "True" : "False");
  } else {
    t[3] = "Устройство не выбрано";
  }
  // Journals that are not written take the place of the node's state.
  if (const journals::Journals* j = journals::StationJournals(); j && j->Failing()) t[3] = j->WarningText();
  t[5] = IS_ADMIN ? "Администратор" : CUR_USER;
  return t;
}

void StationTick::CheckLinkAndReport() {
  const bool no_lan = !alive_();
  // Only a change is reported. If the link drops and stays down for ten ticks, one event is
  // written, and one more when it returns.
  if (no_lan == NO_LAN) return;
  NO_LAN = no_lan;
  host_.NetworkChanged(no_lan);
  desk_.WriteAlarmGrid_raw(NOW_STAMP_TEXT, no_lan ? "Несрочно" : "Норма", "-", true,
                           no_lan ? NET_LOST_TEXT : NET_BACK_TEXT, "", "-", "-", "-");
}

void StationTick::Main_Refresh() {
  Guard("network", [&] { CheckLinkAndReport(); });
  Guard("status bar", [&] {
    const auto texts = StatusTexts();
    // Panel 4 has no text from here; its entry in the array stays empty and is not sent.
    for (int i = 0; i < 6; ++i)
      if (i != 4) host_.StatusText(i, texts[std::size_t(i)]);
  });
  Guard("node window", [&] {
    if (CUR_DEV != 0) host_.NodeWindowRefresh(CUR_DEV);
  });
  Guard("decoder", [&] { host_.DecoderWatchdog(); });
  Guard("tree", [&] { host_.RefreshTree(); });
}

void AddBrd(int node, std::vector<std::string>& list) {
  const T3UDev& d = DEVS[node];
  for (int s = 1; s <= SLOT_MAX; ++s) {
    const TSLOTS& slot = d.Slots[s];
    if (!slot.Present) continue;
    const std::string name = slot.Name.str();
    if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
  }
}

void StationTick::BoardsStep() {
  // A negative CUR_GROUP means no group is selected. It must stop here, or it could match nodes
  // whose own group number is negative.
  if (CUR_GROUP < 0) return;
  std::vector<std::string> models;
  for (int n = 1; n <= DEV_MAX; ++n)
    if (DEVS[n].Used && DEV_GROUP[std::size_t(n)] == CUR_GROUP) AddBrd(n, models);
  if (!models.empty()) host_.BoardsOfGroup(models);
}

void StationTick::SoundStep() {
  // The rule is evaluated before the sound step, so the step works with this tick's result.
  journals::AlarmDesk::ComputeAlarmSound();
  desk_.SoundTick();
}
