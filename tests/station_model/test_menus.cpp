// The tree menu, the plate menu and the main menu rights as a table: selection, node
// kind and state, and rights give the ordered captions.
#include <gtest/gtest.h>

#include "map_menus.h"

namespace {

// Takes the top-level captions in menu order; submenus are left out and have their own test.
std::vector<std::string> Captions(const TMenuResult& r) {
  std::vector<std::string> v;
  for (const auto& e : r.items) v.push_back(e.caption);
  return v;
}

// The baseline is a node without an alarm, polled unless told otherwise. A case then changes the
// few fields it is about, so a difference in captions can be traced to them.
TMenuInput Node(int kind, bool admin, bool poll = true) {
  TMenuInput in;
  in.sel = TreeRefKind::Node;
  in.kind = kind;
  in.admin = admin;
  in.poll = poll;
  in.alr_state = ALRS_NONE;
  return in;
}

using V = std::vector<std::string>;

}  // namespace

// Selection picks the group of items, then kind, state and rights add or reword single entries.
// Whole lists are compared, so an extra item or a changed order fails as well as a missing one.
TEST(TreeMenu, CaptionsBySelectionKindStateAndRights) {
  struct Case {
    const char* what;
    TMenuInput in;
    V captions;
  };
  TMenuInput root;
  root.sel = TreeRefKind::Root;
  TMenuInput area;
  area.sel = TreeRefKind::Area;
  TMenuInput area_stopped = area;
  // For areas and groups a set flag means polling is stopped, which turns the "stop" caption into
  // "resume".
  area_stopped.survey = true;
  TMenuInput group;
  group.sel = TreeRefKind::Group;
  TMenuInput group_stopped = group;
  group_stopped.survey = true;

  // Takes its input by value, so the base inputs keep user rights and serve both the admin and the
  // user rows.
  auto admin = [](TMenuInput in) {
    in.admin = true;
    return in;
  };
  TMenuInput n3u_alarm = Node(NK_3U, true);
  n3u_alarm.alr_state = ALRS_PRESENT;
  TMenuInput n2u_nolink_masked = Node(NK_2U, true);
  n2u_nolink_masked.link_ok = false;
  // A masked alarm keeps its item even though the alarm state is "none": without it the mask could
  // not be lifted from this menu.
  n2u_nolink_masked.alr_masked = true;
  TMenuInput anchored = Node(NK_REG, true);
  // The anchor takes precedence over the alarm: the item for the current alarm disappears and the
  // device item changes to "unmask".
  anchored.anchor = true;
  anchored.alr_state = ALRS_PRESENT;
  // A plain user may still mask the current alarm, start the node's application and ping; the
  // items that change the map are gone.
  TMenuInput user_alarm = Node(NK_OTHER, false);
  user_alarm.alr_state = ALRS_PRESENT;

  const std::vector<Case> cases = {
      {"root, admin", admin(root), V{"Добавить область"}},
      {"root, user", root, V{}},
      {"area, admin", admin(area),
       V{"Добавить область", "Добавить группу", "Остановить опрос области", "Переименовать область",
         "Удалить область"}},
      {"stopped area", admin(area_stopped),
       V{"Добавить область", "Добавить группу", "Возобновить опрос области", "Переименовать область",
         "Удалить область"}},
      {"group, admin: five items", admin(group),
       V{"Добавить группу", "Добавить узел", "Остановить опрос группы", "Переименовать группу", "Удалить группу"}},
      {"stopped group", admin(group_stopped),
       V{"Добавить группу", "Добавить узел", "Возобновить опрос группы", "Переименовать группу", "Удалить группу"}},
      {"group, user: nothing", group, V{}},
      {"KV-3U in alarm, admin", n3u_alarm,
       V{"Добавить группу", "Добавить узел", "Замаскировать текущую аварию", "Замаскировать аварии устройства",
         "Остановить опрос устройства", "Веб-настройка узла", "Клонировать устройство", "Сменить настройки узла",
         "Ping", "Удалить узел"}},
      {"KV-2U without link, masked", n2u_nolink_masked,
       V{"Добавить группу", "Добавить узел", "Размаскировать текущую аварию", "Замаскировать аварии устройства",
         "Остановить опрос устройства", "Посмотреть узел в тракте", "Клонировать устройство",
         "Сменить настройки узла", "Ping", "Удалить узел"}},
      {"anchored regenerator", anchored,
       V{"Добавить группу", "Добавить узел", "Размаскировать аварии устройства", "Остановить опрос устройства",
         "Веб-настройка узла", "Клонировать устройство", "Сменить настройки узла", "Ping", "Удалить узел"}},
      {"node not polled: no anchor item", Node(NK_TP, true, false),
       V{"Добавить группу", "Добавить узел", "Возобновить опрос устройства", "Посмотреть узел в тракте",
         "Клонировать устройство", "Сменить настройки узла", "Ping", "Удалить узел"}},
      {"other node, user", user_alarm, V{"Замаскировать текущую аварию", "Запустить узел в приложении", "Ping"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Captions(BuildTreeMenu(c.in)), c.captions) << c.what;
}

// A slot gives a closed menu even to an admin. For an anchored node with a masked alarm the result
// carries a flag asking for that mask to be cleared; without the anchor the flag stays off.
TEST(TreeMenu, SlotOpensNothingAndAnchorClearsTheMask) {
  TMenuInput slot = Node(NK_3U, true);
  slot.sel = TreeRefKind::Slot;
  EXPECT_FALSE(BuildTreeMenu(slot).open);
  TMenuInput anchored = Node(NK_3U, true);
  anchored.anchor = true;
  anchored.alr_masked = true;
  EXPECT_TRUE(BuildTreeMenu(anchored).clear_alr_masked);
  EXPECT_FALSE(BuildTreeMenu(Node(NK_3U, true)).clear_alr_masked);
}

TEST(PlateMenu, CaptionsByKindStateAndRights) {
  struct Case {
    const char* what;
    TMenuInput in;
    V captions;
  };
  TMenuInput n3u = Node(NK_3U, true);
  // A non-zero count brings in the parameters item; the copy without boards below differs from
  // this case by that item alone.
  n3u.slot_items = 2;
  TMenuInput n3u_noslots = Node(NK_3U, true);
  TMenuInput other = Node(NK_OTHER, true);
  // The count is set on purpose: this kind gets no parameters item even with boards.
  other.slot_items = 3;
  // Not polled, yet it keeps the device mask item, unlike the unpolled node in the tree menu
  // table. It also ends with the alarm masks item, placed after the links.
  TMenuInput udp = Node(NK_1U, true, false);
  udp.slot_items = 1;
  udp.alr_state = ALRS_PRESENT;
  // Copied after the slot count is set, so the user row shows that parameters stay available while
  // editing, polling and links go.
  TMenuInput user = n3u;
  user.admin = false;
  TMenuInput group;
  group.sel = TreeRefKind::Group;
  group.admin = true;
  TMenuInput group_user = group;
  group_user.admin = false;
  // Stopped polling would reword an admin's item; without rights the menu stays empty in either
  // state.
  group_user.survey = true;

  const std::vector<Case> cases = {
      {"KV-3U with boards", n3u,
       V{"Замаскировать аварии устройства", "Остановить опрос устройства", "Добавить метку",
         "Клонировать устройство", "Веб-настройка узла", "Параметры узла", "Сменить настройки узла", "Ping",
         "Удалить узел", "Связи"}},
      {"KV-3U without boards", n3u_noslots,
       V{"Замаскировать аварии устройства", "Остановить опрос устройства", "Добавить метку",
         "Клонировать устройство", "Веб-настройка узла", "Сменить настройки узла", "Ping", "Удалить узел", "Связи"}},
      {"other: no label, no anchor, no parameters", other,
       V{"Остановить опрос устройства", "Клонировать устройство", "Запустить узел в приложении",
         "Сменить настройки узла", "Ping", "Удалить узел", "Связи"}},
      {"KV-1U in alarm, not polled", udp,
       V{"Замаскировать текущую аварию", "Замаскировать аварии устройства", "Возобновить опрос устройства",
         "Добавить метку", "Клонировать устройство", "Посмотреть узел в тракте", "Параметры узла",
         "Сменить настройки узла", "Ping", "Удалить узел", "Связи", "Маски аварий"}},
      {"user on a node", user, V{"Веб-настройка узла", "Параметры узла", "Ping"}},
      {"group, admin", group, V{"Остановить опрос группы", "Переименовать группу", "Удалить группу", "Связи"}},
      {"group, user", group_user, V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(Captions(BuildPlateMenu(c.in)), c.captions) << c.what;
}

TEST(PlateMenu, LinkAndMaskSubmenus) {
  TMenuInput udp = Node(NK_2U, true);
  T3UDev d;
  DEV_CLEAR_FULL(d);
  d.DevType = NK_2U;
  for (const char* a : {"a", "b", "c"}) d.Alarms.push_back(TALARMS{0, 3, a, 1, ""});
  // A mask is stored as the alarm's full text, so it is built by the same function that makes the
  // captions. Alarm "b" is the middle one, which shows that it leaves the unmasked list without
  // disturbing "a" and "c".
  d.MaskALR = MakeAlrStr_2U(d, "b", 3);
  udp.alr_menu = MenuContext_ALR(d);
  const TMenuResult r = BuildPlateMenu(udp);
  // The links item is looked up by id because the masks item follows it and it is not the last
  // entry.
  const auto links = std::find_if(r.items.begin(), r.items.end(),
                                  [](const TMenuEntry& e) { return e.id == MenuId::CM_Connections; });
  ASSERT_NE(links, r.items.end());
  // Seven link kinds, a separator and the delete item make nine.
  ASSERT_EQ(links->sub.size(), 9u);
  EXPECT_EQ(links->sub[0].caption, "Линия ");
  EXPECT_EQ(links->sub[6].caption, "Информационный сигнал");
  EXPECT_EQ(links->sub[7].id, MenuId::LinkSep);
  EXPECT_EQ(links->sub[8].caption, "Удалить связь");
  // Tag 0 is the value a link cell reads when two nodes are not linked.
  EXPECT_EQ(links->sub[8].tag, 0);
  // The masks submenu as the engine fills it: header, unmasked alarms, separator,
  // masked header, masked entries; each item keeps its index and what a click does.
  const auto& masks = r.items.back().sub;
  ASSERT_EQ(masks.size(), 6u);
  EXPECT_EQ(masks[0].caption, "Аварии: ");
  EXPECT_EQ(masks[1].caption, MakeAlrStr_2U(d, "a", 3));
  EXPECT_EQ(masks[1].image, ALR_IMG_UNMASKED);
  EXPECT_EQ(masks[2].caption, MakeAlrStr_2U(d, "c", 3));
  // The tag is the position in the submenu with headers and separator counted: "c" is the second
  // unmasked alarm but sits at 2, and "b" ends up at 5.
  EXPECT_EQ(masks[2].tag, 2);
  EXPECT_EQ(masks[3].id, MenuId::LinkSep);
  EXPECT_EQ(masks[4].caption, "Маскированные: ");
  EXPECT_EQ(masks[5].caption, MakeAlrStr_2U(d, "b", 3));
  EXPECT_EQ(masks[5].image, ALR_IMG_MASKED);
  EXPECT_EQ(masks[5].tag, 5);

  TMenuInput group;
  group.sel = TreeRefKind::Group;
  group.admin = true;
  const TMenuResult g = BuildPlateMenu(group);
  // Groups are either linked or not, so one line kind and the delete item are enough.
  ASSERT_EQ(g.items.back().sub.size(), 2u);
  EXPECT_EQ(g.items.back().sub[0].caption, "Линия ");
  EXPECT_EQ(g.items.back().sub[1].caption, "Удалить связь");
}

TEST(MainMenu, RightsFollowTheUser) {
  const TMainMenuState a = ShowAdminState(true, 0);
  // The flags are joined in one expression, so a failure says that some right is missing but not
  // which one.
  EXPECT_TRUE(a.monparam && a.create_new && a.save_map && a.save_default && a.open_map && a.map_edit && a.bg_btn);
  // An index of -1 means nothing is selected, and this button stays off even for an admin.
  EXPECT_FALSE(ShowAdminState(true, -1).bg_btn);
  const TMainMenuState u = ShowAdminState(false, 0);
  EXPECT_FALSE(u.monparam || u.create_new || u.save_map || u.save_default || u.open_map || u.map_edit ||
               u.image_menu || u.connections || u.bg_btn);
  // Adding a map to the open one is the action a plain user keeps.
  EXPECT_TRUE(u.open_map_add);
}

// The boundaries belong to the panel on their right: 99 is still panel 0 and 100 is already panel
// 1. From 870 on there is no panel and the result is -1.
TEST(StatusBar, PanelUnderTheMouseAndItsHint) {
  EXPECT_EQ(StatusPanelAt(0), 0);
  EXPECT_EQ(StatusPanelAt(99), 0);
  EXPECT_EQ(StatusPanelAt(100), 1);
  // These three positions share one hint, whichever panel each of them falls in.
  for (int x : {200, 375, 549}) EXPECT_EQ(StatusPanelHint(StatusPanelAt(x), false), "Координаты выделенного объекта");
  EXPECT_EQ(StatusPanelAt(819), 4);
  // The second argument switches this panel's hint to the text for a lost connection.
  EXPECT_EQ(StatusPanelHint(4, true), "Нет соединения");
  EXPECT_EQ(StatusPanelAt(869), 5);
  EXPECT_EQ(StatusPanelAt(870), -1);
}
