#include "map_menus.h"

#include <algorithm>

namespace {

bool AdminOnly(MenuId id) {
  switch (id) {
    case MenuId::CM_Anchor: case MenuId::TM_AnchorAdd: case MenuId::TM_Add_Area: case MenuId::TM_Add_GROUP:
    case MenuId::TM_Add_NODE: case MenuId::TM_StopAsk: case MenuId::CM_StopAskGr: case MenuId::TM_CloneDev:
    case MenuId::CM_CloneDev: case MenuId::TM_MenuRename: case MenuId::CM_Rename_node: case MenuId::CM_Delete_node:
    case MenuId::TM_MenuDel: case MenuId::CM_AddLabel: case MenuId::CM_Connections: case MenuId::CM_MaskSlot:
      return true;
    default:
      return false;
  }
}

// HideAdminMenu, then the items in menu order.
void Finish(TMenuResult& r, bool admin) {
  if (!admin)
    r.items.erase(std::remove_if(r.items.begin(), r.items.end(), [](const TMenuEntry& e) { return AdminOnly(e.id); }),
                  r.items.end());
  std::stable_sort(r.items.begin(), r.items.end(),
                   [](const TMenuEntry& a, const TMenuEntry& b) { return int(a.id) < int(b.id); });
}

TMenuEntry Item(MenuId id, std::string caption, int image) { return TMenuEntry{id, std::move(caption), image, 0, {}}; }

// Caption and image of the settings item by node kind.
TMenuEntry SettingsItem(MenuId id, int kind) {
  if (kind == NK_OTHER) return Item(id, "Запустить узел в приложении", 33);
  if (IsUdpKind(kind)) return Item(id, "Посмотреть узел в тракте", 31);
  return Item(id, "Веб-настройка узла", 11);
}

// The current-alarm mask item; false when hidden.
bool AlarmLockItem(const TMenuInput& in, MenuId id, TMenuResult& r) {
  if (in.anchor) {
    r.clear_alr_masked = true;
    return false;
  }
  if (in.alr_state != ALRS_PRESENT && in.link_ok) return false;
  if (in.alr_masked) r.items.push_back(Item(id, "Размаскировать текущую аварию", 27));
  else r.items.push_back(Item(id, "Замаскировать текущую аварию", 28));
  return true;
}

TMenuEntry AnchorItem(MenuId id, bool anchor) {
  return anchor ? Item(id, "Размаскировать аварии устройства", 35) : Item(id, "Замаскировать аварии устройства", 24);
}

TMenuEntry LinksSubmenu(bool full) {
  TMenuEntry e = Item(MenuId::CM_Connections, "Связи", -1);
  const auto& caps = LinkKindCaptions();
  if (full) {
    for (int k = 1; k <= 7; ++k) e.sub.push_back(TMenuEntry{MenuId::LinkKind, caps[std::size_t(k - 1)], -1, k, {}});
    e.sub.push_back(TMenuEntry{MenuId::LinkSep, "", -1, 0, {}});
  } else {
    e.sub.push_back(TMenuEntry{MenuId::LinkKind, caps[0], -1, 1, {}});
  }
  e.sub.push_back(TMenuEntry{MenuId::LinkKind, "Удалить связь", -1, 0, {}});
  return e;
}

}  // namespace

const std::vector<std::string>& LinkKindCaptions() {
  static const std::vector<std::string> caps = {"Линия ",
                                                "ДП --> Транзитный приемник",
                                                "ДП --> Оконечный приемник",
                                                "--> Транзитный приемник",
                                                "--> Оконечный приемник",
                                                "ИПТ --> Шлейф",
                                                "Информационный сигнал"};
  return caps;
}

TMenuInput NodeMenuInput(int n) {
  TMenuInput in;
  in.sel = TreeRefKind::Node;
  in.admin = IS_ADMIN;
  if (n < 1 || n > DEV_MAX) return in;
  const T3UDev& d = DEVS[n];
  in.kind = d.DevType;
  in.anchor = d.Anchor;
  in.alr_masked = d.AlrMasked;
  in.alr_state = d.AlrState;
  in.link_ok = d.LinkOK;
  in.poll = d.Poll;
  for (int s = 1; s <= SLOT_MAX; ++s)
    if (d.Slots[s].Present) ++in.slot_items;
  in.alr_menu = MenuContext_ALR(d);
  return in;
}

TMenuInput GroupMenuInput(int g) {
  TMenuInput in;
  in.sel = TreeRefKind::Group;
  in.admin = IS_ADMIN;
  if (g >= 0 && g < int(GROUPS.size())) in.survey = GROUPS[std::size_t(g)].Survey;
  return in;
}

TMenuInput TreeMenuInput() {
  const TTreeRef r = CurrentTreeRef();
  TMenuInput in;
  switch (r.kind) {
    case TreeRefKind::Node:
    case TreeRefKind::Slot:
      in = NodeMenuInput(r.index);
      in.sel = r.kind;
      break;
    case TreeRefKind::Group:
      in = GroupMenuInput(r.index);
      break;
    case TreeRefKind::Area:
      in.sel = TreeRefKind::Area;
      in.survey = AREAS[std::size_t(r.index)].Survey;
      break;
    default:
      in.sel = r.kind;
      break;
  }
  in.admin = IS_ADMIN;
  return in;
}

TMenuResult BuildTreeMenu(const TMenuInput& in) {
  TMenuResult r;
  switch (in.sel) {
    case TreeRefKind::Slot:
      r.open = false;
      return r;
    case TreeRefKind::None:
    case TreeRefKind::Root:
      r.items.push_back(Item(MenuId::TM_Add_Area, "Добавить область", 15));
      break;
    case TreeRefKind::Area:
      r.items.push_back(Item(MenuId::TM_Add_Area, "Добавить область", 15));
      r.items.push_back(Item(MenuId::TM_Add_GROUP, "Добавить группу", 14));
      r.items.push_back(Item(MenuId::TM_MenuRename, "Переименовать область", 17));
      r.items.push_back(Item(MenuId::TM_MenuDel, "Удалить область", 12));
      r.items.push_back(in.survey ? Item(MenuId::TM_StopAsk, "Возобновить опрос области", 25)
                                  : Item(MenuId::TM_StopAsk, "Остановить опрос области", 26));
      break;
    case TreeRefKind::Group:
      r.items.push_back(Item(MenuId::TM_Add_GROUP, "Добавить группу", 14));
      r.items.push_back(Item(MenuId::TM_Add_NODE, "Добавить узел", 16));
      r.items.push_back(Item(MenuId::TM_MenuRename, "Переименовать группу", 17));
      r.items.push_back(Item(MenuId::TM_MenuDel, "Удалить группу", 12));
      r.items.push_back(in.survey ? Item(MenuId::TM_StopAsk, "Возобновить опрос группы", 25)
                                  : Item(MenuId::TM_StopAsk, "Остановить опрос группы", 26));
      break;
    case TreeRefKind::Node:
      r.items.push_back(Item(MenuId::TM_Add_GROUP, "Добавить группу", 14));
      r.items.push_back(Item(MenuId::TM_Add_NODE, "Добавить узел", 16));
      r.items.push_back(Item(MenuId::TM_CloneDev, "Клонировать устройство", 43));
      r.items.push_back(Item(MenuId::TM_MenuRename, "Сменить настройки узла", 17));
      r.items.push_back(Item(MenuId::TM_Ping, "Ping", 55));
      r.items.push_back(Item(MenuId::TM_MenuDel, "Удалить узел", 12));
      r.items.push_back(SettingsItem(MenuId::TM_SettingsNode, in.kind));
      AlarmLockItem(in, MenuId::TM_AlarmLock, r);
      if (in.admin && in.poll) r.items.push_back(AnchorItem(MenuId::TM_AnchorAdd, in.anchor));
      r.items.push_back(in.poll ? Item(MenuId::TM_StopAsk, "Остановить опрос устройства", 26)
                                : Item(MenuId::TM_StopAsk, "Возобновить опрос устройства", 25));
      break;
  }
  Finish(r, in.admin);
  return r;
}

TMenuResult BuildPlateMenu(const TMenuInput& in) {
  TMenuResult r;
  if (in.sel == TreeRefKind::Group) {
    r.items.push_back(in.survey ? Item(MenuId::CM_StopAskGr, "Возобновить опрос группы", 25)
                                : Item(MenuId::CM_StopAskGr, "Остановить опрос группы", 26));
    r.items.push_back(Item(MenuId::CM_Rename_node, "Переименовать группу", 17));
    r.items.push_back(Item(MenuId::CM_Delete_node, "Удалить группу", 12));
    r.items.push_back(LinksSubmenu(false));
    Finish(r, in.admin);
    return r;
  }
  if (in.sel != TreeRefKind::Node) {
    r.open = false;
    return r;
  }
  AlarmLockItem(in, MenuId::CM_AlarmHide, r);
  if (in.kind != NK_OTHER) {
    r.items.push_back(AnchorItem(MenuId::CM_Anchor, in.anchor));
    r.items.push_back(Item(MenuId::CM_AddLabel, "Добавить метку", 36));
  }
  r.items.push_back(in.poll ? Item(MenuId::CM_StopAskGr, "Остановить опрос устройства", 26)
                            : Item(MenuId::CM_StopAskGr, "Возобновить опрос устройства", 25));
  r.items.push_back(Item(MenuId::CM_CloneDev, "Клонировать устройство", 43));
  r.items.push_back(SettingsItem(MenuId::CM_Settings, in.kind));
  if (in.kind != NK_OTHER && in.slot_items > 0) r.items.push_back(Item(MenuId::CM_ShowParamNode, "Параметры узла", 2));
  r.items.push_back(Item(MenuId::CM_PingDEV, "Ping", 55));
  r.items.push_back(Item(MenuId::CM_Rename_node, "Сменить настройки узла", 17));
  r.items.push_back(Item(MenuId::CM_Delete_node, "Удалить узел", 12));
  r.items.push_back(LinksSubmenu(true));
  if (IsUdpKind(in.kind)) {
    TMenuEntry m = Item(MenuId::CM_MaskSlot, "Маски аварий", 27);
    for (std::size_t i = 0; i < in.alr_menu.size(); ++i) {
      const TAlrMenuItem& a = in.alr_menu[i];
      if (!a.Visible) continue;
      if (a.Caption == "-" && a.ImageIndex < 0)
        m.sub.push_back(TMenuEntry{MenuId::LinkSep, "", -1, 0, {}});
      else
        m.sub.push_back(TMenuEntry{MenuId::MaskAlarm, a.Caption, a.ImageIndex, int(i), {}});
    }
    r.items.push_back(std::move(m));
  }
  Finish(r, in.admin);
  return r;
}

TMainMenuState ShowAdminState(bool admin, int cur_group) {
  TMainMenuState s;
  s.monparam = admin;
  s.create_new = s.save_map = s.save_default = s.open_map = admin;
  s.open_map_add = true;
  s.map_edit = admin;
  s.image_menu = admin;
  s.connections = admin;
  s.bg_btn = admin && cur_group >= 0;
  return s;
}

const int STATUS_WIDTHS[6] = {100, 100, 350, 250, 20, 50};

int StatusPanelAt(int x) {
  int right = 0;
  for (int i = 0; i < 6; ++i) {
    right += STATUS_WIDTHS[i];
    if (right > x) return i;
  }
  return -1;
}

std::string StatusPanelHint(int panel, bool no_lan) {
  switch (panel) {
    case 0: return "Время";
    case 1: return "Активные потоки";
    case 2: return "Координаты выделенного объекта";
    case 3: return "Статус объекта";
    case 4: return no_lan ? "Нет соединения" : "Есть соединение";
    case 5: return "Активный пользователь";
    default: return "";
  }
}
