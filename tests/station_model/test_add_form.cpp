// The node dialog without a window: kinds and fields, the address field, adding and
// editing nodes, the icon file label and the sensor names.
#include <gtest/gtest.h>

#include "add_form_model.h"
#include "fixture.h"

// Checks the node dialog's logic through a plain struct of field values. Kind lookup, field
// layout, address parsing and the icon label are tested as free functions, the rest on MapTest's
// model. EDIT_INDEX selects the mode: 0 adds a node, a node number edits that one. F_Show fills
// the fields for the mode and AddBtnClick stores them, returning the node or an error. An edit is
// bracketed by EditEntryBegin before the fields are shown and EditEntryEnd after they are stored,
// which settles polling and the login session.
TEST(NodeDialog, KindListBothWays) {
  for (std::size_t i = 0; i < KIND_LIST.size(); ++i) {
    EXPECT_EQ(GetType(KIND_LIST[i].text), KIND_LIST[i].kind);
    EXPECT_EQ(TypeToId(KIND_LIST[i].kind), int(i));
  }
  // Unknown input has a fallback in both directions: a foreign text becomes NK_OTHER, kind 9 gets
  // list index 6, and kind 42 gets the ANON_ON picture.
  EXPECT_EQ(GetType("KT71-DSL-3U"), NK_OTHER);
  EXPECT_EQ(TypeToId(9), 6);
  EXPECT_STREQ(KindPicture(NK_REG), "REG_DEF");
  EXPECT_STREQ(KindPicture(42), "ANON_ON");
}

TEST(NodeDialog, FieldsShownByKind) {
  struct Case { int kind; int ip_width; bool login, app, trakt; int tmin, tmax; bool pair; int pair_width; bool slot, dat; };
  for (const Case c : {Case{NK_3U, 265, true, false, false, 0, 1000, false, 89, false, false},
                       Case{NK_OTHER, 265, false, true, false, 0, 1000, false, 89, false, false},
                       Case{NK_REG, 113, true, false, true, 1, 16, true, 43, true, false},
                       Case{NK_TP, 113, false, false, true, 0, 1000, true, 89, false, true},
                       Case{NK_2U, 113, false, false, true, 0, 1000, true, 89, false, false},
                       Case{NK_1U, 113, false, false, true, 0, 1000, true, 89, false, false},
                       Case{NK_UPS, 113, false, false, true, 0, 1000, true, 89, false, false}}) {
    const TFieldLayout l = ShowType(c.kind);
    EXPECT_EQ(l.ip_width, c.ip_width) << c.kind;
    EXPECT_EQ(l.login, c.login) << c.kind;
    EXPECT_EQ(l.app, c.app) << c.kind;
    EXPECT_EQ(l.trakt, c.trakt) << c.kind;
    // The number range and the pair width are compared only where the trakt field is shown, so
    // those columns of the NK_3U and NK_OTHER rows are not checked.
    if (c.trakt) {
      EXPECT_EQ(l.trakt_min, c.tmin) << c.kind;
      EXPECT_EQ(l.trakt_max, c.tmax) << c.kind;
      EXPECT_EQ(l.pair_width, c.pair_width) << c.kind;
    }
    EXPECT_EQ(l.pair, c.pair) << c.kind;
    EXPECT_EQ(l.slot, c.slot) << c.kind;
    EXPECT_EQ(l.datname, c.dat) << c.kind;
  }
}

TEST(NodeDialog, AddressField) {
  struct Case { const char* text; bool ok; const char* ip; int port; };
  // A missing, empty or non-numeric port falls back to 1001, while a number out of range, such as
  // 0 or 70000, refuses the whole address. The last case has two colons and also ends up with
  // 1001, neither 80 nor 90.
  for (const Case c : {Case{"10.0.0.5:2000", true, "10.0.0.5", 2000}, Case{"10.0.0.5", true, "10.0.0.5", 1001},
                       Case{"10.0.0.5:abc", true, "10.0.0.5", 1001}, Case{"10.0.0.5:", true, "10.0.0.5", 1001},
                       Case{"10.0.0.5:0", false, "", 0}, Case{"10.0.0.5:70000", false, "", 0},
                       Case{"", false, "", 0}, Case{"host.example", false, "", 0},
                       Case{"10.0.0.256", false, "", 0}, Case{"10.0.0.5;reboot", false, "", 0},
                       Case{"1.2.3.4:80:90", true, "1.2.3.4", 1001}}) {
    const TAddressField a = ParseAddressField(c.text);
    EXPECT_EQ(a.ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a.ip, c.ip) << c.text;
      EXPECT_EQ(a.port, c.port) << c.text;
    } else {
      // A refusal must come with a text that the dialog can show.
      EXPECT_FALSE(a.error.empty()) << c.text;
    }
  }
}

TEST(NodeDialog, IconFileLabel) {
  EXPECT_EQ(LabFnameText(""), "Файл: стандартный");
  EXPECT_EQ(LabFnameText("/a/b.bmp"), "/a/b.bmp");
  const std::string p45 = "/home/station/pictures/icons/devices/abc12.bmp";
  ASSERT_EQ(p45.size(), 46u);
  // Dropping 16 of the 46 bytes keeps the last 30 behind the dots.
  EXPECT_EQ(LabFnameText(p45), "..." + p45.substr(16));
  // The kept tail is again 30 characters long, though in UTF-8 it takes more bytes: the cut is
  // counted in characters and must not split a letter.
  EXPECT_EQ(LabFnameText("/карты/картинки/значки/устройства/узел.bmp"), "...нки/значки/устройства/узел.bmp");
}

class NodeDialogTest : public MapTest {};

TEST_F(NodeDialogTest, AddStoresTheFieldsOfItsKindAndUsesTheNumberItGot) {
  AddArea("A");
  Group_Add("G", 16, 16, "");
  ADD_DEV_NUM = 5;  // stale: the number really taken is the first free one
  ADD_DEV_LEFT = 100;
  ADD_DEV_TOP = 60;
  EDIT_INDEX = 0;
  TAddFormFields f;
  F_Show(f);
  EXPECT_EQ(f.caption, "Добавить узел");
  EXPECT_EQ(f.add_btn, "Добавить");
  // The suggested name does use the stale number 5, although the node below is stored as number 1.
  EXPECT_EQ(f.name, "Узел 5");
  EXPECT_EQ(f.ip, ADD_DEFAULT_IP);
  f.ip = "127.0.0.10:2000";
  f.name = "Новый";
  f.type_index = TypeToId(NK_2U);
  f.login = "root";  // not a field of KV-2U
  f.app_path = "/bin/x";
  f.trakt = 7;
  f.pair = "B";
  f.slot = 9;
  const TStoreResult r = AddBtnClick(f);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.node, 1);
  const T3UDev& d = DEVS[1];
  EXPECT_EQ(MakeIP(d), "127.0.0.10/7-B");
  EXPECT_EQ(d.Thr.Port, 2000);
  EXPECT_EQ(d.Login, "");
  EXPECT_EQ(d.Console.Path, "");
  // The 9 typed above is dropped, because the slot field belongs to NK_REG alone.
  EXPECT_EQ(d.Thr.Slot, 1);
  EXPECT_TRUE(d.Poll);
  EXPECT_TRUE(MAP_MODIFIED);
  EXPECT_EQ(NODE_CTLS[1].Plate.Left, 100);
  // The state label stands 31 to the right of the plate: 100 + 31.
  EXPECT_EQ(NODE_CTLS[1].StatLabel.Left, 131);
  EXPECT_EQ(journal.lines.back(), "[1] Устройство добавлено");
}

TEST_F(NodeDialogTest, BadAddressIsRefusedAndNothingChanges) {
  TAddFormFields f;
  EDIT_INDEX = 0;
  F_Show(f);
  f.ip = "10.0.0.1; rm -rf /";
  const TStoreResult r = AddBtnClick(f);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(MAP_MODIFIED);
  // The check comes before anything is created, so a refused add leaves no area behind either.
  EXPECT_TRUE(AREAS.empty());
}

TEST_F(NodeDialogTest, ScanPresetAddressIsReadOnlyOnce) {
  EDIT_INDEX = 0;
  ADD_PRESET_IP = "127.0.0.77";
  TAddFormFields f;
  F_Show(f);
  EXPECT_EQ(f.ip, "127.0.0.77");
  EXPECT_FALSE(f.ip_enabled);
  // The first show used up the preset; the second must hand back an editable address field.
  F_Show(f);
  EXPECT_TRUE(f.ip_enabled);
}

TEST_F(NodeDialogTest, EditShowsThePortOnlyWhenNotDefault) {
  const int n = AddNode("x", NK_3U, "10.0.0.5");
  DEVS[n].Thr.Port = 2000;
  EDIT_INDEX = n;
  TAddFormFields f;
  F_Show(f);
  EXPECT_EQ(f.ip, "10.0.0.5:2000");
  EXPECT_EQ(f.caption, "Сменить настройки узла");
  EXPECT_EQ(f.add_btn, "Сохранить");
  DEVS[n].Thr.Port = 1001;
  F_Show(f);
  EXPECT_EQ(f.ip, "10.0.0.5");
}

TEST_F(NodeDialogTest, EditingKV3UIntoOtherReplacesThreadAndDropsLabels) {
  const int n = AddNode("x", NK_3U, "127.0.0.5");
  DEVS[n].Login = "admin";
  DEVS[n].Pass = "p";
  DEVS[n].Thr.LoggedIn = true;
  DEVS[n].Thr.AnsCount = 9;
  DEVS[n].Anchor = true;
  Label_Add(n, 1, 1, "", 0, 0);
  poll.PollOnOff(n, 0);  // polling off: kept through the edit
  // Taken while the node is still the old kind with polling off, so that EditEntryEnd has the
  // earlier state to go by.
  const TEditEntry e = EditEntryBegin(n);
  TAddFormFields f;
  F_Show(f);
  f.type_index = TypeToId(NK_OTHER);
  f.app_path = "maplink";
  f.app_params = "G";
  f.name = "y";
  const TStoreResult r = AddBtnClick(f);
  ASSERT_TRUE(r.ok) << r.error;
  EditEntryEnd(e);
  const T3UDev& d = DEVS[n];
  EXPECT_EQ(d.DevType, NK_OTHER);
  EXPECT_EQ(d.Login, "");
  EXPECT_EQ(d.Pass, "");
  EXPECT_EQ(d.Console.Path, "maplink");
  EXPECT_TRUE(PARAM_LABELS.empty());
  // A change of kind needs another polling thread, hence exactly one replacement;
  // LoginChangeClearsTheSession expects none for an edit within the same kind.
  EXPECT_EQ(poll.replaced, 1);
  EXPECT_FALSE(d.Poll);
  EXPECT_TRUE(d.Anchor);
  // The 9 answers counted above belonged to the old thread; the anchor is a property of the node
  // and survives.
  EXPECT_EQ(d.Thr.AnsCount, 0);
  EXPECT_EQ(d.State, DS_INIT);
  EXPECT_EQ(NodeTreeText(n), "[y]");
  EXPECT_EQ(journal.lines.back(), "[1] Устройство изменено");
}

TEST_F(NodeDialogTest, EditKeepsAChannelTheListDoesNotOffer) {
  T3UDev rec;
  DEV_CLEAR_FULL(rec);
  rec.DevType = NK_2U;
  rec.Thr = Parse("127.0.0.3/2-AB", NK_2U);
  const int n = Thread_Add(rec, false);
  // EDIT_INDEX is not set in this test: EditEntryBegin makes n the edited node, and F_Show relies
  // on that.
  EditEntryBegin(n);
  TAddFormFields f;
  F_Show(f);
  EXPECT_EQ(f.pair, "AB");
  ASSERT_TRUE(AddBtnClick(f).ok);
  EXPECT_EQ(MakeIP(DEVS[n]), "127.0.0.3/2-AB");
  // A channel that is neither offered nor the node's own is stored as empty, without refusing the
  // edit.
  f.pair = "C";
  ASSERT_TRUE(AddBtnClick(f).ok);
  EXPECT_EQ(DEVS[n].Thr.Pair.str(), "");
}

TEST_F(NodeDialogTest, LoginChangeClearsTheSession) {
  const int n = AddNode("x", NK_3U);
  DEVS[n].Thr.LoggedIn = true;
  const TEditEntry e = EditEntryBegin(n);
  TAddFormFields f;
  F_Show(f);
  AddBtnClick(f);
  // Set again after storing, so that the expectation below depends on EditEntryEnd alone.
  DEVS[n].Thr.LoggedIn = true;
  EditEntryEnd(e);
  EXPECT_TRUE(DEVS[n].Thr.LoggedIn);  // nothing changed
  f.pass = "new";
  AddBtnClick(f);
  DEVS[n].Thr.LoggedIn = true;
  // The same entry still holds the values from before both edits, so the new password now counts
  // as a change and ends the session.
  EditEntryEnd(e);
  EXPECT_FALSE(DEVS[n].Thr.LoggedIn);
  EXPECT_EQ(poll.replaced, 0);
}

TEST_F(NodeDialogTest, UsersCannotStore) {
  IS_ADMIN = false;
  TAddFormFields f;
  EDIT_INDEX = 0;
  F_Show(f);
  EXPECT_FALSE(AddBtnClick(f).ok);
  EXPECT_EQ(no_rights, 1);
  EXPECT_TRUE(AREAS.empty());
}

TEST_F(NodeDialogTest, SensorNames) {
  EDIT_INDEX = 0;
  EXPECT_EQ(DatFormShow(), TP_DEF_NAMES);
  auto names = TP_DEF_NAMES;
  names[2] = "Свой";
  DatFormOk(names);
  EXPECT_EQ(TP_NAMES[2], "Свой");
  // In add mode the names are only pending in TP_NAMES, and cancelling puts the standard ones
  // back.
  DatFormCancel();
  EXPECT_EQ(TP_NAMES, TP_DEF_NAMES);

  // A TP node with own names: the dialog shows them; an empty one keeps the standard.
  AddArea("A");
  Group_Add("G", 16, 16, "");
  TAddFormFields f;
  F_Show(f);
  f.type_index = TypeToId(NK_TP);
  f.dat_name = true;
  TP_NAMES = names;
  // One name is blanked to show that the gap is filled from the standard list at the same index
  // when the dialog opens.
  TP_NAMES[4] = "";
  const TStoreResult r = AddBtnClick(f);
  ASSERT_TRUE(r.ok);
  EDIT_INDEX = r.node;
  const auto shown = DatFormShow();
  EXPECT_EQ(shown[2], "Свой");
  EXPECT_EQ(shown[4], TP_DEF_NAMES[4]);
  F_Show(f);
  // The box comes up ticked because the node now has names of its own.
  EXPECT_TRUE(f.dat_name);
  // Cancel in edit mode leaves the pending names alone.
  TP_NAMES[0] = "x";
  DatFormCancel();
  EXPECT_EQ(TP_NAMES[0], "x");
  // Unchecking the names on an edit removes them.
  f.dat_name = false;
  ASSERT_TRUE(AddBtnClick(f).ok);
  // -1 means that no names are stored for this node.
  EXPECT_EQ(TPDatFind(r.node), -1);
}
