/*
 * Stores the texts and values of board parameters compactly and resets, ages, addresses and finds
 * the node records that hold them. A parameter carries one 32-bit reference: either a number in
 * the shared text pool or, with the top bit set, the number of an entry in a shared extras table
 * that takes over the pool reference. Text setters go through ParTextIntern and fall back to a
 * private copy in the extras when the pool is full. Slots hold parameters in blocks made on first
 * write. Clearing runs from node to slots to parameters, and lookups compare the text built by
 * MakeIP. Pool and extras table are unlocked and shared by all records.
 */
#include "node_model.h"

#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

OneBased<T3UDev, DEV_MAX> DEVS;
OneBased<TThrHttp*, DEV_MAX> DEV_THREADS;
OneBased<TBUFS, DEV_MAX> DEV_BUFS;

const char* const DEV_DEFAULT_IP = "127.0.0.1";

const std::array<const char*, 8> CMDN_CAPS = {
    "Аутентификация",
    "Получение системного времени",
    "Получение списка плат",
    "Получение списка аварий",
    "Получение МИБов всех плат",
    "Получение имен (комментариев)",
    "Получение переменных OID",
    "Неизвестный режим",
};

bool IsUdpKind(int kind) { return kind == NK_2U || kind == NK_1U || kind == NK_UPS || kind == NK_TP; }

const char* AlrLevelText(int level) {
  if (level == AL_NORMA) return "Норма";
  if (level == AL_AVARIA) return "Авария";
  return "Несрочно";
}

void ThrowIndex(const char* what, long index, long max) {
  throw std::out_of_range(std::string(what) + " " + std::to_string(index) + " outside 1.." + std::to_string(max));
}

// ---------------------------------------------------------------------------------
// Text pool
// ---------------------------------------------------------------------------------

namespace {

// Enough for every dictionary, the regenerator OIDs of all line numbers and a large
// vocabulary of device-reported names; beyond it parameters keep their own copies, so
// a device that reports ever new names cannot grow the pool without bound.
constexpr std::size_t kPoolCap = std::size_t(1) << 18;

// Items and index grow together and never shrink, so a reference once handed out keeps meaning the
// same triple.
struct TextPool {
  std::deque<TParTexts> items;  // ref = index + 1; a deque never moves its elements
  std::unordered_map<std::string, uint32_t> index;
};

TextPool& pool() {
  static TextPool* p = new TextPool();  // lives to the end of the program
  return *p;
}

// The lengths keep different triples apart: ("ab", "c", "1") gives "2:ab1:c1" and ("a", "bc", "1")
// gives "1:a2:bc1", while plain joining would make both "abc1". The OID comes last and needs no
// length.
std::string pool_key(std::string_view name, std::string_view units, std::string_view oid) {
  std::string key;
  key.reserve(name.size() + units.size() + oid.size() + 24);
  key += std::to_string(name.size());
  key += ':';
  key += name;
  key += std::to_string(units.size());
  key += ':';
  key += units;
  key += oid;
  return key;
}

const TParTexts kNoTexts{};
const std::string kEmpty{};

}  // namespace

// A result of 0 has two meanings, all texts empty or pool full, so a caller must look at its texts
// to tell them apart, as SetTexts does.
uint32_t ParTextIntern(std::string_view name, std::string_view units, std::string_view oid) {
  if (name.empty() && units.empty() && oid.empty()) return 0;
  TextPool& p = pool();
  std::string key = pool_key(name, units, oid);
  auto it = p.index.find(key);
  if (it != p.index.end()) return it->second;
  // Tested after the search, so a full pool still serves the triples it already holds. The cap of
  // 262144 also keeps references far below bit 31, which TSLOT_PARAMS uses as its extras flag.
  if (p.items.size() >= kPoolCap) return 0;
  p.items.push_back(TParTexts{std::string(name), std::string(units), std::string(oid)});
  const auto ref = uint32_t(p.items.size());
  p.index.emplace(std::move(key), ref);
  return ref;
}

const TParTexts& ParTextGet(uint32_t ref) {
  const TextPool& p = pool();
  // Any reference outside the pool, kOwnTexts included, reads as three empty texts instead of
  // indexing past the deque.
  if (ref == 0 || ref > p.items.size()) return kNoTexts;
  return p.items[ref - 1];
}

std::size_t ParTextPoolSize() { return pool().items.size(); }
std::size_t ParTextPoolCap() { return kPoolCap; }

// ---------------------------------------------------------------------------------
// TSLOT_PARAMS
// ---------------------------------------------------------------------------------

struct TParExtra {
  uint32_t TextRef = 0;  // the parameter's pool reference while it has extras
  std::string RawValue;
  std::string Comment;
  std::unique_ptr<TParTexts> Own;  // texts kept apart when the pool is full

  // TextRef is left out on purpose: drop_extra_if_empty can put it back into the parameter, so it
  // alone does not justify an entry.
  bool empty() const { return RawValue.empty() && Comment.empty() && !Own; }
};

// With a 32-byte std::string the fields add up to exactly 40: 32 + 4 for ref_ + 2 for Age + 1 for
// ValKind + 1 for the shared bits. One more byte field would break the build.
static_assert(sizeof(TSLOT_PARAMS) <= 40, "a parameter must stay small: millions of them are kept");

namespace {

// The extras of every parameter that has some, numbered from 0; a freed entry is taken
// again by the next parameter that needs one. A deque never moves its elements, so the
// texts handed out by reference stay where they are.
struct ExtraTable {
  std::deque<TParExtra> items;
  std::vector<uint32_t> free;
};

ExtraTable& extras() {
  // DEVS is a static object, and destroying it at exit runs release_extra for its parameters. A
  // plain static table created after DEVS would be destroyed before it, hence the heap object that
  // is never deleted.
  static ExtraTable* t = new ExtraTable();  // outlives every record
  return *t;
}

uint32_t extra_new() {
  ExtraTable& t = extras();
  if (!t.free.empty()) {
    const uint32_t i = t.free.back();
    t.free.pop_back();
    return i;
  }
  // The highest index is 0x7ffffffe. It leaves bit 31 free for the flag, and with the flag set it
  // gives 0xfffffffe, so ref_ never equals kOwnTexts.
  if (t.items.size() >= 0x7fffffffu) throw std::length_error("parameter extras: table full");
  t.items.emplace_back();
  return uint32_t(t.items.size() - 1);
}

void extra_free(uint32_t i) {
  ExtraTable& t = extras();
  // Emptied before it joins the free list, because extra_new hands out reused entries without
  // resetting them.
  t.items[i] = TParExtra{};
  t.free.push_back(i);
}

}  // namespace

// Bit-fields accept no initialiser in the class before C++20, so these three are set here; the
// other fields have theirs in the declaration.
TSLOT_PARAMS::TSLOT_PARAMS() : Poll(false), Read(false), Mark(0) {}
TSLOT_PARAMS::~TSLOT_PARAMS() { release_extra(); }

// An extras entry has exactly one owner. If the source kept its flagged reference, both
// destructors would free the same index and two later parameters would share one entry. A plain
// pool reference may stay in both.
TSLOT_PARAMS::TSLOT_PARAMS(TSLOT_PARAMS&& o) noexcept
    : Value(std::move(o.Value)), ref_(o.ref_), Age(o.Age), ValKind(o.ValKind), Poll(o.Poll), Read(o.Read), Mark(o.Mark) {
  if (o.has_extra()) o.ref_ = 0;  // the extras move over
}

TSLOT_PARAMS& TSLOT_PARAMS::operator=(TSLOT_PARAMS&& o) noexcept {
  if (this != &o) {
    // The old entry goes back to the table before ref_ is overwritten; afterwards its number would
    // be lost and the entry never reused.
    release_extra();
    Value = std::move(o.Value);
    ref_ = o.ref_;
    if (o.has_extra()) o.ref_ = 0;
    Age = o.Age;
    ValKind = o.ValKind;
    Poll = o.Poll;
    Read = o.Read;
    Mark = o.Mark;
  }
  return *this;
}

TSLOT_PARAMS::TSLOT_PARAMS(const TSLOT_PARAMS& o)
    : Value(o.Value), ref_(o.ref_), Age(o.Age), ValKind(o.ValKind), Poll(o.Poll), Read(o.Read), Mark(o.Mark) {
  if (o.has_extra()) {
    // The flag copied from o must go first, or extra() would return o's own entry and the two
    // parameters would share it.
    ref_ = 0;
    // This reference survives the extra() call below even if the table grows, since appending to a
    // deque leaves its elements in place.
    const TParExtra& from = o.extra_of();
    TParExtra& to = extra();
    to.TextRef = from.TextRef;
    to.RawValue = from.RawValue;
    to.Comment = from.Comment;
    if (from.Own) to.Own = std::make_unique<TParTexts>(*from.Own);
  }
}

TSLOT_PARAMS& TSLOT_PARAMS::operator=(const TSLOT_PARAMS& o) {
  if (this != &o) {
    // The copy is finished before the target changes, so a failed allocation leaves the target as
    // it was.
    TSLOT_PARAMS copy(o);
    *this = std::move(copy);
  }
  return *this;
}

const TParExtra& TSLOT_PARAMS::extra_of() const { return extras().items[ref_ & ~kExtra]; }

// Moves the pool reference into the new entry and puts the entry's number in its place: ref_ 5
// with entry 3 becomes TextRef 5 and ref_ 0x80000003.
TParExtra& TSLOT_PARAMS::extra() {
  if (!has_extra()) {
    const uint32_t i = extra_new();
    extras().items[i].TextRef = ref_;
    ref_ = i | kExtra;
  }
  return extras().items[ref_ & ~kExtra];
}

void TSLOT_PARAMS::drop_extra_if_empty() {
  if (!has_extra() || !extra_of().empty()) return;
  const uint32_t i = ref_ & ~kExtra;
  // Undoes extra(): 0x80000003 turns back into 5. It must be read before extra_free, which wipes
  // TextRef.
  ref_ = extras().items[i].TextRef;
  extra_free(i);
}

// Gives the entry up whatever it holds, so raw value, comment and own texts are lost; the pool
// reference returns to ref_ for the caller to keep or overwrite.
void TSLOT_PARAMS::release_extra() {
  if (!has_extra()) return;
  const uint32_t i = ref_ & ~kExtra;
  ref_ = extras().items[i].TextRef;
  extra_free(i);
}

const TParTexts& TSLOT_PARAMS::texts() const {
  if (!has_extra()) return ParTextGet(ref_);
  const TParExtra& e = extra_of();
  // Own texts win over the reference, which is 0 while they exist.
  return e.Own ? *e.Own : ParTextGet(e.TextRef);
}

void TSLOT_PARAMS::set_text_ref(uint32_t ref) {
  if (!has_extra()) {
    ref_ = ref;
    return;
  }
  TParExtra& e = extra();
  e.TextRef = ref;
  e.Own.reset();
  // Dropping the own texts may have left nothing in the entry, which then goes back to the table;
  // e must not be used after this call.
  drop_extra_if_empty();
}

uint32_t TSLOT_PARAMS::TextRef() const {
  if (!has_extra()) return ref_;
  const TParExtra& e = extra_of();
  return e.Own ? kOwnTexts : e.TextRef;
}

const std::string& TSLOT_PARAMS::Name() const { return texts().Name; }
const std::string& TSLOT_PARAMS::Units() const { return texts().Units; }
const std::string& TSLOT_PARAMS::OID() const { return texts().OID; }
const std::string& TSLOT_PARAMS::RawValue() const { return has_extra() ? extra_of().RawValue : kEmpty; }
const std::string& TSLOT_PARAMS::Comment() const { return has_extra() ? extra_of().Comment : kEmpty; }

void TSLOT_PARAMS::SetTexts(std::string_view name, std::string_view units, std::string_view oid) {
  const TParTexts& cur = texts();
  // Unchanged texts cost neither a key nor a pool search, which matters when the same names are
  // set again and again.
  if (cur.Name == name && cur.Units == units && cur.OID == oid) return;
  const uint32_t ref = ParTextIntern(name, units, oid);
  // A reference of 0 is accepted only when the texts really are empty; otherwise it means that the
  // pool is full.
  if (ref != 0 || (name.empty() && units.empty() && oid.empty())) {
    set_text_ref(ref);
    return;
  }
  // Pool full: keep an own copy (copied before the old texts, which the views may
  // point into, are released).
  auto own = std::make_unique<TParTexts>(TParTexts{std::string(name), std::string(units), std::string(oid)});
  TParExtra& e = extra();
  e.Own = std::move(own);
  e.TextRef = 0;
}

// The views passed on point into the parameter's current texts, which SetTexts allows. Changing
// all three texts one by one can leave two intermediate triples in the pool for good, so SetTexts
// is the better call for that.
void TSLOT_PARAMS::SetName(std::string_view name) { SetTexts(name, Units(), OID()); }
void TSLOT_PARAMS::SetUnits(std::string_view units) { SetTexts(Name(), units, OID()); }
void TSLOT_PARAMS::SetOID(std::string_view oid) { SetTexts(Name(), Units(), oid); }

void TSLOT_PARAMS::SetTextRef(uint32_t ref) { set_text_ref(ref); }

void TSLOT_PARAMS::SetRawValue(std::string_view raw) {
  // Clearing a text that was never set must not create an extras entry.
  if (raw.empty() && !has_extra()) return;
  extra().RawValue.assign(raw);
  // An empty raw value frees the entry unless a comment or own texts still need it.
  drop_extra_if_empty();
}

void TSLOT_PARAMS::SetComment(std::string_view comment) {
  if (comment.empty() && !has_extra()) return;
  extra().Comment.assign(comment);
  drop_extra_if_empty();
}

void TSLOT_PARAMS::Clear() {
  std::string().swap(Value);  // give long texts back
  // Must run before ref_ is zeroed: the entry's number is stored in ref_. It leaves the pool
  // reference there, which the next line drops.
  release_extra();
  ref_ = 0;
  Age = 1000;
  Read = false;
  Mark = 0;
  ValKind = 0;
}

// ---------------------------------------------------------------------------------
// TSLOTPARS_ARRAY
// ---------------------------------------------------------------------------------

namespace {
const TSLOT_PARAMS& cleared_param() {
  static const TSLOT_PARAMS* p = new TSLOT_PARAMS();
  return *p;
}
}  // namespace

// Copies block by block, and blocks absent in the source stay absent, so a copy takes no more
// parameter storage than its source.
TSLOTPARS_ARRAY::TSLOTPARS_ARRAY(const TSLOTPARS_ARRAY& o) {
  for (int b = 0; b < kBlocks; ++b)
    if (o.blocks_[b]) blocks_[b] = std::make_unique<Block>(*o.blocks_[b]);
}

TSLOTPARS_ARRAY& TSLOTPARS_ARRAY::operator=(const TSLOTPARS_ARRAY& o) {
  if (this != &o) {
    TSLOTPARS_ARRAY copy(o);
    *this = std::move(copy);
  }
  return *this;
}

TSLOT_PARAMS& TSLOTPARS_ARRAY::operator[](int i) {
  if (i < 1 || i > PAR_MAX) ThrowIndex("parameter", i, PAR_MAX);
  // Entry 9 is position 0 of block 1; entry 90 is position 1 of block 11, the last. On a non-const
  // slot even a plain read comes here and allocates the block, so use find() or a const reference
  // for reading.
  auto& block = blocks_[std::size_t((i - 1) / kBlock)];
  if (!block) block = std::make_unique<Block>();
  return (*block)[std::size_t((i - 1) % kBlock)];
}

const TSLOT_PARAMS& TSLOTPARS_ARRAY::operator[](int i) const {
  // An index outside the range still throws, from find; the shared cleared entry stands in only
  // for a missing block.
  const TSLOT_PARAMS* p = find(i);
  return p ? *p : cleared_param();
}

TSLOT_PARAMS* TSLOTPARS_ARRAY::find(int i) {
  if (i < 1 || i > PAR_MAX) ThrowIndex("parameter", i, PAR_MAX);
  auto& block = blocks_[std::size_t((i - 1) / kBlock)];
  return block ? &(*block)[std::size_t((i - 1) % kBlock)] : nullptr;
}

const TSLOT_PARAMS* TSLOTPARS_ARRAY::find(int i) const {
  // The cast is harmless because the non-const find changes nothing.
  return const_cast<TSLOTPARS_ARRAY*>(this)->find(i);
}

void TSLOTPARS_ARRAY::reserve(int n) {
  if (n > PAR_MAX) ThrowIndex("parameter", n, PAR_MAX);
  // Works in whole blocks: n = 10 creates blocks 0 and 1, which cover entries 1 to 16. Zero or a
  // negative n creates none.
  for (int b = 0; b * kBlock < n; ++b)
    if (!blocks_[b]) blocks_[b] = std::make_unique<Block>();
}

// Can reach 96, more than PAR_MAX, because the twelfth block is counted whole; do not use it as an
// index limit.
int TSLOTPARS_ARRAY::allocated() const {
  int n = 0;
  for (const auto& b : blocks_)
    if (b) n += kBlock;
  return n;
}

void TSLOTPARS_ARRAY::ClearAll() {
  for (auto& b : blocks_)
    if (b)
      for (auto& p : *b) p.Clear();
}

void TSLOTPARS_ARRAY::Release() {
  // Destroying the entries returns their extras to the table. References to parameters of this
  // slot are invalid from here on, unlike after ClearAll.
  for (auto& b : blocks_) b.reset();
}

// ---------------------------------------------------------------------------------
// Node address text
// ---------------------------------------------------------------------------------

std::string MakeIP(const TThreadData& thr, int kind) {
  std::string out = thr.IP;
  if (IsUdpKind(kind) || kind == NK_REG) {
    out += '/';
    out += std::to_string(thr.Trakt);
    out += '-';
    out += thr.Pair;
    if (kind == NK_REG) {
      out += '[';
      // Slot is an 8-bit number; appended directly it would go in as a single character instead of
      // digits.
      out += std::to_string(thr.Slot);
      out += ']';
    }
  }
  return out;
}

std::string MakeIP(const T3UDev& d) { return MakeIP(d.Thr, d.DevType); }

TThreadData Parse(std::string_view text, int kind) {
  TThreadData t;
  if (kind == NK_3U || kind == NK_OTHER) {
    t.IP = text;
    return t;
  }
  if (!IsUdpKind(kind) && kind != NK_REG) return t;

  std::string rest(text), field;
  Extract(rest, '/', field);
  t.IP = field;
  Extract(rest, '-', field);
  t.Trakt = fStrToIntLead(field);
  if (kind != NK_REG) {
    t.Pair = rest;
    return t;
  }
  // Must be tested before Extract takes the bracket away. Without a bracket the remaining text is
  // no slot number, and the slot becomes 0.
  const bool has_bracket = rest.find('[') != std::string::npos;
  Extract(rest, '[', field);
  t.Pair = field;
  int slot = has_bracket ? fStrToIntLead(rest) : 0;
  // Checked while still an int: narrowed first, 260 would turn into 4 and pass as a valid slot.
  // Slot 0 is accepted.
  if (slot > SLOT_MAX || slot < 0)
    throw EAddressError("regenerator slot " + std::to_string(slot) + " outside 0..22 in \"" + std::string(text) + "\"");
  t.Slot = uint8_t(slot);
  return t;
}

// ---------------------------------------------------------------------------------
// Clearing
// ---------------------------------------------------------------------------------

void SLOT_CLEAR_PARAMS(T3UDev& d, int slot) {
  TSLOTS& s = d.Slots[slot];
  s.Params.ClearAll();
  s.MibKind = 0;
}

void DEV_CLEAR_SLOTS(T3UDev& d) {
  // Read once so that all slots of the node get the same time.
  const TDateTime now = Now();
  for (int k = 1; k <= SLOT_MAX; ++k) {
    TSLOTS& s = d.Slots[k];
    s.Present = false;
    s.MibAdded = false;
    s.HasOverride = false;
    s.OverrideDone = false;
    s.Answered = false;
    s.AlrLevel = 0;
    s.LastAlarm.clear();
    s.Comment.clear();
    s.DataTime = now;
    // Zeroing the count first hides nothing from the clearing below, which walks the stored blocks
    // and not ParCount.
    s.ParCount = 0;
    SLOT_CLEAR_PARAMS(d, k);
  }
}

void DEV_CLEAR_PARAMS(T3UDev& d) {
  d.AlrState = ALRS_UNKNOWN;
  d.State = DS_INIT;
  d.Alarms.clear();
  d.AlrMasked = false;
  // Anchor is a setting of the node (map key Anchor), kept like MaskALR.
  d.LinkOK = true;
  d.AuthReport = true;
  // LinkOK is true here only as a starting value; Pending marks that no verdict on the link exists
  // yet.
  d.Pending = true;
  d.StateTime = Now();
  d.TimeWarned = false;
  DEV_CLEAR_SLOTS(d);
  d.Thr.Tick = 0;
  d.Thr.AnsCount = 0;
  d.Thr.LoggedIn = false;
  d.DelReq = false;
  d.DelStarted = false;
  // Goes together with LoggedIn false above: a session that is not logged in has to start from the
  // login stage.
  d.CMDN = STG_LOGIN;
  d.CfgReadActive = false;
  d.MibSlot = 0;
  d.NoAns = 0;
  d.SleepCnt = 0;
  d.SleepTime = 0;
  d.RegTry = 0;
  d.RegDataOK = false;
  d.RegNewCycle = false;
}

void DEV_CLEAR_FULL(T3UDev& d) {
  // Replaces the whole record, which frees the parameter blocks and loses the Poll flags that
  // DEV_CLEAR_PARAMS would keep. References to the node's parameters end here.
  d = T3UDev{};
  // Needed even on a fresh record: it sets StateTime and the slots' DataTime to now, where the
  // defaults are 0.
  DEV_CLEAR_PARAMS(d);
  d.Thr.IP = DEV_DEFAULT_IP;
  d.Thr.Port = 1001;
  d.Thr.Pair = "A";
  d.Thr.Trakt = 0;
  // Differs from the default of 1 in TThreadData: a free entry names no slot.
  d.Thr.Slot = 0;
}

void DEV_INC_TICK(int node, T3UDev& d) {
  (void)node;
  // Comes before the ages, so an overflow raised here leaves them unchanged.
  fInc(d.Thr.Tick);
  // Every parameter of every slot, once per request of the node: the saturating step is
  // written out here rather than called per parameter.
  for (TSLOTS& s : d.Slots)
    s.Params.ForEachStored(s.ParCount, [](int, TSLOT_PARAMS& p) {
      // Stops at 65535, because wrapping to 0 would make the oldest value look freshly read.
      if (p.Age != std::numeric_limits<uint16_t>::max()) ++p.Age;
    });
}

// ---------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------

int FindDevBy_IP(std::string_view address) {
  for (int n = 1; n <= DEV_MAX; ++n) {
    const T3UDev& d = DEVS[n];
    // Used is tested first because free entries carry DEV_DEFAULT_IP and would otherwise match a
    // search for it. The text is rebuilt for each used node passed, so a search costs up to 2000
    // string builds.
    if (d.Used && MakeIP(d) == address) return n;
  }
  return 0;
}

int FindDevBy_IPNAME(std::string_view address, std::string_view name) {
  for (int n = 1; n <= DEV_MAX; ++n) {
    const T3UDev& d = DEVS[n];
    // The cheap name comparison comes first, so the address text is built only for nodes whose
    // name already matches.
    if (d.Used && d.Name == name && MakeIP(d) == address) return n;
  }
  return 0;
}
