#include "map_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "ini/ini_file.h"
#include "map_model.h"
#include "mlog.h"
#include "notify.h"
#include "text/cp1251.h"

const std::string VERSION_TEXT = "2.0";
std::string MAP_PATH;

std::string MainCaption() {
  std::string c = "3U-OVERWARDEN " + VERSION_TEXT;
  if (!MAP_PATH.empty()) c += " - " + MAP_PATH;
  if (MAP_MODIFIED) c += "*";
  return c;
}

namespace {

// "Name[12]": built in one string (a map's load asks for some 40000 keys).
std::string Key(const char* name, int n) {
  char num[16];
  const auto end = std::to_chars(num, num + sizeof num, n).ptr;
  std::string k;
  k.reserve(std::strlen(name) + std::size_t(end - num) + 2);
  k += name;
  k += '[';
  k.append(num, end);
  k += ']';
  return k;
}

class Writer {
 public:
  void section(const char* name) {
    s_ += "[";
    s_ += name;
    s_ += "]\r\n";
  }
  void str(const std::string& key, const std::string& v) {
    s_ += key;
    s_ += "=";
    s_ += plat::ini_value_text(v);
    s_ += "\r\n";
  }
  void num(const std::string& key, long long v) { str(key, std::to_string(v)); }
  void flag(const std::string& key, bool v) { str(key, v ? "1" : "0"); }
  std::string take() { return std::move(s_); }

 private:
  std::string s_;
};

int Scaled(int v) { return int(std::lround(v / MAP_SCALE)); }

std::string PathRelative(const std::string& p) {
  if (p.empty()) return p;
  return fPath_Relative(p);
}
std::string PathFull(const std::string& p) {
  if (p.empty()) return p;
  if (p.front() == '/') return p;
  return PROG_DIR + p;
}

// "Connection[p,q]" -> p, q.
bool ParseConnectionKey(const std::string& key, int& p, int& q) {
  const std::string k = plat::ini_fold(key);
  static const std::string pre = "connection[";
  if (k.compare(0, pre.size(), pre) != 0 || k.back() != ']') return false;
  const std::string body = k.substr(pre.size(), k.size() - pre.size() - 1);
  const auto comma = body.find(',');
  if (comma == std::string::npos) return false;
  const auto a = plat::parse_int_text(body.substr(0, comma));
  const auto b = plat::parse_int_text(body.substr(comma + 1));
  if (!a || !b || *a < 1 || *b < 1 || *a > 1000000 || *b > 1000000) return false;
  p = int(*a);
  q = int(*b);
  return true;
}

// How far to look for positions in a section: its number of keys (as the format
// defines), but no further than the highest position any of its keys names, so that a
// large section is not probed for thousands of positions that cannot exist.
int PositionBound(const plat::IniFile& ini, std::string_view section) {
  const auto keys = ini.keys(section);
  int high = 0;
  for (const std::string& k : keys) {
    const auto open = k.find('[');
    if (open == std::string::npos) continue;
    int v = 0;
    std::size_t i = open + 1;
    for (; i < k.size() && k[i] >= '0' && k[i] <= '9' && v < 100000000; ++i) v = v * 10 + (k[i] - '0');
    if (i > open + 1) high = std::max(high, v);
  }
  return std::min(int(keys.size()), high);
}

}  // namespace

std::string MapFileText() {
  Writer w;
  // Positions in tree order.
  std::unordered_map<int, int> gpos;  // group index -> position
  std::vector<int> gorder;
  for (const auto& a : AREAS)
    for (int g : a.Groups) {
      gorder.push_back(g);
      gpos[g] = int(gorder.size());
    }
  std::vector<int> dpos(DEV_MAX + 1, 0);
  std::vector<int> dorder;
  for (int g : gorder)
    for (int n : GROUPS[std::size_t(g)].Nodes)
      if (DEVS[n].Used) {
        dorder.push_back(n);
        dpos[std::size_t(n)] = int(dorder.size());
      }

  w.section("AreaNodes");
  for (std::size_t a = 0; a < AREAS.size(); ++a) {
    w.str(Key("Name", int(a + 1)), AREAS[a].Name);
    w.flag(Key("Survey", int(a + 1)), AREAS[a].Survey);
  }

  w.section("GroupNodes");
  const auto sel = gpos.find(CUR_GROUP);
  w.num("Selected", sel == gpos.end() ? -1 : sel->second - 1);
  for (std::size_t i = 0; i < gorder.size(); ++i) {
    const TStructGr& g = GROUPS[std::size_t(gorder[i])];
    const int n = int(i + 1);
    w.str(Key("Name", n), g.Name);
    w.num(Key("Top", n), g.Plate.Top);
    w.num(Key("Left", n), g.Plate.Left);
    w.str(Key("Parent", n), AREAS[std::size_t(g.Area)].Name);
    w.str(Key("BG", n), g.BG);
    w.flag(Key("Survey", n), g.Survey);
  }

  w.section("DevNodes");
  for (std::size_t i = 0; i < dorder.size(); ++i) {
    const int node = dorder[i];
    const T3UDev& d = DEVS[node];
    const TNodeCtls& c = NODE_CTLS[node];
    const int n = int(i + 1);
    w.str(Key("IP", n), MakeIP(d));
    if (d.Thr.Port != 1001) w.num(Key("PORT", n), d.Thr.Port);
    w.str(Key("Name", n), d.Name);
    if (d.NotShowName) w.flag(Key("NotShowName", n), true);
    w.str(Key("Login", n), d.Login);
    w.str(Key("Pass", n), d.Pass);
    w.num(Key("Type", n), d.DevType);
    w.flag(Key("Anchor", n), d.Anchor);
    if (d.DevType == NK_OTHER) {
      w.str(Key("ConsolePath", n), d.Console.Path);
      w.str(Key("ConsoleParams", n), d.Console.Params);
    }
    w.num(Key("Top", n), Scaled(c.Plate.Top));
    w.num(Key("Left", n), Scaled(c.Plate.Left));
    w.num(Key("StatLabelTop", n), Scaled(c.StatLabel.Top));
    w.num(Key("StatLabelLeft", n), Scaled(c.StatLabel.Left));
    w.str(Key("Parent", n), GROUPS[std::size_t(DEV_GROUP[std::size_t(node)])].Name);
    w.flag(Key("Survey", n), !d.Poll);
    w.str(Key("ICOPATH", n), PathRelative(d.Img.IcoPath));
    w.flag(Key("ICOTRANS", n), d.Img.IcoTrans);
    w.str(Key("MaskALR", n), d.MaskALR);
  }

  w.section("Labels");
  for (std::size_t i = 0; i < PARAM_LABELS.size(); ++i) {
    const TParamLabel& l = PARAM_LABELS[i];
    const int n = int(i + 1);
    const int pos = l.DevID >= 1 && l.DevID <= DEV_MAX ? dpos[std::size_t(l.DevID)] : 0;
    w.num(Key("DevID", n), pos);
    w.num(Key("SlotID", n), l.SlotID);
    w.num(Key("ParamID", n), l.ParamID);
    w.num(Key("Top", n), Scaled(l.Lbl.Top));
    w.num(Key("Left", n), Scaled(l.Lbl.Left));
    w.str(Key("BorderValue", n), l.BorderValue);
  }

  w.section("TPDat");
  for (std::size_t i = 0; i < TP_DATS.size(); ++i) {
    const TTPDat& t = TP_DATS[i];
    const int n = int(i + 1);
    const int pos = t.DevID >= 1 && t.DevID <= DEV_MAX ? dpos[std::size_t(t.DevID)] : 0;
    w.num(Key("DevID", n), pos);
    for (int k = 1; k <= 8; ++k)
      w.str("DatName[" + std::to_string(n) + "][" + std::to_string(k) + "]", t.DatName[std::size_t(k - 1)]);
  }

  // Links, by ascending positions.
  w.section("GroupConnect");
  std::vector<std::pair<int, int>> gl;
  for (int a = 0; a < GR_LINKS.size(); ++a)
    for (int b = a; b < GR_LINKS.size(); ++b) {
      if (!GR_LINKS.get(a, b)) continue;
      const auto pa = gpos.find(a), pb = gpos.find(b);
      if (pa == gpos.end() || pb == gpos.end()) continue;
      gl.emplace_back(std::min(pa->second, pb->second), std::max(pa->second, pb->second));
    }
  std::sort(gl.begin(), gl.end());
  for (auto [p, q] : gl) w.num("Connection[" + std::to_string(p) + "," + std::to_string(q) + "]", 1);

  w.section("DevConnect");
  std::vector<int> used = dorder;
  std::sort(used.begin(), used.end());
  std::vector<std::tuple<int, int, int>> dl;
  for (std::size_t i = 0; i < used.size(); ++i)
    for (std::size_t j = i; j < used.size(); ++j) {
      const int a = used[i], b = used[j];
      const uint8_t v = DEV_LINKS.get(a, b);
      if (v == 0) continue;
      const int p = dpos[std::size_t(a)], q = dpos[std::size_t(b)];
      if (p <= q) dl.emplace_back(p, q, v);
      else dl.emplace_back(q, p, LinkOtherEnd(v));
    }
  std::sort(dl.begin(), dl.end());
  for (auto [p, q, v] : dl) w.num("Connection[" + std::to_string(p) + "," + std::to_string(q) + "]", v);
  return w.take();
}

bool SavingMap(const std::filesystem::path& path, std::string* err) {
  const std::string bytes = plat::utf8_to_cp1251(MapFileText());
  std::string e;
  if (!plat::write_file_atomic(path, bytes, 0600, &e)) {
    mLog("Карта не сохранена: " + path.string() + ": " + e, true);
    if (err) *err = e;
    return false;
  }
  MAP_MODIFIED = false;
  MAP_PATH = path.string();
  return true;
}

namespace {

struct BatchGuard {
  BatchGuard() { MapBatch(true); }
  ~BatchGuard() { MapBatch(false); }
};

}  // namespace

TMapLoadResult LoadMapBytes(std::string_view bytes, bool merge, const std::string& path_text) {
  TMapLoadResult r;
  plat::IniFile ini;
  ini.parse(bytes);
  const TTreeRef before = CurrentTreeRef();
  if (!merge) {
    AREA_COUNTER = 0;
    GROUP_COUNTER = 0;
    MAP_SCALE = 1.0;
  }
  IMapView& view = MapView();
  int last_group = -1;
  std::unordered_map<int, int> grp_at;  // position -> group index
  std::unordered_map<int, int> dev_at;  // position -> node number
  {
    BatchGuard batch;

    // Areas: up to the first missing or empty name.
    const int ac = int(ini.key_count("AreaNodes"));
    for (int n = 1; n <= ac; ++n) {
      const std::string name = ini.read_string("AreaNodes", Key("Name", n));
      if (name.empty()) break;
      if (merge && Find_Area_ByName(name) >= 0) continue;
      const int a = AddArea(name);
      AREAS[std::size_t(a)].Survey = ini.read_bool("AreaNodes", Key("Survey", n), false);
      ++r.areas;
    }

    // Groups.
    view.WaitMsg("Чтение групп (область)");
    const int gc = PositionBound(ini, "GroupNodes");
    for (int n = 1; n <= gc; ++n) {
      if (!ini.has_key("GroupNodes", Key("Parent", n))) continue;
      const std::string parent = ini.read_string("GroupNodes", Key("Parent", n));
      const int a = Find_Area_ByName(parent);
      if (a < 0) {
        mLog("Карта: группа " + std::to_string(n) + " пропущена: нет области \"" + parent + "\"");
        ++r.skipped;
        continue;
      }
      CUR_AREA = a;
      const int g = int(GROUPS.size()) - 1;
      const std::string name = ini.read_string("GroupNodes", Key("Name", n), "ГруппаIP " + std::to_string(n));
      const int top = ini.read_int("GroupNodes", Key("Top", n), (g % 8) * (T_PlateGroup.Height + 4) + 16);
      const int left = ini.read_int("GroupNodes", Key("Left", n), (g / 8) * (T_PlateGroup.Width + 4) + 8);
      const std::string bg = ini.read_string("GroupNodes", Key("BG", n));
      const int k = Group_Add(name, top, left, bg);
      GROUPS[std::size_t(k)].Survey = ini.read_bool("GroupNodes", Key("Survey", n), false);
      grp_at[n] = k;
      last_group = k;
      ++r.groups;
      view.WaitMsg(name + "(" + parent + ")");
    }

    view.WaitMsg("Чтение связей...");
    for (const auto& [key, value] : ini.values("GroupConnect")) {
      int p = 0, q = 0;
      if (!ParseConnectionKey(key, p, q)) continue;
      const auto v = plat::parse_int_text(value);
      if (!v || *v == 0) continue;
      const auto gp = grp_at.find(p), gq = grp_at.find(q);
      if (gp == grp_at.end() || gq == grp_at.end()) continue;
      GR_LINKS.set(gp->second, gq->second, true);
    }

    // Nodes.
    view.WaitMsg("________________");
    view.WaitMsg("Чтение устройств");
    view.WaitMsg("________________");
    std::unordered_map<std::string, int> group_by_name;
    for (int i = int(GROUPS.size()) - 1; i >= 0; --i) group_by_name[GROUPS[std::size_t(i)].Name] = i;
    const int dc = PositionBound(ini, "DevNodes");
    // One cleared record serves every node (clearing one is a large part of a node's
    // load): every field the add takes from it is set below for each node.
    T3UDev rec;
    DEV_CLEAR_FULL(rec);
    for (int n = 1; n <= dc; ++n) {
      if (!ini.has_key("DevNodes", Key("Parent", n)) && !ini.has_key("DevNodes", Key("IP", n))) continue;
      const std::string ip = ini.read_string("DevNodes", Key("IP", n));
      if (merge && ip.empty()) continue;
      const std::string parent = ini.read_string("DevNodes", Key("Parent", n));
      const auto gi = group_by_name.find(parent);
      if (gi == group_by_name.end()) {
        mLog("Карта: узел " + std::to_string(n) + " пропущен: нет группы \"" + parent + "\"");
        ++r.skipped;
        continue;
      }
      const int m = Thread_FindNew();
      if (m == 0) {
        mLog("Нет свободных потоков", true);
        break;
      }
      int kind = ini.read_int("DevNodes", Key("Type", n), NK_OTHER);
      if (kind < 0 || kind > 6) {
        mLog("Карта: узел " + std::to_string(n) + ": неизвестный тип " + std::to_string(kind) + ", взят тип 2");
        kind = NK_OTHER;
      }
      TThreadData thr;
      try {
        thr = Parse(ip, kind);
      } catch (const EAddressError& e) {
        mLog("Карта: узел " + std::to_string(n) + " пропущен: адрес \"" + ip + "\": " + e.what());
        ++r.skipped;
        continue;
      }
      int port = ini.read_int("DevNodes", Key("PORT", n), 1001);
      if (port < 1 || port > 65535) {
        mLog("Карта: узел " + std::to_string(n) + ": порт " + std::to_string(port) + " вне 1..65535, взят 1001");
        port = 1001;
      }
      rec.Thr.IP = thr.IP;
      rec.Thr.Trakt = thr.Trakt;
      rec.Thr.Pair = thr.Pair;
      rec.Thr.Slot = thr.Slot;
      rec.Thr.Port = uint16_t(port);
      rec.DevType = TNodeKind(kind);
      rec.Name = ini.read_string("DevNodes", Key("Name", n), "Узел" + std::to_string(n));
      rec.NotShowName = ini.read_bool("DevNodes", Key("NotShowName", n), false);
      rec.Login = ini.read_string("DevNodes", Key("Login", n), "admin");
      rec.Pass = ini.read_string("DevNodes", Key("Pass", n));
      rec.Anchor = ini.read_bool("DevNodes", Key("Anchor", n), false);
      rec.Console.Path = ini.read_string("DevNodes", Key("ConsolePath", n));
      rec.Console.Params = ini.read_string("DevNodes", Key("ConsoleParams", n));
      rec.Top = ini.read_int("DevNodes", Key("Top", n), ((m - 1) % 8) * (T_PlateThread.Height + 4) + 16);
      rec.Left = ini.read_int("DevNodes", Key("Left", n), ((m - 1) / 8) * (T_PlateThread.Width + 4) + 16);
      rec.StatLabelTop = ini.read_int("DevNodes", Key("StatLabelTop", n), rec.Top);
      rec.StatLabelLeft =
          ini.read_int("DevNodes", Key("StatLabelLeft", n), rec.Left + 1 + int(std::lround(30 * MAP_SCALE)));
      rec.Img.IcoPath = PathFull(ini.read_string("DevNodes", Key("ICOPATH", n)));
      rec.Img.IcoTrans = ini.read_bool("DevNodes", Key("ICOTRANS", n), true);
      const bool survey = ini.read_bool("DevNodes", Key("Survey", n), false);
      CUR_GROUP = gi->second;
      const int d = Thread_Add(rec, false);
      if (d < 0) break;
      DEVS[d].PollSaved = !survey;
      DEVS[d].MaskALR = ini.read_string("DevNodes", Key("MaskALR", n));
      dev_at[n] = d;
      ++r.nodes;
      view.WaitMsg("[" + std::to_string(n) + "]" + ip + " " + rec.Name + "  off:" + (survey ? "True" : "False"));
    }

    view.WaitMsg("Чтение связей устройств");
    for (const auto& [key, value] : ini.values("DevConnect")) {
      int p = 0, q = 0;
      if (!ParseConnectionKey(key, p, q) || p > q) continue;
      const auto v = plat::parse_int_text(value);
      if (!v || *v == 0) continue;
      if (!IsLinkCellValue(int(*v))) {
        mLog("Карта: связь " + key + " пропущена: значение " + value);
        ++r.skipped;
        continue;
      }
      const auto dp = dev_at.find(p), dq = dev_at.find(q);
      if (dp == dev_at.end() || dq == dev_at.end()) continue;
      const uint8_t cell = uint8_t(*v);
      DEV_LINKS.set(dp->second, dq->second, cell);
      if (dp->second != dq->second) DEV_LINKS.set(dq->second, dp->second, LinkOtherEnd(cell));
    }

    view.WaitMsg("Чтение меток");
    const int lc = PositionBound(ini, "Labels");
    for (int n = 1; n <= lc; ++n) {
      if (!ini.has_key("Labels", Key("DevID", n))) continue;
      const int pos = ini.read_int("Labels", Key("DevID", n), 0);
      const int slot = ini.read_int("Labels", Key("SlotID", n), 0);
      const int param = ini.read_int("Labels", Key("ParamID", n), 0);
      const auto d = dev_at.find(pos);
      if (d == dev_at.end() || slot < 1 || slot > SLOT_MAX || param < 1 || param > PAR_MAX) {
        mLog("Карта: метка " + std::to_string(n) + " пропущена");
        ++r.skipped;
        continue;
      }
      Label_Add(d->second, slot, param, ini.read_string("Labels", Key("BorderValue", n)),
                ini.read_int("Labels", Key("Left", n), 0), ini.read_int("Labels", Key("Top", n), 0));
    }

    if (!merge) {
      view.WaitMsg("Чтение датчиков");
      const int tc = PositionBound(ini, "TPDat");
      for (int n = 1; n <= tc; ++n) {
        if (!ini.has_key("TPDat", Key("DevID", n))) continue;
        const auto d = dev_at.find(ini.read_int("TPDat", Key("DevID", n), 0));
        if (d == dev_at.end()) continue;
        TTPDat t;
        t.DevID = d->second;
        for (int k = 1; k <= 8; ++k)
          t.DatName[std::size_t(k - 1)] =
              ini.read_string("TPDat", "DatName[" + std::to_string(n) + "][" + std::to_string(k) + "]",
                              TP_DEF_NAMES[std::size_t(k - 1)]);
        TP_DATS.push_back(std::move(t));
      }
    }

    view.WaitMsg("Загружено:" + path_text);
    view.WaitMsg("Старт...");
    for (int n = 1; n <= DEV_MAX; ++n)
      if (DEVS[n].Used) PollControl().PollOnOff(n, 3);
  }

  // Selection.
  TTreeRef ref = before;
  if (!merge) {
    const int sel = ini.read_int("GroupNodes", "Selected", 0);
    const auto g = grp_at.find(sel + 1);
    if (g != grp_at.end()) ref = {TreeRefKind::Group, g->second, 0};
    else if (last_group >= 0) ref = {TreeRefKind::Group, last_group, 0};
    else if (!AREAS.empty()) ref = {TreeRefKind::Area, int(AREAS.size()) - 1, 0};
    else ref = {TreeRefKind::Root, 0, 0};
    MAP_MODIFIED = false;
  }
  MAP_PATH = path_text;
  view.StructureChanged();
  const int old_group = CUR_GROUP;
  CUR_GROUP = -2;  // the click sees a changed group and shows its picture
  MainTreeClick(ref);
  (void)old_group;
  switch (ref.kind) {
    case TreeRefKind::Area: view.SelectArea(ref.index); break;
    case TreeRefKind::Group: view.SelectGroup(ref.index); break;
    case TreeRefKind::Node:
    case TreeRefKind::Slot: view.SelectNode(ref.index); break;
    default: break;
  }
  return r;
}

namespace {
TMapLoadResult LoadPath(const std::filesystem::path& path, bool merge) {
  std::string bytes, err;
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (exists && !std::filesystem::is_regular_file(path, ec)) err = "не является файлом";
  if (exists && (!err.empty() || !plat::read_file(path, bytes, &err))) {
    mLog("Карта не прочитана: " + path.string() + ": " + err, true);
    TMapLoadResult r;
    r.ok = false;
    r.err = err;
    return r;
  }
  return LoadMapBytes(bytes, merge, path.string());
}
}  // namespace

TMapLoadResult LoadFile(const std::filesystem::path& path) { return LoadPath(path, false); }
TMapLoadResult LoadFileADD(const std::filesystem::path& path) { return LoadPath(path, true); }
