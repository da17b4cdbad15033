/*
 * Checks the node records: how an address becomes text and is parsed back, how text fields are
 * cut, how parameter storage and shared texts behave, and what clearing, searching and ticking do
 * to a node. A node holds slots, a slot holds parameters stored in blocks of eight, and a
 * parameter's name, units and OID come from a pool shared by the whole process. Tests that use the
 * global DEVS table go through a fixture that frees its entries before and after. The pool is not
 * reset between tests, so its size is compared with a value taken at the start or with its cap.
 */
#include <vector>
#include <gtest/gtest.h>

#include "mib_dict.h"
#include "node_model.h"

namespace {

// Every test starts from a table of free entries.
class NodeTable : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= DEV_MAX; ++n) DEV_CLEAR_FULL(DEVS[n]);
  }
  // Frees the entries again, so tests outside this fixture don't find nodes left in the global
  // table.
  void TearDown() override { SetUp(); }

  // Fills in an entry that SetUp has already cleared and leaves other fields at their defaults.
  // The reference points into DEVS itself, so later changes through it are seen by the search
  // functions.
  static T3UDev& add(int n, TNodeKind kind, const char* ip, int trakt = 0, const char* pair = "A", int slot = 0) {
    T3UDev& d = DEVS[n];
    d.Used = true;
    d.DevType = kind;
    d.Thr.IP = ip;
    d.Thr.Trakt = trakt;
    d.Thr.Pair = pair;
    d.Thr.Slot = uint8_t(slot);
    return d;
  }
};

}  // namespace

// One record is printed under several kinds, so the text depends on the kind and not on which
// fields are filled in. The regenerator adds the slot in brackets, others stop at the pair, and
// some print the address alone.
TEST(AddressText, MakeIpByKind) {
  TThreadData t;
  t.IP = "10.1.1.1";
  t.Trakt = 12;
  t.Pair = "AB";
  t.Slot = 3;
  EXPECT_EQ(MakeIP(t, NK_REG), "10.1.1.1/12-AB[3]");
  EXPECT_EQ(MakeIP(t, NK_2U), "10.1.1.1/12-AB");
  EXPECT_EQ(MakeIP(t, NK_TP), "10.1.1.1/12-AB");
  EXPECT_EQ(MakeIP(t, NK_3U), "10.1.1.1");
  EXPECT_EQ(MakeIP(t, NK_OTHER), "10.1.1.1");
  EXPECT_EQ(MakeIP(t, 9), "10.1.1.1");  // any value above 6: the address alone
}

// Parsing raises nothing for any of these texts. A part that cannot be found becomes an empty
// text, 0 or the default, and that choice differs by kind.
TEST(AddressText, ParseByKind) {
  struct Row {
    const char* text;
    int kind;
    const char* ip;
    int trakt;
    const char* pair;
    int slot;
  };
  const Row rows[] = {
      {"10.1.1.1/12-AB[3]", NK_REG, "10.1.1.1", 12, "AB", 3},
      {"10.1.1.1/12-AB[3]", NK_2U, "10.1.1.1", 12, "AB", 1},  // the rest is cut at 2 characters
      {"10.0.0.5/3-A", NK_1U, "10.0.0.5", 3, "A", 1},
      {"10.0.0.5/3-B", NK_UPS, "10.0.0.5", 3, "B", 1},
      {"10.1.1.1", NK_2U, "", 0, "10", 1},                     // no "/": no address, no number
      {"10.1.1.1/5-A[]", NK_REG, "10.1.1.1", 5, "A", 0},       // no digits: slot 0
      {"10.1.1.1/5-A", NK_REG, "10.1.1.1", 5, "", 0},          // no "[": empty pair, slot 0
      {"10.1.1.1/5-A[22]", NK_REG, "10.1.1.1", 5, "A", 22},
      {"10.1.1.1/7x-A", NK_2U, "10.1.1.1", 7, "A", 1},         // trailing characters ignored
      {"10.1.1.1/-A", NK_2U, "10.1.1.1", 0, "A", 1},
      {"host.example", NK_OTHER, "host.example", 0, "A", 1},
      {"123456789012345678901234", NK_3U, "12345678901234567890", 0, "A", 1},  // 20 characters
      {"10.1.1.1/5-A", 42, "", 0, "A", 1},                     // unknown kind: defaults
  };
  for (const Row& r : rows) {
    const TThreadData t = Parse(r.text, r.kind);
    EXPECT_EQ(t.IP, r.ip) << r.text << " kind " << r.kind;
    EXPECT_EQ(t.Trakt, r.trakt) << r.text;
    EXPECT_EQ(t.Pair, r.pair) << r.text;
    EXPECT_EQ(t.Slot, r.slot) << r.text;
    // Port, login state and tick are not part of the text, so they have the same starting values
    // whatever was parsed.
    EXPECT_EQ(t.Port, 1001) << r.text;
    EXPECT_FALSE(t.LoggedIn);
    EXPECT_EQ(t.Tick, 0);
  }
}

TEST(AddressText, ParseRoundTripsMakeIp) {
  for (int kind : {NK_2U, NK_3U, NK_OTHER, NK_REG, NK_1U, NK_UPS, NK_TP}) {
    TThreadData t;
    t.IP = "192.0.2.7";
    // These two kinds print the address alone, so line, pair and slot would be lost on the way and
    // are left at their defaults.
    if (kind != NK_3U && kind != NK_OTHER) {
      t.Trakt = 999;
      t.Pair = "B";
      t.Slot = 21;
    }
    const std::string text = MakeIP(t, kind);
    const TThreadData back = Parse(text, kind);
    // Texts are compared, not records: slot 21 is printed for NK_REG alone and comes back as 1 for
    // a kind such as NK_2U.
    EXPECT_EQ(MakeIP(back, kind), text);
  }
}

// Slots 0 and 22 parse, while 30 and -3 raise. The error has a type of its own, so a caller can
// drop one bad entry and continue with the rest.
TEST(AddressText, BadRegeneratorSlotRaisesForTheLoaderToSkip) {
  EXPECT_THROW(Parse("10.1.1.1/5-A[30]", NK_REG), EAddressError);
  EXPECT_THROW(Parse("10.1.1.1/5-A[99999999999]", NK_REG), EAddressError);  // saturates, still too big
  EXPECT_THROW(Parse("10.1.1.1/5-A[-3]", NK_REG), EAddressError);
  EXPECT_NO_THROW(Parse("10.1.1.1/5-A[30]", NK_2U));  // the slot means nothing for this kind
}

TEST(ShortStrings, CutByCharactersAndReadLikeText) {
  T3UDev d;
  d.Name = std::string(60, 'x');
  // The limit is 50 characters for this field, 20 for a slot name and 2 for a pair.
  EXPECT_EQ(d.Name.str().size(), 50u);
  d.Slots[1].Name = "ПлатаПлатаПлатаПлатаПлата";  // 25 Cyrillic letters
  // Counted in characters: 20 Cyrillic letters take 40 bytes in UTF-8. A cut by bytes would keep
  // ten letters here, and at an odd limit would split one.
  EXPECT_EQ(d.Slots[1].Name, "ПлатаПлатаПлатаПлата");
  d.Thr.Pair = "ABC";
  EXPECT_EQ(d.Thr.Pair, "AB");
  d.Thr.IP = "10.0.0.1";
  const std::string s = "[" + d.Thr.IP + "]";
  EXPECT_EQ(s, "[10.0.0.1]");
  std::string_view v = d.Thr.IP;
  EXPECT_EQ(v, "10.0.0.1");
  EXPECT_TRUE(d.Thr.IP == std::string("10.0.0.1"));
  EXPECT_TRUE("10.0.0.1" == d.Thr.IP);
  d.Name = "Узел";
  EXPECT_EQ(d.Name + "-" + d.Thr.IP, "Узел-10.0.0.1");
  EXPECT_EQ(d.Name + d.Thr.IP, "Узел10.0.0.1");
  d.Thr.Pair = d.Name;  // a field of another width cuts again
  EXPECT_EQ(d.Thr.Pair, "Уз");
  // Fields of different widths are compared by their text, so the shortened copy no longer equals
  // its source.
  EXPECT_FALSE(d.Thr.Pair == d.Name);
  std::string text;
  text += d.Name;
  text = text + d.Thr.Pair;
  EXPECT_EQ(text, "УзелУз");
}

// Index 0 raises just like an index past the end, so a loop written from zero fails at once
// instead of touching a neighbouring entry.
TEST(Tables, OneBasedIndexingThrowsOutsideTheRange) {
  EXPECT_NO_THROW(DEVS[1]);
  EXPECT_NO_THROW(DEVS[DEV_MAX]);
  EXPECT_THROW(DEVS[0], std::out_of_range);
  EXPECT_THROW(DEVS[DEV_MAX + 1], std::out_of_range);
  EXPECT_THROW(DEV_BUFS[0], std::out_of_range);
  EXPECT_THROW(DEV_THREADS[-1], std::out_of_range);
  T3UDev d;
  EXPECT_THROW(d.Slots[0], std::out_of_range);
  EXPECT_THROW(d.Slots[SLOT_MAX + 1], std::out_of_range);
  EXPECT_THROW(d.Slots[1].Params[0], std::out_of_range);
  EXPECT_THROW(d.Slots[1].Params[PAR_MAX + 1], std::out_of_range);
  EXPECT_NO_THROW(d.Slots[1].Params[PAR_MAX]);
  EXPECT_THROW(SLOT_CLEAR_PARAMS(d, 23), std::out_of_range);
  // Wrapped in std::string so that characters are compared and not pointers. Undefined stage
  // numbers and unusual alarm levels still give a text.
  EXPECT_EQ(CMDN_CAPS[STG_LOGIN], std::string("Аутентификация"));
  EXPECT_EQ(CMDN_CAPS[7], std::string("Неизвестный режим"));
  EXPECT_EQ(std::string(AlrLevelText(0)), "Норма");
  EXPECT_EQ(std::string(AlrLevelText(1)), "Авария");
  EXPECT_EQ(std::string(AlrLevelText(7)), "Несрочно");
}

TEST(Params, StorageIsAllocatedOnlyWhenWritten) {
  TSLOTS s;
  EXPECT_EQ(s.Params.allocated(), 0);
  // The const reference selects the reading form of the index operator, which returns a default
  // entry. The same read through s could reserve storage.
  const TSLOTS& cs = s;
  EXPECT_EQ(cs.Params[40].Age, 1000);  // reading a never-written entry allocates nothing
  EXPECT_EQ(cs.Params[40].Name(), "");
  EXPECT_EQ(s.Params.find(40), nullptr);
  EXPECT_EQ(s.Params.allocated(), 0);
  TSLOT_PARAMS& p = s.Params[9];
  p.Value = "48.1";
  // Storage comes in blocks of eight: writing entry 9 reserves 9..16, and entry 90 later adds
  // 89..96, giving 16.
  EXPECT_EQ(s.Params.allocated(), 8);
  s.Params[90].Value = "x";  // references stay valid while other blocks are added
  EXPECT_EQ(p.Value, "48.1");
  EXPECT_EQ(s.Params.allocated(), 16);
  EXPECT_LE(sizeof(TSLOT_PARAMS), 48u);
}

TEST(Params, ForEachStoredVisitsStoredEntriesUpToN) {
  TSLOTS s;
  s.Params[2].Value = "a";   // block 1..8
  s.Params[20].Value = "b";  // block 17..24; 9..16 has no storage
  s.Params[PAR_MAX].Value = "z";
  // Collects the visited indexes for one limit, walking through a const view so that the walk
  // itself cannot create entries.
  auto visited = [&](int n) {
    std::vector<int> seen;
    const TSLOTS& cs = s;
    cs.Params.ForEachStored(n, [&](int i, const TSLOT_PARAMS& p) {
      // The callback must receive the stored record itself, not a copy, because the writing form
      // used further down depends on it.
      EXPECT_EQ(&p, s.Params.find(i));
      seen.push_back(i);
    });
    return seen;
  };
  EXPECT_TRUE(visited(0).empty());
  EXPECT_TRUE(visited(-3).empty());
  EXPECT_EQ(visited(3), (std::vector<int>{1, 2, 3}));
  // Entries 9..16 have no storage and are skipped as a block, while neighbours in a stored block
  // are visited even if nobody wrote to them.
  EXPECT_EQ(visited(18), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 17, 18}));
  const std::vector<int> all = visited(PAR_MAX + 50);  // capped at PAR_MAX, in the last block too
  // Two full blocks give 16 entries, and the last block ends early at PAR_MAX and adds two more.
  ASSERT_EQ(all.size(), 18u);
  EXPECT_EQ(all[15], 24);
  EXPECT_EQ(all[16], PAR_MAX - 1);
  EXPECT_EQ(all[17], PAR_MAX);
  const int allocated = s.Params.allocated();
  s.Params.ForEachStored(2, [](int, TSLOT_PARAMS& p) { p.Value += "!"; });
  EXPECT_EQ(s.Params[2].Value, "a!");
  EXPECT_EQ(s.Params.allocated(), allocated);  // walking allocates nothing
}

TEST(Params, TextsRawValueCommentAndCopies) {
  TSLOT_PARAMS p;
  p.SetTexts("U Вх.", "В", ".5.0");
  EXPECT_EQ(p.Name(), "U Вх.");
  EXPECT_EQ(p.Units(), "В");
  EXPECT_EQ(p.OID(), ".5.0");
  // Changing one of the three texts has to keep the other two, although they are stored together.
  p.SetName("U Вых.");
  EXPECT_EQ(p.Name(), "U Вых.");
  EXPECT_EQ(p.Units(), "В");
  p.SetOID(p.OID() + "1");  // a text taken from the parameter itself
  EXPECT_EQ(p.OID(), ".5.01");
  p.SetRawValue("2");
  p.SetComment("Дверь");
  p.Poll = true;
  p.Mark = MARK_BLOCKED;
  p.ValKind = 12;

  TSLOT_PARAMS q = p;  // deep copy: the node window works on a copy of the record
  p.SetRawValue("3");
  p.SetComment("");
  EXPECT_EQ(q.RawValue(), "2");
  EXPECT_EQ(q.Comment(), "Дверь");
  EXPECT_EQ(q.Name(), "U Вых.");
  EXPECT_TRUE(q.Poll);
  EXPECT_EQ(q.Mark, MARK_BLOCKED);
  EXPECT_EQ(q.ValKind, 12);
  EXPECT_EQ(p.Comment(), "");

  q.Clear();
  // A cleared parameter is still one the user chose to poll or not, so this flag outlives the
  // readings.
  EXPECT_TRUE(q.Poll);  // Poll is kept by clearing
  EXPECT_EQ(q.Age, 1000);
  EXPECT_EQ(q.Name(), "");
  EXPECT_EQ(q.OID(), "");
  EXPECT_EQ(q.RawValue(), "");
  EXPECT_EQ(q.Mark, 0);
  EXPECT_EQ(q.ValKind, 0);
}

// Extras (raw value, comment) live beside the records: they follow moves, leave the
// pool texts as they were when dropped, and a freed entry comes back empty to the next
// parameter.
TEST(Params, ExtrasFollowMovesAndComeBackEmpty) {
  EXPECT_LE(sizeof(TSLOT_PARAMS), 40u);
  std::vector<TSLOT_PARAMS> v(3);
  v[0].SetTexts("Ток", "мА", ".3.0");
  v[0].SetComment("Линия 1");
  const std::string& comment = v[0].Comment();
  // Alternates between v[1] and v[2], so the extras storage is used heavily while v[0] holds its
  // comment. Storage that moved its entries would leave the reference above dangling.
  for (int i = 0; i < 5000; ++i) v[1 + i % 2].SetRawValue(std::to_string(i));  // other entries come and go
  EXPECT_EQ(comment, "Линия 1");  // a reference stays valid while others change

  TSLOT_PARAMS moved = std::move(v[0]);
  EXPECT_EQ(moved.Comment(), "Линия 1");
  EXPECT_EQ(moved.Name(), "Ток");
  v[0] = std::move(moved);
  EXPECT_EQ(v[0].Comment(), "Линия 1");
  v[1] = v[0];  // assignment over a parameter that has extras of its own
  EXPECT_EQ(v[1].Comment(), "Линия 1");
  // v[1] held the raw value "4998" from the loop. Assignment replaces the extras as a whole, so
  // the old value must not remain beside the new comment.
  EXPECT_EQ(v[1].RawValue(), "");

  v[0].SetComment("");  // the last extra gone: the texts stay
  EXPECT_EQ(v[0].Comment(), "");
  EXPECT_EQ(v[0].Units(), "мА");
  v[2].Clear();
  v[1].Clear();
  TSLOT_PARAMS fresh;
  fresh.SetRawValue("x");  // takes the entry v[1] had
  EXPECT_EQ(fresh.RawValue(), "x");
  EXPECT_EQ(fresh.Comment(), "");
  EXPECT_EQ(fresh.Name(), "");
  // v[1] gave its entry away when cleared, so it must not see what fresh writes there.
  EXPECT_EQ(v[1].Comment(), "");
}

TEST(Params, EqualTextsShareOnePoolEntry) {
  // Earlier tests have already put texts in the pool, so growth is measured from here. Two equal
  // sets add one entry, and both parameters then return the very same string object.
  const std::size_t before = ParTextPoolSize();
  TSLOT_PARAMS a, b;
  a.SetTexts("Название-проверка-пула", "мА", ".77.0");
  b.SetTexts("Название-проверка-пула", "мА", ".77.0");
  EXPECT_EQ(ParTextPoolSize(), before + 1);
  EXPECT_EQ(&a.Name(), &b.Name());
}

TEST(Params, AFullPoolLeavesEachParameterItsOwnTexts) {
  // A device reporting ever new names cannot grow the pool without bound.
  TSLOT_PARAMS keep;
  // Stored while there is still room, so that these texts can be looked up again once the pool is
  // full.
  keep.SetTexts("до заполнения", "В", ".1.0");
  // Each name is new, so each call takes one place until the cap is reached. Nothing in this test
  // empties the pool afterwards, so a test that counts new entries has to run before it.
  for (std::size_t i = ParTextPoolSize(); i < ParTextPoolCap(); ++i) ParTextIntern("n" + std::to_string(i), "", "");
  // 0 means that the texts were not stored; the parameter then has to keep them itself.
  EXPECT_EQ(ParTextIntern("ещё одно имя", "", ""), 0u);
  EXPECT_EQ(ParTextPoolSize(), ParTextPoolCap());

  TSLOT_PARAMS p;
  p.SetTexts("ещё одно имя", "мА", ".9.0");
  EXPECT_EQ(p.Name(), "ещё одно имя");
  EXPECT_EQ(p.Units(), "мА");
  p.SetOID(p.OID() + ".1");  // built from its own text
  EXPECT_EQ(p.OID(), ".9.0.1");
  EXPECT_EQ(p.Name(), "ещё одно имя");
  TSLOT_PARAMS q = p;
  p.SetName("другое");
  // Private texts must be copied along with the parameter, otherwise renaming p would rename q
  // too.
  EXPECT_EQ(q.Name(), "ещё одно имя");
  EXPECT_EQ(p.Name(), "другое");
  p.SetTexts("до заполнения", "В", ".1.0");  // texts already in the pool are shared again
  EXPECT_EQ(&p.Name(), &keep.Name());
  EXPECT_EQ(ParTextPoolSize(), ParTextPoolCap());
}

TEST(Records, CopyOfANodeIsIndependent) {
  T3UDev d;
  d.Slots[5].Params[3].Value = "1";
  d.Slots[5].Params[3].SetRawValue("raw");
  d.Alarms.push_back(TALARMS{1.0, 5, "Авария", 1, ".4.5.1"});
  // Slots, extras and alarms are separate storage behind the record, so each is changed in the
  // original to show that the copy shares none of them.
  T3UDev copy = d;
  d.Slots[5].Params[3].Value = "2";
  d.Slots[5].Params[3].SetRawValue("other");
  d.Alarms.clear();
  EXPECT_EQ(copy.Slots[5].Params[3].Value, "1");
  EXPECT_EQ(copy.Slots[5].Params[3].RawValue(), "raw");
  ASSERT_EQ(copy.Alarms.size(), 1u);
}

TEST_F(NodeTable, ClearParamsKeepsIdentityBoardsAndPollFlags) {
  T3UDev& d = add(7, NK_3U, "10.0.0.7");
  // These locals serve as recognisable addresses: the test compares the pointers and does not
  // follow them.
  int tree_item = 0, plate = 0;
  d.Name = "Узел";
  d.Login = "user";
  d.Pass = "secret";
  d.Anchor = true;
  d.MaskALR = "\"Авария\"       [3]VQ-48";
  d.Poll = true;
  d.PollSaved = true;
  d.Plate = &plate;
  d.RegDataTime = 123.0;
  d.AlrState = ALRS_PRESENT;
  // The values set here differ from those expected after clearing, so a field that the call
  // forgets to reset is noticed.
  d.LinkOK = false;
  d.NoAns = 5;
  d.Thr.LoggedIn = true;
  d.Thr.Tick = 77;
  d.CMDN = STG_SNMPGET;
  d.Alarms.push_back(TALARMS{});
  TSLOTS& s = d.Slots[3];
  s.Node = &tree_item;
  s.BrdKind = BRD_VQ48;
  s.Name = "VQ-48";
  s.Present = true;
  s.Code = 7;
  s.ParCount = 2;
  s.Params[1].Poll = true;
  s.Params[1].Value = "48.1";
  s.Params[1].SetTexts("U Вх.", "В", ".5.0");
  s.Params[2].Poll = false;

  DEV_CLEAR_PARAMS(d);

  EXPECT_TRUE(d.Used);
  EXPECT_EQ(d.Name, "Узел");
  EXPECT_EQ(d.Login, "user");
  EXPECT_EQ(d.Pass, "secret");
  EXPECT_EQ(d.Thr.IP, "10.0.0.7");
  EXPECT_TRUE(d.Anchor);  // a setting of the node, like the mask text
  EXPECT_EQ(d.MaskALR, "\"Авария\"       [3]VQ-48");
  EXPECT_TRUE(d.Poll);
  EXPECT_TRUE(d.PollSaved);
  EXPECT_EQ(d.Plate, &plate);
  EXPECT_EQ(d.RegDataTime, 123.0);

  // Everything learned from the device goes back to the start: the login stage comes first again,
  // and the link counts as good with no missed answers until polling shows otherwise.
  EXPECT_EQ(d.AlrState, ALRS_UNKNOWN);
  EXPECT_EQ(d.State, DS_INIT);
  EXPECT_TRUE(d.LinkOK);
  EXPECT_TRUE(d.Pending);
  EXPECT_TRUE(d.AuthReport);
  EXPECT_EQ(d.NoAns, 0u);
  EXPECT_FALSE(d.Thr.LoggedIn);
  EXPECT_EQ(d.Thr.Tick, 0);
  EXPECT_EQ(d.CMDN, STG_LOGIN);
  EXPECT_TRUE(d.Alarms.empty());

  EXPECT_EQ(s.Node, &tree_item);
  EXPECT_EQ(s.BrdKind, BRD_VQ48);
  EXPECT_EQ(s.Name, "VQ-48");
  EXPECT_EQ(s.Code, 7);
  // The board's identity stays, but it is no longer reported as present and its list is empty, so
  // the list has to be rebuilt before parameters are shown again.
  EXPECT_FALSE(s.Present);
  EXPECT_EQ(s.ParCount, 0);
  // Kept although ParCount is now 0, so the polling choices are still there when the same list is
  // built again.
  EXPECT_TRUE(s.Params[1].Poll);
  EXPECT_FALSE(s.Params[2].Poll);
  EXPECT_EQ(s.Params[1].Value, "");
  EXPECT_EQ(s.Params[1].Name(), "");
  EXPECT_EQ(s.Params[1].Age, 1000);
}

TEST_F(NodeTable, FullClearFreesTheEntryWithEveryDefault) {
  T3UDev& d = add(9, NK_REG, "10.0.0.9", 4, "B", 5);
  int plate = 0;
  d.Plate = &plate;
  d.Anchor = true;
  d.MaskALR = "x";
  d.Poll = d.PollSaved = true;
  d.Slots[2].BrdKind = BRD_DK01;
  d.Slots[2].Params[1].Poll = true;
  d.Slots[2].Params[1].Value = "v";

  DEV_CLEAR_FULL(d);

  EXPECT_FALSE(d.Used);
  EXPECT_FALSE(d.Poll);
  EXPECT_FALSE(d.PollSaved);
  EXPECT_FALSE(d.Anchor);
  EXPECT_EQ(d.MaskALR, "");
  EXPECT_EQ(d.Plate, nullptr);
  EXPECT_EQ(d.DevType, NK_OTHER);
  EXPECT_EQ(d.Login, "admin");
  EXPECT_EQ(d.Pass, "");
  // A free entry has a real-looking address, so a search must look at Used and not at the address
  // alone.
  EXPECT_EQ(d.Thr.IP, DEV_DEFAULT_IP);
  EXPECT_EQ(d.Thr.Port, 1001);
  EXPECT_EQ(d.Thr.Pair, "A");
  EXPECT_EQ(d.Thr.Trakt, 0);
  EXPECT_EQ(d.Thr.Slot, 0);
  EXPECT_TRUE(d.Img.IcoTrans);
  EXPECT_EQ(d.Slots[2].BrdKind, 0);
  // The blocks are released, so the poll flag set on entry 1 goes too, unlike when the parameters
  // alone are cleared.
  EXPECT_EQ(d.Slots[2].Params.allocated(), 0);
  EXPECT_GT(d.StateTime, 0.0);
  EXPECT_GT(d.Slots[2].DataTime, 0.0);
}

TEST_F(NodeTable, FindByAddressIgnoresFreeEntriesAndTakesTheLowestNumber) {
  // A free entry carries the default address; it must never be found.
  EXPECT_EQ(FindDevBy_IP(DEV_DEFAULT_IP), 0);
  add(30, NK_2U, "10.0.0.5", 3, "A").Name = "B";
  // Added after entry 30 but with a lower number, which shows that the table position decides and
  // not the order of adding.
  add(12, NK_2U, "10.0.0.5", 3, "A").Name = "A";
  add(40, NK_3U, "10.0.0.5").Name = "C";
  EXPECT_EQ(FindDevBy_IP("10.0.0.5/3-A"), 12);
  // The whole printed address is compared: entries 12 and 30 share the IP but print "/3-A" after
  // it, so the bare address matches 40.
  EXPECT_EQ(FindDevBy_IP("10.0.0.5"), 40);
  EXPECT_EQ(FindDevBy_IP("10.0.0.5/3-B"), 0);
  EXPECT_EQ(FindDevBy_IPNAME("10.0.0.5/3-A", "B"), 30);
  EXPECT_EQ(FindDevBy_IPNAME("10.0.0.5/3-A", "Z"), 0);
  DEVS[12].Used = false;
  // Once entry 12 is marked free, the search passes over it to the next match, though its address
  // is still filled in.
  EXPECT_EQ(FindDevBy_IP("10.0.0.5/3-A"), 30);
}

TEST_F(NodeTable, TickAgesSaturateAndTickOverflowRaises) {
  T3UDev& d = add(3, NK_3U, "10.0.0.3");
  d.Slots[4].ParCount = 2;
  d.Slots[4].Params[1].Age = 0;
  // 65535 is the largest age and must hold there; wrapping to 0 would make the oldest reading look
  // newest.
  d.Slots[4].Params[2].Age = 65535;
  d.Slots[4].Params[3].Age = 5;  // beyond ParCount: untouched
  DEV_INC_TICK(3, d);
  EXPECT_EQ(d.Thr.Tick, 1);
  EXPECT_EQ(d.Slots[4].Params[1].Age, 1);
  EXPECT_EQ(d.Slots[4].Params[2].Age, 65535);  // an old value stays old
  EXPECT_EQ(d.Slots[4].Params[3].Age, 5);
  EXPECT_EQ(d.Slots[5].Params.allocated(), 0);  // ticking allocates nothing
  d.Thr.Tick = std::numeric_limits<int32_t>::max();
  // Unlike the ages, the tick counter raises at its maximum, so the caller has to be ready for the
  // exception.
  EXPECT_THROW(DEV_INC_TICK(3, d), ECounterOverflow);
}
