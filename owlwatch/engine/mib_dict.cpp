/*
 * Builds the parameter table of each board kind, lays it over a chassis' slots and takes the OIDs
 * of answers apart. MIBs_INIT resets the shared MIB_PARS and runs the fill functions, which append
 * through Writer and AWRITE_PAR_NAME, so the order of the calls fixes each entry's index.
 * MIB_ADD_TO_SLOT gives slot parameter i the texts of entry i, so it finds empty tables until
 * MIBs_INIT has run. For an answer, OID_FIND_SLOT yields the slot, OID_MAKE_SHORT the suffix, and
 * OID_FIND_PARAM_INDEX the parameter whose OID equals that suffix.
 */
#include "mib_dict.h"

#include <algorithm>

#include "ini/ini_file.h"
#include "mlog.h"

OneBased<TSLOT_MIBPar_AR, 24> MIB_PARS;
OneBased<TSLOT_MIBPar_CFG_AR, 24> MIB_CFG_PARS;
// Stays null until the regenerator list sets it, so MIB_VARS_GETD_CLR tests it before calling.
void (*MIB_VARS_GETD_CLR_REGS)(int node, int slot) = nullptr;

namespace {

// Model names of kinds 1..23 exactly as the chassis reports them.
const std::array<const char*, BRD_KINDS> kBoardNames = {
    "NX-01",  "VQ-48",   "VQ-220",  "JL-08",      "FW-12",  "UH-04",  "FW-04", "DK-01",
    "TB-04",  "YM-01",   "HJ-08",   "HK-08",      "WG-04",  "FW-108", "Reg",   "ZC-220",
    "DK-02",  "VQ-220D", "VQ-220-KRT", "VQ-48D",  "VQ-24D", "YM-400", "YM-650",
};

std::string num(int n) { return std::to_string(n); }

// Writes entries of one dictionary in order.
class Writer {
 public:
  // Holds a reference, not a copy: the dictionary must outlive the Writer.
  explicit Writer(TSLOT_MIBPar_AR& dict) : dict_(dict) {}
  Writer& operator()(std::string_view oid, std::string_view name, uint16_t row = 0, std::string_view units = {}) {
    // The dictionary's own Count is passed as the counter, so each call appends directly behind
    // the previous entry, and a second Writer on the same dictionary would continue where the
    // first stopped.
    AWRITE_PAR_NAME(dict_, dict_.Count, oid, name, row, units);
    return *this;
  }

 private:
  TSLOT_MIBPar_AR& dict_;
};

// The twelve entries of one DSL line (or regenerator module) n under an OID prefix.
void dsl_line(Writer& w, const std::string& prefix, const std::string& present_name, int n, uint16_t state_row) {
  const std::string d = "DSL" + num(n);
  w(prefix + ".1.0", present_name);
  w(prefix + ".2.0", d + " блокировка");
  w(prefix + ".3.0", d + " Ведущий/Ведомый");
  // The only entry of the twelve that can carry a display row; a state_row of 0 leaves it without
  // one.
  w(prefix + ".4.0", d + " Состояние DSL", state_row);
  w(prefix + ".5.0", d + " полоса пропускания", 0, "*64Kb/s");
  w(prefix + ".6.0", d + " SQ", 0, "dBm");
  w(prefix + ".7.0", d + " LL", 0, "dBm");
  w(prefix + ".8.0", d + " BBE");
  w(prefix + ".9.0", d + " ES");
  w(prefix + ".10.0", d + " SES");
  w(prefix + ".11.0", d + " AS");
  w(prefix + ".12.0", d + " UAS");
}

// DK-01 (dk02 false) and DK-02 (dk02 true).
void fill_dk(TSLOT_MIBPar_AR& dict, bool dk02) {
  Writer w(dict);
  w(".9.0", "Подверсия");
  // Three entries share .10.0 and differ only by position. A lookup by OID stops at the first of
  // them, so their order matters to whoever spreads one answer over all three.
  w(".10.0", "Ethernet линк", dk02 ? 3 : 2);
  w(".10.0", "DSL Датчик НРПА", dk02 ? 12 : 0);
  w(".10.0", "DSL Датчик НРПВ", dk02 ? 13 : 0);
  w(".7.1.1.0", "Наличие E1");
  w(".7.1.2.0", "Блокировка E1");
  w(".7.1.3.0", "Ведущий/Ведомый E1");
  w(".7.1.4.0", "Состояние E1", dk02 ? 6 : 5);
  w(".7.1.5.0", "E1 BBE");
  w(".7.1.6.0", "E1 ES");
  w(".7.1.7.0", "E1 SES");
  w(".7.1.8.0", "E1 AS");
  w(".7.1.9.0", "E1 UAS");
  w(".8.1.1.0", "Наличие DK");
  w(".8.1.2.0", "DSL Апп.версия");
  w(".8.1.3.0", "DSL Прог.версия");
  w(".8.1.4.0", "DSL Состояние рег-а");
  // The state rows are 10 and 11 for DK-01, 9 and 10 for DK-02. Each pass adds twelve entries, so
  // the lines fill indexes 18..29 and 30..41.
  for (int n = 1; n <= 2; ++n)
    dsl_line(w, ".8.1.7." + num(n), "Present DSL" + num(n), n, uint16_t(dk02 ? n + 8 : n + 9));
  w(".11.0", "DSLA:LOS (нет входного сигнала)");
  w(".12.0", "DSLB:LOS (нет входного сигнала)");
  w(".13.0", "DSLA:RemA (авария удаленной стороны)");
  w(".14.0", "DSLB:RemA (авария удаленной стороны)");
  w(".15.0", "LOS E1");
}

// The OIDs here lack the track part, because one table serves all regenerators; MIB_ADD_TO_SLOT
// puts it in front for each slot.
void fill_reg(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  w(".1.0", "Наличие рег.");
  w(".2.0", "Апп.версия");
  w(".3.0", "Прог.версия");
  w(".4.0", "Состояние рег-а");
  w(".5.0", "Датчик НРПА");
  w(".6.0", "Датчик НРПВ");
  for (int n = 1; n <= 4; ++n) dsl_line(w, ".7." + num(n), "DSL" + num(n) + " наличие модуля", n, 0);
}

void fill_nx01(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  // Five entries per port: port p occupies indexes 5p+1 to 5p+5, so port 2 starts at 11 and the
  // table ends at 50. "ETH" has no leading dot, so no suffix cut from a dotted OID equals it.
  for (int p = 0; p <= 9; ++p) {
    w("ETH", "Цель порта" + num(p));
    w("ETH", "Link порта" + num(p));
    w("ETH", "Пакеты Rx порта" + num(p));
    w("ETH", "Пакеты Tx порта" + num(p));
    w("ETH", "Ошибки порта" + num(p));
  }
}

void fill_wg04(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  // Fifteen entries per module, nine sharing one OID and six with their own: module 2 starts at
  // index 16 and the table ends at 60. Inserting an entry moves all indexes behind it.
  for (int n = 1; n <= 4; ++n) {
    const std::string o6 = ".6." + num(n) + ".1.0";
    const std::string m = "Модуль " + num(n);
    w(o6, "Тип модуля " + num(n));
    w(o6, "Блокировка модуля " + num(n));
    w(o6, m + ": вход  1");
    w(o6, m + ": выход 1");
    w(o6, m + ": вход  2");
    w(o6, m + ": выход 2");
    w(o6, m + ": Авария передатчика ");
    w(o6, m + ": Авария приёмника   ");
    w(o6, m + ": Обнаружена несущая ");
    const std::string o7 = ".7." + num(n);
    w(o7 + ".1.0", "SK1_IN модуль " + num(n));
    w(o7 + ".2.0", "SK1_OUT модуль " + num(n));
    w(o7 + ".3.0", "SK2_IN модуль " + num(n));
    w(o7 + ".4.0", "SK2_OUT модуль " + num(n));
    w(o7 + ".12.0", "Авария передатчика модуль " + num(n));
    w(o7 + ".13.0", "Авария приёмника модуль " + num(n));
  }
}

void fill_tb04(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  for (int n = 1; n <= 4; ++n) w(".6." + num(n) + ".1.0", "Датчик[" + num(n) + "]", uint16_t(n));
}

void fill_jl08(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  // Eight entries per stream, 64 in all. The four on o6 share one OID, and only the state, which
  // comes first, has a display row.
  for (int n = 1; n <= 8; ++n) {
    const std::string o6 = ".6." + num(n) + ".1.0";
    const std::string o8 = ".8." + num(n);
    w(".5." + num(n) + ".1.0", "Блокировка потока" + num(n));
    w(o6, "Состояние потока" + num(n), uint16_t(n));
    w(o6, "CODE потока" + num(n));
    w(o6, "AS потока" + num(n));
    w(o6, "UAS потока" + num(n));
    w(o8 + ".1.0", "Порт " + num(n) + " LOS");
    w(o8 + ".2.0", "Порт " + num(n) + " LOF");
    w(o8 + ".3.0", "Порт " + num(n) + " AIS");
  }
}

void fill_hj08(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  // Port n takes indexes 2n-1 and 2n under one OID. The display row belongs to the second, while a
  // lookup by OID finds the first.
  for (int n = 1; n <= 8; ++n) {
    const std::string o6 = ".6." + num(n) + ".1.0";
    w(o6, "Состояние порта" + num(n));
    w(o6, "Статус порта" + num(n), uint16_t(n));
  }
}

void fill_uh04(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  for (int n = 1; n <= 4; ++n) {
    w(".6." + num(n) + ".1.0", num(n) + " СУВ Прием");
    w(".6." + num(n) + ".2.0", num(n) + " СУВ Передача");
    w(".7." + num(n) + ".3.0", "Блокировка" + num(n));
  }
}

// Unit texts for the fill functions below. Units come after the display row in a Writer call, so
// an entry with a unit but no row must spell out the 0.
constexpr const char* V = "В";
constexpr const char* MA = "мА";
constexpr const char* A = "А";
constexpr const char* W = "Вт";
constexpr const char* PCT = "%";
constexpr const char* DEGC = "°C";
constexpr const char* DEG = "°";

// Both kinds share the whole layout; only the name of the first entry differs.
void fill_vq48(TSLOT_MIBPar_AR& dict, bool vq220) {
  Writer w(dict);
  w(".5.0", vq220 ? "U дп" : "U Вх.", 0, V);
  w(".6.0", "U Вых.", 0, V);
  w(".7.0", "I Вых.", 0, MA);
  w(".9.0", "Переход на резерв");
  w(".10.0", "Перезагрузка");
  w(".11.0", "Напряжение отсутствует");
}

void fill_ym01(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  w(".5.0", "U Вх.", 0, V);
  w(".6.0", "I Вх.", 0, MA);
  w(".7.0", "U Вых.", 0, V);
  w(".8.0", "I Вых.", 0, MA);
  w(".9.0", "Отключение ДП");
  w(".10.0", "Длительная перезагрузка");
}

void fill_ym400(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  w(".5.0", "U Вх.", 0, V);
  w(".6.0", "I Вх.", 0, MA);
  w(".7.0", "U Вых.", 0, V);
  w(".8.0", "I Вых.", 0, MA);
  w(".15.0", "T", 0, DEGC);
}

void fill_zc220(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  w(".5.0", "U bat.", 0, V);
  w(".6.0", "U Вых.", 0, V);
  w(".7.0", "I bat.", 0, MA);
  w(".8.0", "I Вых.", 0, MA);
  // Rows 6, 7 and 8, although these entries have indexes 5, 6 and 7: a display row is a number of
  // its own and does not follow from the index.
  for (int n = 1; n <= 3; ++n) w(".9." + num(n) + ".1.0", "Датчик [" + num(n) + "]", uint16_t(5 + n));
  w(".22.0", "Выход реле");
  w(".10.0", "Отсутствует входное напряжение", 10);
  w(".12.0", "Отсутствует напряжение 12В", 11);
  w(".14.0", "Низкий заряд батареи", 12);
  w(".18.0", "Переход на резерв", 13);
  w(".20.0", "Загрузка 100%", 14);
}

void fill_fw04(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  // All five links come from one OID; only the index tells them apart.
  for (int n = 1; n <= 5; ++n) w(".8.0", "Link" + num(n));
}

void fill_vq220d(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  // Shares .6.0 with the output voltage that follows, so a lookup of .6.0 returns this entry,
  // index 1.
  w(".6.0", "Исполнение", 0, W);
  w(".6.0", "U Вых.", 0, V);
  w(".7.0", "P Вых.", 0, PCT);
  w(".8.0", "I Вых.", 0, A);
  w(".24.0", "T", 0, DEG);
  for (int n = 1; n <= 6; ++n) w(".9." + num(n) + ".1.0", "Датчик [" + num(n) + "]", uint16_t(5 + n));
  w(".22.0", "Выходное реле 1");
  w(".23.0", "Выходное реле 2");
  w(".12.0", "Отсутствует 12В", 14);
  w(".18.0", "Переход на резер", 15);
  w(".20.0", "Загрузка 100%", 16);
}

void fill_vq220krt(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  w(".6.0", "Исполнение", 0, W);
  w(".6.0", "U Вых.", 0, V);
  w(".7.0", "P Вых.", 0, PCT);
  w(".8.0", "I Вых.", 0, A);
  w(".12.0", "Отсутствует 12В", 5);
  w(".20.0", "Загрузка 100%", 6);
}

void fill_vq48d(TSLOT_MIBPar_AR& dict) {
  Writer w(dict);
  w(".5.0", "U Вх.", 0, V);
  w(".6.0", "Исполнение", 0, W);
  w(".6.0", "U Вых.", 0, V);
  w(".7.0", "P Вых.", 0, PCT);
  w(".8.0", "I Вых.", 0, A);
  w(".24.0", "T", 0, DEGC);
  // Rows 7..12, one higher than in fill_vq220d, because the input voltage entry stands in front
  // here.
  for (int n = 1; n <= 6; ++n) w(".9." + num(n) + ".1.0", "Датчик [" + num(n) + "]", uint16_t(6 + n));
  w(".22.0", "Выходное реле 1");
  w(".23.0", "Выходное реле 2");
  w(".10.0", "Отсутствует входное напряжение", 15);
  w(".12.0", "Отсутствует 12В", 16);
  w(".20.0", "Загрузка 100%", 17);
}

}  // namespace

TBrdKind SLOT_GET_BRDTYPE(std::string_view name) {
  // Kinds count from 1 and the name array from 0, hence the k - 1.
  for (int k = 1; k <= BRD_KINDS; ++k)
    if (name == kBoardNames[std::size_t(k - 1)]) return TBrdKind(k);
  return BRD_UNKNOWN;
}

std::string SLOT_GET_BRDNAME(int kind) {
  // Must come before the array access: kinds 0 and 24 have no name in the array.
  if (!CHECK_BRDTYPE(kind)) return "Неизвестная";
  return kBoardNames[std::size_t(kind - 1)];
}

bool CHECK_BRDTYPE(int kind) { return kind >= 1 && kind <= BRD_KINDS; }

void AWRITE_PAR_NAME(TSLOT_MIBPar_AR& dict, uint16_t& counter, std::string_view oid, std::string_view name,
                     uint16_t display_row, std::string_view units) {
  // Checked before an entry is touched, so a refused row leaves the dictionary as it was. The
  // limit is 255 because the slot parameter keeps the row in one byte.
  if (display_row > 255) ThrowIndex("display row", display_row, 255);
  TParNames& e = dict.Names[int(counter) + 1];  // throws past 100 entries
  e.Name.assign(name);
  e.Units.assign(units);
  e.OID.assign(oid);
  e.PollDef = 0;
  e.ValKind = display_row;
  // Needs the three texts assigned above. Slots take their texts through this reference, so code
  // that later changes Name, Units or OID must intern them again.
  e.TextRef = ParTextIntern(e.Name, e.Units, e.OID);
  // Counted last: if anything above throws, the half-written entry stays outside 1..Count.
  ++counter;
}

void MIBs_INIT() {
  // Emptying the tables first lets a second run rebuild them instead of appending duplicates. It
  // also sets PollDef back to 0, which would drop choices already read from the settings file.
  for (int k = 1; k <= 24; ++k) {
    TSLOT_MIBPar_AR& d = MIB_PARS[k];
    d.Count = 0;
    d.HasOverride = 0;
    for (TParNames& e : d.Names) e = TParNames{};
    MIB_CFG_PARS[k].Count = 0;
  }
  // BRD_FW12 and BRD_FW108 get no fill call: they are known kinds with an empty dictionary, so
  // their slots end up with ParCount 0.
  fill_nx01(MIB_PARS[BRD_NX01]);
  fill_vq48(MIB_PARS[BRD_VQ48], false);
  fill_vq48(MIB_PARS[BRD_VQ220], true);
  fill_jl08(MIB_PARS[BRD_JL08]);
  fill_uh04(MIB_PARS[BRD_UH04]);
  fill_fw04(MIB_PARS[BRD_FW04]);
  fill_dk(MIB_PARS[BRD_DK01], false);
  fill_tb04(MIB_PARS[BRD_TB04]);
  fill_ym01(MIB_PARS[BRD_YM01]);
  fill_hj08(MIB_PARS[BRD_HJ08]);
  fill_hj08(MIB_PARS[BRD_HK08]);
  fill_wg04(MIB_PARS[BRD_WG04]);
  fill_reg(MIB_PARS[BRD_REG]);
  fill_zc220(MIB_PARS[BRD_ZC220]);
  fill_dk(MIB_PARS[BRD_DK02], true);
  fill_vq220d(MIB_PARS[BRD_VQ220D]);
  fill_vq220krt(MIB_PARS[BRD_VQ220KRT]);
  fill_vq48d(MIB_PARS[BRD_VQ48D]);
  fill_vq48d(MIB_PARS[BRD_VQ24D]);
  fill_ym400(MIB_PARS[BRD_YM400]);
  fill_ym400(MIB_PARS[BRD_YM650]);
  // Has to follow the reset loop, which clears HasOverride.
  MIB_PARS[BRD_TB04].HasOverride = 1;
  MIB_PARS[BRD_ZC220].HasOverride = 1;
}

void MIB_ADD_TO_SLOT(T3UDev& d, int node, int slot, bool poll_all) {
  TSLOTS& s = d.Slots[slot];
  s.MibAdded = true;
  if (DEBUG_MODE)
    mLog(node, "MIB_ADD_TO_SLOT: slot " + num(slot) + " " + SLOT_GET_BRDNAME(s.BrdKind) +
                   (poll_all ? "     NEED_REQ_ALL" : ""));
  // MibKind 0 means no list was built yet, so nothing is cleared. Kind 24 counts as a board: going
  // from an unknown name to a known one clears the values too.
  if (s.MibKind != 0 && s.MibKind != s.BrdKind) {
    // Another board now sits in the slot: the old board's values mean nothing for it.
    mLog(node, "MIB_ADD_TO_SLOT: board changed in slot " + num(slot) + ", values cleared");
    s.Params.ClearAll();
  }
  // Set only after the comparison above, which needs the old kind, and before the early return, so
  // that an unknown board is remembered as well.
  s.MibKind = s.BrdKind;
  if (!CHECK_BRDTYPE(s.BrdKind)) {
    s.ParCount = 0;
    s.HasOverride = false;
    return;
  }
  const TSLOT_MIBPar_AR& dict = MIB_PARS[s.BrdKind];
  s.Params.reserve(dict.Count);
  // With Trakt 3 the entry ".7.1.4.0" becomes ".8.3.7.1.4.0". Such texts differ from slot to slot,
  // so they are set one by one instead of through the shared TextRef.
  const std::string reg_prefix = s.BrdKind == BRD_REG ? ".8." + num(d.Thr.Trakt) : std::string();
  for (int i = 1; i <= dict.Count; ++i) {
    const TParNames& e = dict.Names[i];
    TSLOT_PARAMS& p = s.Params[i];
    p.Poll = poll_all || e.PollDef != 0;
    if (s.BrdKind == BRD_REG)
      p.SetTexts(e.Name, e.Units, reg_prefix + e.OID);
    else
      p.SetTextRef(e.TextRef);
    // ValKind is 16 bits wide and open to writes from elsewhere; without this check the cast below
    // would silently cut 256 to 0, "no row".
    if (e.ValKind > 255) ThrowIndex("display row", e.ValKind, 255);
    p.ValKind = uint8_t(e.ValKind);
  }
  s.ParCount = dict.Count;
  s.HasOverride = dict.HasOverride != 0;
}

void MIB_VARS_GETD_CLR(int node, T3UDev& d) {
  for (int k = 1; k <= SLOT_MAX; ++k) {
    TSLOTS& s = d.Slots[k];
    // Keeps the index within the parameter range even if ParCount is larger.
    const int n = s.ParCount < PAR_MAX ? s.ParCount : PAR_MAX;
    for (int i = 1; i <= n; ++i)
      if (TSLOT_PARAMS* p = s.Params.find(i)) p->Read = false;
    // Decided by the reported name, not by BrdKind; a DK-02 slot does not match.
    if (s.Name == kBoardNames[BRD_DK01 - 1] && MIB_VARS_GETD_CLR_REGS) MIB_VARS_GETD_CLR_REGS(node, k);
  }
}

bool OID_FIND_SLOT(std::string_view oid, int& slot) {
  // Set before any check, so each false return leaves -1 behind.
  slot = -1;
  if (oid.empty() || oid[0] != '.') return false;
  // The components are a few characters long: a plain walk, no search per component.
  std::size_t i = 1;
  while (i < oid.size() && oid[i] != '.') ++i;
  // No second dot means no second component. The first component is skipped without looking at its
  // value.
  if (i == oid.size()) return false;
  const std::size_t begin = i + 1;
  std::size_t end = begin;
  while (end < oid.size() && oid[end] != '.') ++end;
  const std::string_view comp = oid.substr(begin, end - begin);
  // Three characters keep v at 999 or less, so the sum cannot overflow. Leading zeros pass within
  // that length: "003" reads as 3, "0003" is refused.
  if (comp.empty() || comp.size() > 3) return false;
  int v = 0;
  for (char c : comp) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > SLOT_MAX) return false;
  slot = v;
  return true;
}

std::string OID_MAKE_SHORT(std::string_view oid) {
  if (oid.empty() || oid[0] != '.') return std::string(oid);
  // The third dot, a few characters in: a plain walk (as OID_FIND_SLOT).
  std::size_t i = 1;
  // Counting starts at 1 for the leading dot. In ".4.3.6.1.1.0" the dots at positions 2 and 4 make
  // it 3, and the text from position 4 on is the result.
  for (int dots = 1; i < oid.size(); ++i)
    if (oid[i] == '.' && ++dots == 3) break;
  if (i >= oid.size()) return {};
  return std::string(oid.substr(i));
}

bool OID_FIND_PARAM_INDEX(const T3UDev& d, int slot, std::string_view short_oid, int& index) {
  const TSLOTS& s = d.Slots[slot];
  const int n = s.ParCount < PAR_MAX ? s.ParCount : PAR_MAX;
  for (int i = 1; i <= n; ++i) {
    // Compares whole texts, so ".6.1" does not match ".6.1.1.0".
    if (s.Params[i].OID() == short_oid) {
      index = i;
      return true;
    }
  }
  // Index 1 is also a valid hit, so a caller has to go by the return value.
  index = 1;
  return false;
}

std::string U_ParseArrayStr(std::string_view text) {
  const std::size_t open = text.find('[');
  const std::size_t close = text.find(']');
  // The first "]" counts even when it stands before the "[": "a]b[1]" gives an empty result.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  std::string_view inner = text.substr(open + 1, close - open - 1);
  std::string out;
  out.reserve(std::size_t(std::count(inner.begin(), inner.end(), ',')) + 1);  // one byte per number at most
  // The numbers are a few characters each: the commas are found by a plain walk.
  std::size_t start = 0;
  // Runs one step past the end so that the last number, which has no comma behind it, is handled
  // too.
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i < inner.size() && inner[i] != ',') continue;
    const std::string_view piece = inner.substr(start, i - start);
    // Values outside the 32-bit range are skipped like non-numbers, and a skipped piece leaves no
    // gap, so later bytes move up. Within the range only the low byte counts: 300 gives 44, -1
    // gives 255.
    if (auto v = plat::parse_int_text(piece); v && *v >= INT32_MIN && *v <= INT32_MAX)
      out.push_back(char(uint8_t(*v & 0xFF)));
    start = i + 1;
  }
  return out;
}
