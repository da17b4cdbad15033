// A fresh map for every test: empty tables, the administrator logged in, a poll control
// without threads and a journal that records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "map_model.h"
#include "mlog.h"
#include "notify.h"
#include "str_utils.h"

struct RecordingJournal : IJournal {
  std::vector<std::string> lines;
  void WriteAction(const std::string& t) override { lines.push_back(t); }
  void WriteLogAct(int n, const std::string& t) override { lines.push_back("[" + std::to_string(n) + "] " + t); }
};

struct RecordingView : IMapView {
  int structure = 0, shows = 0;
  std::vector<std::string> wait;
  bool maps_enabled = true;
  void StructureChanged() override { ++structure; }
  void ShowMaps() override { ++shows; }
  void SetMapsEnabled(bool e) override { maps_enabled = e; }
  void WaitMsg(const std::string& t) override { wait.push_back(t); }
};

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MapModelReset();
    SetPollControl(&poll);
    SetJournal(&journal);
    SetMapView(&view);
    IS_ADMIN = true;
    SHOW_LABELS = false;
    NoRightsHook = [this] { ++no_rights; };
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/owl-model-XXXXXX";
    dir = ::mkdtemp(tmpl);
    PROG_DIR = dir.string() + "/";
  }
  void TearDown() override {
    SetPollControl(nullptr);
    SetJournal(nullptr);
    SetMapView(nullptr);
    // The hook captures this and would otherwise outlive the fixture.
    NoRightsHook = nullptr;
    MapModelReset();
    std::filesystem::remove_all(dir);
  }

  // A node of a kind in the current group.
  int AddNode(const std::string& name, int kind, const std::string& ip = "127.0.0.1", int left = 20, int top = 20) {
    T3UDev rec;
    DEV_CLEAR_FULL(rec);
    rec.Name = name;
    rec.DevType = TNodeKind(kind);
    rec.Thr.IP = ip;
    rec.Left = left;
    rec.Top = top;
    rec.StatLabelLeft = left + 31;
    rec.StatLabelTop = top;
    // A number of zero or less means no node was added, and then polling is not touched.
    const int n = Thread_Add(rec, false);
    if (n > 0) poll.PollOnOff(n, 1);
    return n;
  }

  // Runs the deletion machinery until nothing is left to do (bounded).
  void RunDeletions(int ticks = 50) {
    for (int i = 0; i < ticks; ++i) {
      Threads_CheckDeletions();
      for (int n : poll.TakeEnded()) Thr_Panel_Destroy(n);
      // Both ticks run before the test below; calling them inside the condition would let && skip
      // the second.
      const bool a = DeleteTimerTick();
      const bool b = DelAreaTimerTick();
      if (!a && !b && !DeletionPending()) return;
    }
  }

  LocalPollControl poll;
  RecordingJournal journal;
  RecordingView view;
  int no_rights = 0;
  std::filesystem::path dir;
};
