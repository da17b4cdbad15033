// Dispatch of one answered value to the decoder of the slot's board kind.
#include "board_catalogue.h"

#include <algorithm>
#include <unordered_map>

#include "cfg_globals.h"
#include "mib_dict.h"
#include "mlog.h"
#include "notify.h"
#include "str_utils.h"

namespace {

constexpr const char* kRegUpdateOid = "REG_UPDATE";

TSlotOidIndex* g_oid_index = nullptr;  // the innermost one alive

// Slot lists of ended indexes, emptied, kept for the next ones: an index is made per
// answer, and its lists would otherwise be allocated and freed with it. At most one
// list per slot of a chassis (and a few for nested indexes) is kept.
constexpr std::size_t kSpareLists = 2 * (SLOT_MAX + 1);
std::vector<std::vector<TSlotOidIndex::Entry>>& spare_lists() {
  static auto* spare = new std::vector<std::vector<TSlotOidIndex::Entry>>();
  return *spare;
}

}  // namespace

TSlotOidIndex::TSlotOidIndex(const T3UDev& dev) : dev_(dev), outer_(g_oid_index) { g_oid_index = this; }

TSlotOidIndex::~TSlotOidIndex() {
  g_oid_index = outer_;
  auto& spare = spare_lists();
  for (std::vector<Entry>& list : slots_) {
    if (list.capacity() == 0 || spare.size() >= kSpareLists) continue;
    list.clear();
    spare.push_back(std::move(list));
  }
}

namespace {

using Entry = TSlotOidIndex::Entry;

// The parameters 1..n of a slot that have an OID, ordered by hash, then text (entries
// of one OID together), then index.
void BuildOidList(const TSLOTS& s, int n, std::vector<Entry>& list) {
  list.reserve(std::size_t(std::max(n, 0)));
  s.Params.ForEachStored(n, [&](int i, const TSLOT_PARAMS& p) {
    const std::string_view o = p.OID();
    if (!o.empty()) list.push_back(Entry{o, i, std::hash<std::string_view>{}(o)});
  });
  std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.oid != b.oid) return a.oid < b.oid;
    return a.index < b.index;
  });
}

// Shared indexes, by the text references of parameters 1..n. The texts of a reference
// never change and never move, so an index (whose OIDs point into them) stays right for
// every slot with the same references. A slot with texts of its own is not shared.
struct SharedOidList {
  std::vector<uint32_t> refs;
  std::vector<Entry> list;
};
constexpr std::size_t kSharedLists = 1024;  // board kinds x dictionary states, with room
std::unordered_map<uint64_t, SharedOidList>& shared_lists() {
  static auto* lists = new std::unordered_map<uint64_t, SharedOidList>();
  return *lists;
}

// The shared index of the slot, or nullptr (texts of its own, or no room).
const std::vector<Entry>* SharedList(const TSLOTS& s, int n) {
  static std::vector<uint32_t> refs;  // main thread only
  refs.assign(std::size_t(std::max(n, 0)), 0);
  bool own = false;
  s.Params.ForEachStored(n, [&](int i, const TSLOT_PARAMS& p) {
    const uint32_t r = p.TextRef();
    own = own || r == TSLOT_PARAMS::kOwnTexts;
    refs[std::size_t(i - 1)] = r;
  });
  if (own) return nullptr;
  uint64_t key = 1469598103934665603ull;  // FNV-1a over the references
  for (const uint32_t r : refs) key = (key ^ r) * 1099511628211ull;
  auto& lists = shared_lists();
  const auto it = lists.find(key);
  if (it != lists.end()) return it->second.refs == refs ? &it->second.list : nullptr;
  if (lists.size() >= kSharedLists) return nullptr;
  SharedOidList& made = lists[key];
  made.refs = refs;
  BuildOidList(s, n, made.list);
  return &made.list;
}

}  // namespace

std::span<const TSlotOidIndex::Entry> TSlotOidIndex::Find(int slot, std::string_view oid) {
  std::span<const Entry>& found = found_[std::size_t(slot)];
  if (!built_[std::size_t(slot)]) {
    built_[std::size_t(slot)] = true;
    const TSLOTS& s = dev_.Slots[slot];
    const int n = s.ParCount < PAR_MAX ? s.ParCount : PAR_MAX;
    if (const std::vector<Entry>* shared = SharedList(s, n)) {
      found = *shared;
    } else {
      std::vector<Entry>& list = slots_[std::size_t(slot)];
      auto& spare = spare_lists();
      if (list.capacity() == 0 && !spare.empty()) {
        list = std::move(spare.back());
        spare.pop_back();
      }
      BuildOidList(s, n, list);
      found = list;
    }
  }
  const auto range = std::equal_range(found.begin(), found.end(), Entry{oid, 0, std::hash<std::string_view>{}(oid)},
                                      [](const Entry& a, const Entry& b) {
                                        return a.hash != b.hash ? a.hash < b.hash : a.oid < b.oid;
                                      });
  return {range.first, range.second};
}

int OidIndexFirst(const T3UDev& dev, int slot, std::string_view short_oid) {
  if (!g_oid_index || &g_oid_index->dev_ != &dev || short_oid.empty() || slot < 1 || slot > SLOT_MAX) return -1;
  const std::span<const TSlotOidIndex::Entry> found = g_oid_index->Find(slot, short_oid);
  return found.empty() ? 0 : found.front().index;
}

bool PARAM_CHANGE_TO_LOG(int node, T3UDev& dev, int slot, int k) {
  if (!CFG_SAVECHANGE) return false;
  if (CFG_FILTER_GROUP.empty() || CFG_FILTER_IP.empty() || CFG_FILTER_BRD.empty() || CFG_FILTER_PARAM.empty())
    return false;
  const TSLOTS& s = dev.Slots[slot];
  if (!fStr_in_array(CFG_FILTER_GROUP, Notify().NodeGroupName(node))) return false;
  if (!fStr_in_array(CFG_FILTER_IP, dev.Name + "-" + MakeIP(dev))) return false;
  if (!fStr_in_array(CFG_FILTER_BRD, s.Name.str())) return false;
  if (!fStr_in_array(CFG_FILTER_PARAM, s.Params[k].Name())) return false;
  Notify().WriteParamExcel(dev, slot, k);
  return true;
}

uint16_t SLOT_GETINF_ALL(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap,
                         const std::string& Status, const std::string& Value, const std::string& OID) {
  if (slot < 1 || slot > SLOT_MAX) return 0;
  TSLOTS& s = dev.Slots[slot];
  const uint16_t kind = s.BrdKind;
  if (!CHECK_BRDTYPE(kind)) {
    mLog(DevID, "  неизвестная плата ");
    return 0;
  }

  const bool ok = Status == "OK";
  const int n = s.ParCount < PAR_MAX ? s.ParCount : PAR_MAX;
  // The parameters asked with this OID (an entry never written has no OID: only an empty
  // OID needs the entries without storage).
  int first = 0;
  auto take = [&](TSLOT_PARAMS& p, int i) {
    if (first == 0) first = i;
    p.Age = 0;
    p.Read = true;
    if (!ok) {
      p.Value = Status;
      p.Mark = MARK_NONE;  // an error text gets no colour
    }
  };
  if (g_oid_index && &g_oid_index->dev_ == &dev && !OID.empty()) {
    for (const TSlotOidIndex::Entry& e : g_oid_index->Find(slot, OID)) take(s.Params[e.index], e.index);
  } else {
    for (int i = 1; i <= n; ++i) {
      TSLOT_PARAMS* p = OID.empty() ? &s.Params[i] : s.Params.find(i);
      if (p && p->OID() == OID) take(*p, i);
    }
  }
  if (!ok) return 0;

  uint16_t count = 0;
  if (kind == BRD_REG && OID == kRegUpdateOid) {
    // The regenerator update has no parameter of its own: it decodes what the slot holds.
    if (REG_UPDATE_DECODER) count = REG_UPDATE_DECODER(DevID, dev, slot, changes);
  } else {
    if (first == 0) return 0;  // as OID_FIND_PARAM_INDEX: the first parameter with the OID
    const TBoardDecoder decoder = BOARD_DECODERS[kind];
    if (decoder) count = decoder(DevID, dev, slot, changes, FromTrap, first, Value, OID);
    if (kind == BRD_REG) count = 0;  // raw values only; decoded together at the update
  }
  if (count > PAR_MAX) count = PAR_MAX;

  if (CFG_SAVECHANGE) {
    for (uint16_t c = 0; c < count; ++c) {
      const int k = changes[c];
      if (k < 1 || k > PAR_MAX) continue;
      const TSLOT_PARAMS& p = s.Params[k];
      if (DEBUG_MODE) mLog(DevID, "************ _GETINFALL_  CHANGE **************");
      if (DEBUG_MODE) mLog(DevID, " CHANGE " + std::to_string(c + 1) + " ind=" + std::to_string(k));
      if (DEBUG_MODE) mLog(DevID, " " + p.Name());
      if (DEBUG_MODE) mLog(DevID, " " + p.Value);
      PARAM_CHANGE_TO_LOG(DevID, dev, slot, k);
    }
  }
  return count;
}
