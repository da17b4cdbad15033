/*
 * Reads the configuration of one board, one OID per request, and decodes it for display. Show
 * picks the board and starts a read, which lasts while the node's CfgReadActive is set. The hooks
 * then alternate: SetNextOID supplies the path of the next missing entry, and GetInfOID stores the
 * answer and lets CheckProgress decide whether the read is over. The Received marks in
 * MIB_CFG_PARS carry the progress between these calls.
 */
#include "board_config_model.h"

#include "answers.h"
#include "http_api.h"
#include "mib_dict.h"
#include "mlog.h"
#include "notify.h"
#include "session_cycle.h"
#include "str_utils.h"

namespace {

// The hooks are plain functions without an object, so they reach the model through this pointer;
// null means no model is installed.
BoardConfigModel* g_installed = nullptr;

bool HookSetNextOID(int node, T3UDev& dev, std::string& path) {
  if (!g_installed) return false;
  return g_installed->SetNextOID(node, dev, path);
}

void HookGetInfOID(int node, int slot, const std::string& oid, const std::string& value) {
  if (g_installed) g_installed->GetInfOID(node, slot, oid, value);
}

// A position past the end reads as 0, and the cast keeps bytes above 127 from turning negative.
uint8_t Byte(const std::string& b, std::size_t i) { return i < b.size() ? uint8_t(b[i]) : 0; }

// The most significant byte comes first: 00 00 01 2C gives 300. Widening before the shift keeps a
// high first byte out of the sign bit.
uint32_t BigEndian32(const std::string& b, std::size_t at) {
  return uint32_t(Byte(b, at)) << 24 | uint32_t(Byte(b, at + 1)) << 16 | uint32_t(Byte(b, at + 2)) << 8 |
         uint32_t(Byte(b, at + 3));
}

}  // namespace

BoardConfigModel::~BoardConfigModel() {
  // Only the installed model removes the hooks, so destroying an older one leaves its successor
  // connected.
  if (g_installed == this) Install(nullptr);
}

void BoardConfigModel::Install(BoardConfigModel* model) {
  g_installed = model;
  ZU_SET_NEXT_OID = model ? &HookSetNextOID : nullptr;
  ZU_GETINF_OID = model ? &HookGetInfOID : nullptr;
}

T3UDev* BoardConfigModel::Node() const {
  if (ZU_NODE < 1 || ZU_NODE > DEV_MAX) return nullptr;
  return &DEVS[ZU_NODE];
}

void BoardConfigModel::Log(const std::string& text, bool important) {
  std::string line = fStrMakeRead(text, "_");
  if (DEBUG_MODE && !important) line = "   debug: " + line;
  memo.push_back(NOW_TIME_TEXT + " " + line);
  Changed();
}

// A node or slot out of range leaves kind 0 and an empty name in the caption. ZU_KIND must be set
// before ButRDClick, which uses it to choose the table.
bool BoardConfigModel::Show(int node, int slot) {
  ZU_NODE = node;
  ZU_SLOT = slot;
  ZU_KIND = 0;
  T3UDev* d = Node();
  if (d && slot >= 1 && slot <= SLOT_MAX) ZU_KIND = d->Slots[slot].BrdKind;
  for (TZuStream& r : rows) r.state = "не прочитано";
  fw12_visible = ZU_KIND == BRD_FW12;
  caption = "Плата " + (d && slot >= 1 && slot <= SLOT_MAX ? d->Slots[slot].Name.str() : std::string());
  progress = 0;
  status = "Считайте параметры";
  const bool known = d && CHECK_BRDTYPE(ZU_KIND);
  if (known) ButRDClick();
  Changed();
  return known;
}

void BoardConfigModel::ButRDClick() {
  T3UDev* d = Node();
  if (!d || !CHECK_BRDTYPE(ZU_KIND)) return;
  d->CfgReadActive = true;
  // Clearing the marks makes SetNextOID begin again at entry 1. The table belongs to the kind, not
  // the board, so boards of one kind share it; old values stay until new answers replace them.
  for (TSLOT_MIB_CFG_Par& e : MIB_CFG_PARS[ZU_KIND].Names) e.Received = 0;
  Changed();
}

void BoardConfigModel::ButCloseClick() {
  if (T3UDev* d = Node()) d->CfgReadActive = false;
}

// Offers the first entry not yet received. Only GetInfOID marks it, so an entry without an answer
// is offered again on the next call.
bool BoardConfigModel::SetNextOID(int node, T3UDev& dev, std::string& path) {
  (void)node;
  Log("Set next OID", false);
  if (!CHECK_BRDTYPE(ZU_KIND)) {
    dev.CfgReadActive = false;
    return false;
  }
  TSLOT_MIBPar_CFG_AR& table = MIB_CFG_PARS[ZU_KIND];
  const int count = std::min<int>(table.Count, MIB_NAMES_MAX);
  for (int i = 1; i <= count; ++i) {
    const TSLOT_MIB_CFG_Par& e = table.Names[i];
    if (e.Received) continue;
    // The entry's OID follows the slot number directly, so any separating dot must be part of the
    // table text.
    path = API_SNMPGET_PATH({".4." + std::to_string(ZU_SLOT) + e.OID});
    Log("URI=" + path, true);
    return true;
  }
  dev.CfgReadActive = false;
  Log("Error: Все ОИД уже получены", true);
  CheckProgress();
  return false;
}

void BoardConfigModel::GetInfOID(int node, int slot, const std::string& oid, const std::string& value) {
  (void)node;
  Log("Get OID: " + oid + " val=" + value, false);
  if (slot != ZU_SLOT) {
    Log("Ответ от другого слота ", true);
    return;
  }
  if (!CHECK_BRDTYPE(ZU_KIND)) return;
  TSLOT_MIBPar_CFG_AR& table = MIB_CFG_PARS[ZU_KIND];
  const int count = std::min<int>(table.Count, MIB_NAMES_MAX);
  TSLOT_MIB_CFG_Par* found = nullptr;
  for (int i = 1; i <= count && !found; ++i)
    if (table.Names[i].OID == oid) found = &table.Names[i];
  if (!found) {
    Log("Error: полученный ОИД не найден в МИБ", true);
  } else {
    // Marked even when the value is empty or short, otherwise the same entry would be requested
    // forever; ShowCfgFW12 tests the length.
    found->Received = 1;
    found->Value = U_ParseArrayStr(value);
    Log(" " + oid + "=" + sBinToH(found->Value), true);
  }
  CheckProgress();
}

void BoardConfigModel::CheckProgress() {
  T3UDev* d = Node();
  if (!d || !CHECK_BRDTYPE(ZU_KIND)) return;
  const TSLOT_MIBPar_CFG_AR& table = MIB_CFG_PARS[ZU_KIND];
  const int count = std::min<int>(table.Count, MIB_NAMES_MAX);
  int received = 0;
  for (int i = 1; i <= count; ++i) received += table.Names[i].Received != 0;
  // An empty table also counts as complete and ends the read at once.
  if (received >= count) {
    d->CfgReadActive = false;
    if (ZU_KIND == BRD_FW12) ShowCfgFW12();
  }
  // Integer division rounds down, so 100 appears only when all entries are in: 31 of 32 gives 96.
  // The test avoids dividing by zero.
  if (count > 0) progress = received * 100 / count;
  status = d->CfgReadActive ? "Чтение" : "Нет операций";
  Changed();
}

// Entries 1..16 hold the settings of the streams and 17..32 their states, so stream 1 uses 1 and
// 17. A value that is too short is logged and leaves its part of the row as it was.
void BoardConfigModel::ShowCfgFW12() {
  const TSLOT_MIBPar_CFG_AR& table = MIB_CFG_PARS[BRD_FW12];
  for (int n = 1; n <= 16; ++n) {
    TZuStream& r = rows[std::size_t(n - 1)];
    const std::string& b = table.Names[n].Value;
    if (b.size() < 10) {
      Log("длина строки меньше 10" + sBinToH(b), true);
      continue;
    }
    r.lock = Byte(b, 0) != 0;
    r.mask = Byte(b, 1) != 0;
    // Inverted against the other flags: a zero byte gives true.
    r.format = Byte(b, 2) == 0;
    r.cycle = Byte(b, 3) != 0;
    r.tdm_pos = Byte(b, 4);
    r.inter = Byte(b, 5) != 0;
    r.num_bytes = Byte(b, 6);
    r.df = Byte(b, 7) != 0;
    r.reset = Byte(b, 8) != 0;
  }
  static const char* const kFlags[] = {"LOS ", "LOF ", "AIS ", "SLIP ", "RAI "};
  for (int n = 1; n <= 16; ++n) {
    TZuStream& r = rows[std::size_t(n - 1)];
    const std::string& b = table.Names[16 + n].Value;
    if (b.size() < 14) {
      Log("длина строки меньше 14 " + sBinToH(b), true);
      continue;
    }
    // Bytes 0..4 are one flag each and may combine: bytes 0 and 2 set give "LOS AIS ".
    std::string state;
    for (std::size_t k = 0; k < 5; ++k)
      if (Byte(b, k) != 0) state += kFlags[k];
    r.state = state.empty() ? "OK" : state;
    const uint8_t last = Byte(b, 5);
    // The code counts from 1, so 2 means "LOF "; 0 or anything above 5 gives an empty text.
    r.last_alarm = last >= 1 && last <= 5 ? kFlags[last - 1] : "";
    // Two four-byte counters fill bytes 6..9 and 10..13, hence the minimum length of 14.
    r.as = fUAStime(BigEndian32(b, 6));
    r.uas = fUAStime(BigEndian32(b, 10));
  }
}
