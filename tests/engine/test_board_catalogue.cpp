/*
 * Checks how SLOT_GETINF_ALL handles one value read from a board: which parameters it marks as
 * read, which decoder it calls, the change count it returns and what it passes on to the change
 * log. The global decoder table is filled with FakeDecoder, which records its calls in g_calls and
 * reports the changes listed in g_report. A test places a board in a slot, sets g_report and the
 * filters, calls put() and then looks at the slot, the recorded calls and notify.params. Since the
 * tables and lists are global, the fixture restores or clears them around each test.
 */
#include "board_catalogue.h"
#include "session_test_support.h"

namespace {

using namespace sesstest;

constexpr int kNode = 4;

// What the fake decoders saw.
struct DecoderCall {
  int slot;
  int index;
  std::string value, oid;
  bool from_trap;
};
std::vector<DecoderCall> g_calls;
std::vector<uint16_t> g_report;  // parameters the fake decoder reports changed
int g_reg_updates = 0;

// Stores the raw value and copies g_report to the front of changes; the returned size tells the
// caller how many leading entries count. With g_report = {2, 3, 4} it returns 3.
uint16_t FakeDecoder(uint16_t, T3UDev& dev, int slot, TChangeList& changes, bool from_trap, int index,
                     const std::string& value, const std::string& oid) {
  g_calls.push_back({slot, index, value, oid, from_trap});
  dev.Slots[slot].Params[index].Value = value;
  for (std::size_t i = 0; i < g_report.size(); ++i) changes[i] = g_report[i];
  return uint16_t(g_report.size());
}

uint16_t FakeRegUpdate(uint16_t, T3UDev&, int, TChangeList& changes) {
  ++g_reg_updates;
  changes[0] = 1;
  return 1;
}

class Catalogue : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    saved_decoders = BOARD_DECODERS;
    saved_reg = REG_UPDATE_DECODER;
    for (auto& dec : BOARD_DECODERS) dec = &FakeDecoder;
    // Set after the loop, which would otherwise overwrite it: this kind has to stay without a
    // decoder.
    BOARD_DECODERS[BRD_NX01] = nullptr;
    REG_UPDATE_DECODER = &FakeRegUpdate;
    g_calls.clear();
    g_report.clear();
    g_reg_updates = 0;
    d = &chassis(kNode, "127.0.0.4", "Узел 4");
  }
  void TearDown() override {
    BOARD_DECODERS = saved_decoders;
    REG_UPDATE_DECODER = saved_reg;
    EngineFixture::TearDown();
  }

  uint16_t put(int slot, const std::string& status, const std::string& value, const std::string& oid,
               bool from_trap = false) {
    // Cleared first so that entries from an earlier call cannot pass for changes of this one.
    changes.fill(0);
    return SLOT_GETINF_ALL(kNode, *d, slot, changes, from_trap, status, value, oid);
  }

  void filters_all() {
    CFG_SAVECHANGE = true;
    CFG_FILTER_GROUP = {"Группа 1"};
    CFG_FILTER_IP = {"Узел 4-127.0.0.4"};
    CFG_FILTER_BRD = {"VQ-220D"};
    CFG_FILTER_PARAM = {"U Вых.", "P Вых."};
  }

  std::array<TBoardDecoder, 25> saved_decoders{};
  TRegUpdateDecoder saved_reg = nullptr;
  TChangeList changes{};
  T3UDev* d = nullptr;
};

}  // namespace

TEST_F(Catalogue, EveryParameterWithTheOidIsMarkedReadAndTheFirstIsDecoded) {
  board(*d, kNode, 3, "VQ-220D");  // parameters 1 and 2 share ".6.0"
  // A non-zero age makes the reset to 0 visible in both parameters.
  d->Slots[3].Params[1].Age = d->Slots[3].Params[2].Age = 77;
  EXPECT_EQ(put(3, "OK", "230", ".6.0", true), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].index, 1);
  EXPECT_EQ(g_calls[0].value, "230");
  EXPECT_EQ(g_calls[0].oid, ".6.0");
  EXPECT_TRUE(g_calls[0].from_trap);
  for (int i : {1, 2}) {
    EXPECT_TRUE(d->Slots[3].Params[i].Read);
    EXPECT_EQ(d->Slots[3].Params[i].Age, 0);
  }
  EXPECT_FALSE(d->Slots[3].Params[3].Read);
}

TEST_F(Catalogue, FailedReadShowsItsStatusAndDecodesNothing) {
  board(*d, kNode, 3, "VQ-220D");
  CFG_SAVECHANGE = true;
  // Had the decoder run, it would have reported one change, so the result 0 also shows that it was
  // not called.
  g_report = {1};
  EXPECT_EQ(put(3, "noSuchName", "230", ".6.0"), 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(d->Slots[3].Params[1].Value, "noSuchName");
  EXPECT_EQ(d->Slots[3].Params[2].Value, "noSuchName");
  EXPECT_TRUE(notify.params.empty());

  // An OID that no parameter of the slot has: nothing at all.
  EXPECT_EQ(put(3, "OK", "1", ".99.0"), 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Catalogue, SlotsAndKindsWithoutADecoder) {
  EXPECT_EQ(put(0, "OK", "1", ".6.0"), 0);
  EXPECT_EQ(put(23, "OK", "1", ".6.0"), 0);
  EXPECT_EQ(put(5, "OK", "1", ".6.0"), 0);  // empty slot: kind 0
  EXPECT_NE(mlog_take_pending().find("неизвестная плата"), std::string::npos);
  d->Slots[5].BrdKind = BRD_UNKNOWN;
  EXPECT_EQ(put(5, "bad", "1", ".6.0"), 0);

  // The switch takes its values from the port counters: stored nothing, 0 changes...
  board(*d, kNode, 2, "NX-01");
  d->Slots[2].Params[1].Value = "old";
  EXPECT_EQ(put(2, "OK", "1", "ETH"), 0);
  EXPECT_EQ(d->Slots[2].Params[1].Value, "old");
  EXPECT_TRUE(d->Slots[2].Params[1].Read);
  // ... but a failed read still shows its status.
  EXPECT_EQ(put(2, "timeout", "1", "ETH"), 0);
  EXPECT_EQ(d->Slots[2].Params[1].Value, "timeout");
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Catalogue, RegeneratorPseudoBoard) {
  d->Thr.Trakt = 2;
  board(*d, kNode, 6, "Reg");
  // The decoder reports a change here, yet put() returns 0 for an ordinary OID; the count of 1
  // comes from FakeRegUpdate, reached through REG_UPDATE.
  g_report = {4};
  EXPECT_EQ(put(6, "OK", "1", ".8.2.4.0"), 0);  // raw value only
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(put(6, "OK", "0000", "REG_UPDATE"), 1);
  EXPECT_EQ(g_reg_updates, 1);
  EXPECT_EQ(changes[0], 1);

  // On any other kind the pseudo-OID is an ordinary OID that no parameter has.
  board(*d, kNode, 7, "DK-01");
  EXPECT_EQ(put(7, "OK", "0000", "REG_UPDATE"), 0);
  EXPECT_EQ(g_reg_updates, 1);
}

TEST_F(Catalogue, ChangeLogNeedsAllFourFilters) {
  board(*d, kNode, 3, "VQ-220D");
  g_report = {2, 3, 4};  // "U Вых.", "P Вых.", "I Вых."
  filters_all();
  EXPECT_EQ(put(3, "OK", "230", ".6.0"), 3);
  EXPECT_EQ(notify.params, (std::vector<std::pair<int, int>>{{3, 2}, {3, 3}}));

  struct Row {
    const char* what;
    std::vector<std::string>* list;
    std::vector<std::string> value;
  };
  // The first four are near misses: "VQ-220" is just the beginning of "VQ-220D" and "u Вых."
  // differs in case, so a filter entry has to match the whole text exactly. An empty list lets
  // nothing through.
  Row rows[] = {
      {"group", &CFG_FILTER_GROUP, {"Группа 2"}},
      {"node", &CFG_FILTER_IP, {"Узел 4-127.0.0.5"}},
      {"board", &CFG_FILTER_BRD, {"VQ-220"}},
      {"parameter", &CFG_FILTER_PARAM, {"u Вых."}},
      {"empty group", &CFG_FILTER_GROUP, {}},
      {"empty node", &CFG_FILTER_IP, {}},
      {"empty board", &CFG_FILTER_BRD, {}},
      {"empty parameter", &CFG_FILTER_PARAM, {}},
  };
  for (Row& r : rows) {
    // Resets all four lists, so each row spoils exactly one of them.
    filters_all();
    *r.list = r.value;
    notify.params.clear();
    EXPECT_EQ(put(3, "OK", "230", ".6.0"), 3) << r.what;
    EXPECT_TRUE(notify.params.empty()) << r.what;
  }

  // Change log off: the count still comes back, but nothing is written or logged.
  filters_all();
  CFG_SAVECHANGE = false;
  notify.params.clear();
  // Drops earlier log text, so the last check sees only what the next put() writes.
  mlog_take_pending();
  EXPECT_EQ(put(3, "OK", "230", ".6.0"), 3);
  EXPECT_TRUE(notify.params.empty());
  EXPECT_EQ(mlog_take_pending().find("_GETINFALL_  CHANGE"), std::string::npos);
}
