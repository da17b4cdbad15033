/*
 * Moves a node's settings between the dialog fields and the DEVS record, for a new node or an
 * existing one. EDIT_INDEX chooses the mode: below 1 adds, otherwise it is the edited node. F_Show
 * fills the fields and AddBtnClick checks and stores them; an edit is bracketed by EditEntryBegin,
 * before the fields change, and EditEntryEnd, which reacts to what differs afterwards. Two values
 * travel outside the fields: the icon path in ADD_ICO_PATH and the sensor names in TP_NAMES.
 */
#include "add_form_model.h"

#include <cmath>
#include <filesystem>

#include "ini/ini_file.h"

#include "mlog.h"
#include "notify.h"
#include "text/cp1251.h"

// The dialog stores its choice as a position in this array, so the row order matters. NK_OTHER
// must stay at index 6, because TypeToId and AddBtnClick fall back to that number.
const std::array<TKindRow, 7> KIND_LIST = {{{"KV-3U", NK_3U, "DEV_ON"},
                                            {"KV-1U", NK_1U, "1U_ON"},
                                            {"KV-2U", NK_2U, "2U_ON"},
                                            {"UPS", NK_UPS, "UPS_ON"},
                                            {"TP", NK_TP, "TP_ON"},
                                            {"R (DK-01, DK-02)", NK_REG, "REG_DEF"},
                                            {"Другое", NK_OTHER, "ANON_ON"}}};

std::string ADD_DEFAULT_IP = "192.168.0.1";

int GetType(std::string_view text) {
  for (const auto& r : KIND_LIST)
    if (text == r.text) return r.kind;
  return NK_OTHER;
}

int TypeToId(int kind) {
  for (std::size_t i = 0; i < KIND_LIST.size(); ++i)
    if (KIND_LIST[i].kind == kind) return int(i);
  return 6;
}

const char* KindPicture(int kind) {
  for (const auto& r : KIND_LIST)
    if (r.kind == kind) return r.picture;
  return "ANON_ON";
}

// Each case only switches on what differs from the defaults of TFieldLayout. AddBtnClick decides
// by kind on its own which values it keeps, so a field added here needs a change there too.
TFieldLayout ShowType(int kind) {
  TFieldLayout l;
  switch (kind) {
    case NK_3U:
      l.login = true;
      break;
    case NK_OTHER:
      l.app = true;
      break;
    case NK_REG:
      l.ip_width = 113;
      l.login = true;
      l.trakt = true;
      l.trakt_min = 1;
      l.trakt_max = 16;
      l.pair = true;
      l.pair_width = 43;
      l.slot = true;
      break;
    case NK_TP:
      l.ip_width = 113;
      l.trakt = l.pair = l.datname = true;
      break;
    case NK_2U:
    case NK_1U:
    case NK_UPS:
      l.ip_width = 113;
      l.trakt = l.pair = true;
      break;
    default:
      l.login = true;  // treated like NK_3U
      break;
  }
  return l;
}

void F_Show(TAddFormFields& f) {
  f.pic_panel = false;
  f.type_index = 0;
  f.name = "Узел " + std::to_string(ADD_DEV_NUM);
  if (EDIT_INDEX < 1) {
    f.add_btn = "Добавить";
    f.caption = "Добавить узел";
    // A preset address serves one addition: it is cleared once taken, and the field is locked so
    // that the user cannot change it. The next addition finds it empty and unlocks the field.
    if (!ADD_PRESET_IP.empty()) {
      f.ip = ADD_PRESET_IP;
      ADD_PRESET_IP.clear();
      f.ip_enabled = false;
    } else {
      f.ip_enabled = true;
      // Only an empty field gets the default, so an address left in f by the previous addition
      // stays.
      if (f.ip.empty()) f.ip = ADD_DEFAULT_IP;
    }
    ADD_ICO_PATH.clear();
    f.not_show_name = false;
  } else {
    const T3UDev& d = DEVS[EDIT_INDEX];
    f.add_btn = "Сохранить";
    f.caption = "Сменить настройки узла";
    f.ip = AddressFieldText(d);
    f.name = d.Name;
    f.not_show_name = d.NotShowName;
    f.login = d.Login;
    f.pass = d.Pass;
    f.type_index = TypeToId(d.DevType);
    f.app_params = d.Console.Params;
    f.app_path = d.Console.Path;
    f.slot = d.Thr.Slot;
    f.trakt = d.Thr.Trakt;
    f.pair = d.Thr.Pair;
    f.transparent = d.Img.IcoTrans;
    f.ip_enabled = true;
    ADD_ICO_PATH = d.Img.IcoPath;
  }
  f.dat_name = false;
  // The box is ticked only for an edited NK_TP node that has its own entry in TP_DATS; an addition
  // starts with it off.
  if (EDIT_INDEX >= 1 && DEVS[EDIT_INDEX].DevType == NK_TP && TPDatFind(EDIT_INDEX) >= 0) f.dat_name = true;
  std::error_code ec;
  // An icon file that is gone is forgotten here, so storing the dialog then writes an empty path.
  // The error_code overload keeps a file system error from throwing; such an error counts as
  // missing.
  if (!ADD_ICO_PATH.empty() && !std::filesystem::exists(ADD_ICO_PATH, ec)) ADD_ICO_PATH.clear();
}

TAddressField ParseAddressField(std::string_view text) {
  TAddressField r;
  std::string_view ip = text;
  const auto colon = text.find(':');
  if (colon != std::string_view::npos) {
    ip = text.substr(0, colon);
    const auto port = plat::parse_int_text(text.substr(colon + 1));
    if (port) {
      if (*port < 1 || *port > 65535) {
        r.error = "Неверный порт узла: " + std::string(text.substr(colon + 1)) + " (допустимо 1..65535)";
        return r;
      }
      r.port = int(*port);
    }
  }
  if (!IsIPv4Text(ip)) {
    r.error = "Неверный IP-адрес узла: \"" + std::string(ip) + "\"";
    return r;
  }
  r.ip = std::string(ip);
  r.ok = true;
  return r;
}

std::string AddressFieldText(const T3UDev& d) {
  std::string s = d.Thr.IP;
  // Port 1001 is left out because ParseAddressField puts it back when there is no colon, so the
  // text survives a round trip.
  if (d.Thr.Port != 1001) s += ":" + std::to_string(d.Thr.Port);
  return s;
}

namespace {
// Lets through "A" and "B", and any other text only if the node already holds it. An addition
// passes node 0, so there "AB" becomes empty.
std::string StoredPair(const std::string& text, int node) {
  if (text == "A" || text == "B") return text;
  if (node >= 1 && text == DEVS[node].Thr.Pair.str() && !text.empty()) return text;  // e.g. "AB" kept
  return "";
}
}  // namespace

// The address, slot, rights and node checks all return before DEVS is touched, so a refused dialog
// leaves the map unchanged. Both branches then meet in the common tail, which needs n to be a
// valid node.
TStoreResult AddBtnClick(const TAddFormFields& f) {
  TStoreResult res;
  const TAddressField addr = ParseAddressField(f.ip);
  if (!addr.ok) {
    res.error = addr.error;
    return res;
  }
  // An index outside 0..6 is taken as the last row, so at() cannot throw.
  const int kind = GetType(KIND_LIST.at(std::size_t(f.type_index < 0 || f.type_index > 6 ? 6 : f.type_index)).text);
  // Fields the kind does not use may still hold values typed for another kind. These flags replace
  // them with empty or neutral values, so that they do not reach the record.
  const bool http = kind == NK_3U || kind == NK_REG;
  const bool line = kind != NK_3U && kind != NK_OTHER;
  const std::string login = http ? f.login : "";
  const std::string pass = http ? f.pass : "";
  const std::string app_path = kind == NK_OTHER ? f.app_path : "";
  const std::string app_params = kind == NK_OTHER ? f.app_params : "";
  const int trakt = line ? f.trakt : 0;
  const std::string pair = line ? StoredPair(f.pair, EDIT_INDEX >= 1 ? EDIT_INDEX : 0) : "";
  const int slot = kind == NK_REG ? f.slot : 1;
  const bool own_names = kind == NK_TP && f.dat_name;
  // Only NK_REG takes the slot from the dialog; the other kinds use 1. The range must be tested
  // before the value is narrowed to uint8_t below.
  if (kind == NK_REG && (slot < 1 || slot > SLOT_MAX)) {
    res.error = "Неверный номер слота: " + std::to_string(slot);
    return res;
  }

  int n = 0;
  if (EDIT_INDEX < 1) {
    if (!IS_ADMIN) {
      CheckAdmin();
      res.error = NO_RIGHTS_TEXT;
      return res;
    }
    T3UDev rec;
    DEV_CLEAR_FULL(rec);
    rec.Thr.IP = addr.ip;
    rec.Thr.Port = uint16_t(addr.port);
    rec.NotShowName = f.not_show_name;
    rec.Img.IcoTrans = true;
    rec.Img.IcoPath.clear();
    rec.Anchor = false;
    rec.Console = {app_path, app_params};
    rec.DevType = TNodeKind(kind);
    rec.Pass = pass;
    rec.Login = login;
    // The name label starts 30 map units, scaled and rounded, plus one pixel right of the plate:
    // with left 100 and scale 0.5 it lands at 116.
    rec.StatLabelLeft = ADD_DEV_LEFT + int(std::lround(30 * MAP_SCALE)) + 1;
    rec.StatLabelTop = ADD_DEV_TOP;
    rec.Left = ADD_DEV_LEFT;
    rec.Top = ADD_DEV_TOP;
    rec.Name = f.name;
    rec.Thr.Slot = uint8_t(slot);
    rec.Thr.Pair = pair;
    rec.Thr.Trakt = trakt;
    n = Thread_Add(rec, own_names);
    // A negative result means no node was made; returning here keeps MAP_MODIFIED unset.
    if (n < 0) {
      res.error = "Нет свободных потоков";
      return res;
    }
    MAP_MODIFIED = true;
    PollControl().PollOnOff(n, 1);
    Journal().WriteLogAct(n, "Устройство добавлено");
  } else {
    n = EDIT_INDEX;
    // The node may have been deleted since EDIT_INDEX was set. The bound is tested first so that
    // DEVS is not read beyond DEV_MAX.
    if (n > DEV_MAX || !DEVS[n].Used) {
      res.error = "Узел удален";
      return res;
    }
    if (!IS_ADMIN) {
      CheckAdmin();
      res.error = NO_RIGHTS_TEXT;
      return res;
    }
    MAP_MODIFIED = true;
    T3UDev& d = DEVS[n];
    d.Name = f.name;
    d.Login = login;
    d.Pass = pass;
    d.Console = {app_path, app_params};
    // Must run while d.DevType still holds the old kind. Parameter labels of the node are dropped
    // on a kind change; the loops run from the end so that a deletion does not shift entries still
    // to be visited.
    if (kind != d.DevType) {
      for (int i = int(PARAM_LABELS.size()) - 1; i >= 0; --i)
        if (PARAM_LABELS[std::size_t(i)].DevID == n) LabelDelete(i);
      if (kind != NK_TP)
        for (int i = int(TP_DATS.size()) - 1; i >= 0; --i)
          if (TP_DATS[std::size_t(i)].DevID == n) TPDatDelete(i);
    }
    if (kind == NK_TP) {
      // With own names the node's entry is found or created and takes TP_NAMES; without them its
      // entries are removed.
      if (own_names) {
        int i = TPDatFind(n);
        if (i < 0) {
          TP_DATS.push_back(TTPDat{n, {}});
          i = int(TP_DATS.size()) - 1;
        }
        TP_DATS[std::size_t(i)].DatName = TP_NAMES;
      } else {
        for (int i = int(TP_DATS.size()) - 1; i >= 0; --i)
          if (TP_DATS[std::size_t(i)].DevID == n) TPDatDelete(i);
      }
    }
    d.DevType = TNodeKind(kind);
    d.Thr.Trakt = trakt;
    d.Thr.Pair = pair;
    d.Thr.Slot = uint8_t(slot);
    d.Thr.IP = addr.ip;
    d.Thr.Port = uint16_t(addr.port);
    // MakeIP reads the record, so the hint is built after the new address is in place.
    NODE_CTLS[n].Plate.Hint = MakeIP(d);
    // Any saved edit, even of the name alone, discards the slot data and puts the session back to
    // the login stage, so nothing read under the old settings remains.
    DEV_CLEAR_SLOTS(d);
    for (auto& s : d.Slots) s.Node = nullptr;
    d.AlrState = ALRS_UNKNOWN;
    d.State = DS_INIT;
    d.Thr.Tick = 0;
    d.Thr.AnsCount = 0;
    d.Thr.LoggedIn = false;
    d.AuthReport = true;
    d.DelReq = d.DelStarted = false;
    d.CMDN = STG_LOGIN;
    d.MibSlot = 0;
    d.RegDataOK = false;
    d.NoAns = 0;
    d.LinkOK = true;
    Journal().WriteLogAct(n, "Устройство изменено");
  }
  T3UDev& d = DEVS[n];
  // Replaces the icon values the add branch put in its record as placeholders, and serves the edit
  // branch as well.
  d.Img.IcoPath = ADD_ICO_PATH;
  d.Img.IcoTrans = f.transparent;
  d.NotShowName = f.not_show_name;
  NodeNameLabelRefresh(n);
  MapView().StructureChanged();
  Devs_Click();
  res.ok = true;
  res.node = n;
  return res;
}

// Lengths count characters, not bytes: a path of 34 characters skips 4 and shows "..." plus the
// last 30. Stepping with utf8_next keeps the cut from splitting a Cyrillic letter.
std::string LabFnameText(const std::string& path) {
  if (path.empty()) return "Файл: стандартный";
  if (plat::utf8_length(path) > 30) {
    // The last 30 characters.
    std::size_t pos = 0;
    const std::size_t skip = plat::utf8_length(path) - 30;
    for (std::size_t i = 0; i < skip; ++i) plat::utf8_next(path, pos);
    return "..." + path.substr(pos);
  }
  return path;
}

TEditEntry EditEntryBegin(int node) {
  TEditEntry e;
  e.node = node;
  EDIT_INDEX = node;
  const T3UDev& d = DEVS[node];
  e.kind = d.DevType;
  e.login_pass = d.Login + d.Pass;
  return e;
}

// After a cancelled dialog both comparisons find no change, so nothing happens. The thread is
// replaced here because AddBtnClick changes DevType without touching the poll thread. A node
// deleted meanwhile is skipped.
void EditEntryEnd(const TEditEntry& e) {
  if (e.node < 1 || e.node > DEV_MAX || !DEVS[e.node].Used) return;
  T3UDev& d = DEVS[e.node];
  if (d.Login + d.Pass != e.login_pass) d.Thr.LoggedIn = false;
  if (d.DevType != e.kind) PollControl().ReplaceThread(e.node, d.DevType);
}

// Stored names overlay the defaults one by one, so an empty stored name shows its default. An
// addition, or a node without an entry, shows the defaults alone.
std::array<std::string, 8> DatFormShow() {
  std::array<std::string, 8> names = TP_DEF_NAMES;
  const int i = EDIT_INDEX >= 1 ? TPDatFind(EDIT_INDEX) : -1;
  if (i >= 0)
    for (int k = 0; k < 8; ++k)
      if (!TP_DATS[std::size_t(i)].DatName[std::size_t(k)].empty())
        names[std::size_t(k)] = TP_DATS[std::size_t(i)].DatName[std::size_t(k)];
  return names;
}

// OK only parks the names in TP_NAMES; for an edited node they reach TP_DATS when AddBtnClick runs
// with the box ticked.
void DatFormOk(const std::array<std::string, 8>& names) { TP_NAMES = names; }
void DatFormCancel() {
  if (EDIT_INDEX == 0) TP_NAMES = TP_DEF_NAMES;
}
