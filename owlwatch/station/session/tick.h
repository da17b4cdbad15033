// The station's 1 s tick without its window: what runs every second, in this order.
//
//   1. the regenerator list counter (before and after login)
//   2. the caption's "*" follows MAP_MODIFIED
//   3. before the first login: the login form is asked for, and nothing more
//   4. logged in, each duty under its own guard (a failing duty, or a failing node
//      inside one, is logged and skips nothing else):
//        time texts; statistics timer; journal lines held back (tried again);
//        Threads_Check (deletions, slot items, node
//        states and plate looks); Groups_Check; Main_Refresh (network presence events,
//        status bar, node window, decoder watchdog, tree images); the alarm sound rule
//        and the sound; the other views; the debug memo; the plate blink.
//
// The window is reached through TickHost; time through the injected clock; network
// presence through a probe (ShowNetworkStatus unless a test sets another). Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alarm_desk.h"
#include "clock.h"

class TickHost {
 public:
  virtual ~TickHost() = default;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // The login form, unless it is already showing (never opened inside the tick itself).
  virtual void ShowLoginSoon() = 0;
  virtual void EnableSaveTimer() {}
  // Slot items of the node must follow its slots (added or removed).
  virtual void SlotsChanged(int node) {}
  // Plates whose look changed; called once per tick when any did.
  virtual void PlatesChanged(const std::vector<int>& nodes) {}
  // Group marks were recomputed.
  virtual void GroupsChecked() {}
  // The computer's network link changed (status bar picture).
  virtual void NetworkChanged(bool no_lan) {}
  virtual void StatusText(int panel, const std::string& text) {}
  // The node window shows the selected node's record afresh.
  virtual void NodeWindowRefresh(int node) {}
  virtual void DecoderWatchdog() {}
  // Main_RefreshTree: tree images of nodes, slots, groups and areas.
  virtual void RefreshTree() {}
  // Tables, labels and journal views refresh themselves.
  virtual void ViewsRefresh() {}
  // Debug text for the memo (trailing line end removed).
  virtual void MemoAppend(const std::string& text) {}
  // The 500 ms plate blink.
  virtual void EnableAlertTimer() {}
  // The board models of the selected group's nodes (for the statistic tool bar's board
  // box, which keeps what it already lists).
  virtual void BoardsOfGroup(const std::vector<std::string>& models) {}
};

class StationTick {
 public:
  StationTick(TickHost& host, journals::AlarmDesk& desk, plat::Clock& clock = plat::default_clock());

  // The network presence probe (true = a network connection).
  void SetNetworkProbe(std::function<bool()> alive) { alive_ = std::move(alive); }

  // One tick.
  void Run();

  // Parts of the tick, also run alone by tests.
  void TakeTime();
  int Threads_Check();
  // Slot items of a node: a present slot without an item asks for one; a slot gone with
  // its item still there writes "Нет платы" (level 2) and loses the item. True when the
  // items must follow.
  bool Dev_Refresh(int node);
  void Main_Refresh();
  void CheckLinkAndReport();
  void SoundStep();
  // The board models of the selected group's nodes to the host (AddBrd per node).
  void BoardsStep();

  // Panel texts 0..5 of the status bar for the current selection and session.
  static std::array<std::string, 6> StatusTexts();
  // The caption with its modified mark: "*" appended while modified and missing, the
  // first "*" removed while not modified.
  static std::string CaptionMarked(std::string caption, bool modified);
  // Pending debug text as it goes into the memo: one trailing LF, then one trailing CR
  // removed.
  static std::string MemoText(std::string pending);

  // Duties (or nodes within one) that failed since start.
  uint64_t failures() const { return failures_; }

 private:
  template <class F>
  void Guard(const char* what, F&& f);

  TickHost& host_;
  journals::AlarmDesk& desk_;
  plat::Clock& clock_;
  std::function<bool()> alive_;
  uint64_t failures_ = 0;
};

// AddBrd: the model name of every present slot of the node is added to the list when it
// is not empty and not there yet (exact comparison).
void AddBrd(int node, std::vector<std::string>& list);

// Texts of the network presence events.
constexpr const char* NET_LOST_TEXT = "Потеря сетевого соединения";
constexpr const char* NET_BACK_TEXT = "Сетевое соединение восстановлено";
constexpr const char* NO_BOARD_TEXT = "Нет платы";
