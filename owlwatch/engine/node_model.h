// The node model: one record per node (T3UDev) with its address data (TThreadData),
// 22 board slots (TSLOTS) of up to 90 parameters (TSLOT_PARAMS) and its current alarms
// (TALARMS in TarTALRS); the node table DEVS with the parallel tables DEV_THREADS and
// DEV_BUFS; the node address text (MakeIP / Parse); the clearing routines; the lookups
// of a node by address.
//
// Rules every user of these types relies on:
// - Records are read and written on the main thread only. Nothing here locks.
// - Node numbers 1..DEV_MAX index DEVS, DEV_THREADS and DEV_BUFS directly; slots
//   1..SLOT_MAX index T3UDev::Slots; parameters 1..PAR_MAX index TSLOTS::Params. Every
//   one of these accessors is 1-based and throws std::out_of_range for any other index
//   (callers that decode one answer catch it for that answer alone). Entries never move
//   while the program runs: references to records, slots and parameters stay valid.
// - Text is UTF-8. Fixed-width fields are ShortStr<N> (cut to N characters on
//   assignment, see short_string.h); other texts are std::string.
// - Window objects (plates, labels, tree items, the pop-up, the frame shape) are opaque
//   GuiHandle values owned by the station; the engine only stores and compares them.
//
// Parameter storage (TSLOT_PARAMS) is compact because a full station holds millions of
// parameters:
// - Value, Poll, Read, Age, Mark and ValKind are plain fields.
// - Name, Units and OID are read with Name(), Units(), OID() and written with SetName(),
//   SetUnits(), SetOID() or SetTexts(). The three texts are kept as one reference into a
//   shared pool of (name, unit, OID) triples; a dictionary entry already holds its
//   triple (TParNames::TextRef) so copying it into a slot is a plain integer copy.
// - RawValue and Comment, which only a few boards use, are read with RawValue() and
//   Comment() and written with SetRawValue() / SetComment(); they take memory only once
//   set to a non-empty text, in a table of extras beside the records (a reference to
//   them stays valid while the parameter's extras are not changed).
// - A slot allocates parameter storage in blocks of 8 entries, only when an entry is
//   first written; reading an entry that was never written gives a cleared entry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "short_string.h"
#include "str_utils.h"

// ---------------------------------------------------------------------------------
// Sizes and enumerations
// ---------------------------------------------------------------------------------

constexpr int DEV_MAX = 2000;  // node numbers 1..2000
constexpr int SLOT_MAX = 22;   // slots 1..22; slot 0 (and -1) stand for the node itself in alarms
constexpr int PAR_MAX = 90;    // parameters 1..90 per slot

// An opaque reference to a window object owned by the station (nullptr = none).
using GuiHandle = void*;

// Kind of a node; stored in the map file as its type. Values above 6 may be stored
// and are treated like NK_3U where a rule says "any other kind".
enum TNodeKind : uint8_t {
  NK_2U = 0,     // KV-2U, UDP line frames
  NK_3U = 1,     // KV-3U chassis, HTTP session
  NK_OTHER = 2,  // any device, ping only (kind of a cleared entry)
  NK_REG = 3,    // regenerator on a DSL line of a DK-01/DK-02 board
  NK_1U = 4,     // the last three like NK_2U
  NK_UPS = 5,
  NK_TP = 6,
};
// True for the kinds polled by UDP line frames (NK_2U, NK_1U, NK_UPS, NK_TP).
bool IsUdpKind(int kind);

// Display state of a node (computed by the main tick).
enum TDevState : uint8_t {
  DS_NORMA = 0,
  DS_ALARM = 1,
  DS_UNKNOWN = 2,
  DS_NOLINK = 3,
  DS_NOLOGIN = 4,
  DS_OFF = 5,
  DS_INIT = 6,  // after clearing, before the first refresh
};

// Whether a node has current alarms.
enum TAlrState : uint8_t {
  ALRS_NONE = 0,     // no alarms
  ALRS_PRESENT = 1,  // alarms present
  ALRS_UNKNOWN = 2,  // after clearing and after loss of link
};

// Level of an alarm or event; every value other than 0 and 1 reads "Несрочно".
enum TAlrLevel : int32_t { AL_NORMA = 0, AL_AVARIA = 1, AL_NESROCHNO = 2 };
// "Норма", "Авария" or "Несрочно".
const char* AlrLevelText(int level);

// Stage of the KV-3U HTTP session.
enum TCmdStage : uint8_t {
  STG_LOGIN = 0,
  STG_NTPLIST = 1,
  STG_BOARD = 2,
  STG_ALARMS = 3,
  STG_GETMIB = 4,
  STG_GETMIBOVER = 5,
  STG_SNMPGET = 6,
};
// Caption of each stage, index = TCmdStage; entry 7 is "Неизвестный режим".
extern const std::array<const char*, 8> CMDN_CAPS;

// Step a poll thread reports.
enum TThrCmd : uint8_t {
  THR_GETCMD = 0,    // get the next request
  THR_RECVD = 1,     // data received
  THR_CHECKBUF = 2,  // check the buffer
  THR_END = 3,       // the thread ends
};

// Display marks of a parameter (TSLOT_PARAMS::Mark).
enum TParMark : uint8_t {
  MARK_NONE = 0,     // gray
  MARK_ALARM = 1,    // red
  MARK_NORMAL = 2,   // lime
  MARK_QUIET = 3,    // button face
  MARK_CALL = 4,     // aqua
  MARK_CLOSED = 5,   // blue
  MARK_BLOCKED = 6,  // olive
};

// ---------------------------------------------------------------------------------
// 1-based fixed tables
// ---------------------------------------------------------------------------------

[[noreturn]] void ThrowIndex(const char* what, long index, long max);

// N entries indexed 1..N; any other index throws std::out_of_range. Iteration visits
// entries 1..N in order.
template <class T, int N>
class OneBased {
 public:
  T& operator[](int i) {
    if (i < 1 || i > N) ThrowIndex(kWhat, i, N);
    return a_[std::size_t(i - 1)];
  }
  const T& operator[](int i) const {
    if (i < 1 || i > N) ThrowIndex(kWhat, i, N);
    return a_[std::size_t(i - 1)];
  }
  T& at(int i) { return (*this)[i]; }
  const T& at(int i) const { return (*this)[i]; }
  static constexpr int size() { return N; }
  auto begin() { return a_.begin(); }
  auto end() { return a_.end(); }
  auto begin() const { return a_.begin(); }
  auto end() const { return a_.end(); }

 private:
  static constexpr const char* kWhat = N == SLOT_MAX ? "slot" : N == DEV_MAX ? "node" : "index";
  std::array<T, N> a_{};
};

// ---------------------------------------------------------------------------------
// Parameter texts
// ---------------------------------------------------------------------------------

// One (name, unit, OID) triple of the shared text pool.
struct TParTexts {
  std::string Name;
  std::string Units;
  std::string OID;
};

// Reference of a triple in the pool; 0 = all three empty. The pool only grows (it holds
// the dictionaries' texts and the distinct names the devices report) and is capped:
// when it is full, ParTextIntern returns 0 and the parameter keeps its own copy.
uint32_t ParTextIntern(std::string_view name, std::string_view units, std::string_view oid);
const TParTexts& ParTextGet(uint32_t ref);
std::size_t ParTextPoolSize();
std::size_t ParTextPoolCap();

// ---------------------------------------------------------------------------------
// TSLOT_PARAMS: one parameter of a board
// ---------------------------------------------------------------------------------

struct TParExtra;

class TSLOT_PARAMS {
 public:
  TSLOT_PARAMS();
  ~TSLOT_PARAMS();
  TSLOT_PARAMS(const TSLOT_PARAMS& o);
  TSLOT_PARAMS& operator=(const TSLOT_PARAMS& o);
  TSLOT_PARAMS(TSLOT_PARAMS&& o) noexcept;
  TSLOT_PARAMS& operator=(TSLOT_PARAMS&& o) noexcept;

  // Current value text, or the answer's status text when the status was not "OK".
  std::string Value;

 private:
  // (Name, Units, OID) in the pool; with kExtra set, the number of the parameter's entry
  // in the table of extras (RawValue, Comment, own texts), which holds the pool
  // reference instead. No pointer of its own keeps a parameter at 40 bytes.
  static constexpr uint32_t kExtra = 0x80000000u;
  uint32_t ref_ = 0;

 public:
  // Poll ticks since the value was read: 1000 after clearing, 0 when a value arrives;
  // advanced by DEV_INC_TICK and stopping at 65535.
  uint16_t Age = 1000;
  // Row of the board display that shows the parameter's Mark colour; 0 for none.
  uint8_t ValKind = 0;
  bool Poll : 1;     // the parameter is requested; kept when the slot is cleared
  bool Read : 1;     // a value arrived in the current request cycle
  uint8_t Mark : 6;  // display mark 0..6 (TParMark)

  const std::string& Name() const;
  const std::string& Units() const;
  // OID suffix sent in "snmpget" ("ETH" for switch port counters).
  const std::string& OID() const;
  // The pool reference of the texts (0: none), or kOwnTexts when the parameter keeps
  // texts of its own (the pool was full). Equal references mean equal texts.
  static constexpr uint32_t kOwnTexts = 0xFFFFFFFFu;
  uint32_t TextRef() const;
  // Raw answer text kept beside the shown value (DSL boards and regenerators).
  const std::string& RawValue() const;
  // Comment shown beside the parameter (names from "getMIBOverride").
  const std::string& Comment() const;

  void SetName(std::string_view name);
  void SetUnits(std::string_view units);
  void SetOID(std::string_view oid);
  void SetTexts(std::string_view name, std::string_view units, std::string_view oid);
  // Takes the three texts of a pool reference (TParNames::TextRef) without copying.
  void SetTextRef(uint32_t ref);
  void SetRawValue(std::string_view raw);
  void SetComment(std::string_view comment);

  // SLOT_CLEAR_PARAMS of one entry: Age 1000; Name, Units, Value, RawValue, OID and
  // Comment empty; Read false; Mark and ValKind 0. Poll keeps its value.
  void Clear();

 private:
  const TParTexts& texts() const;
  bool has_extra() const { return (ref_ & kExtra) != 0; }
  const TParExtra& extra_of() const;  // has_extra() only
  TParExtra& extra();                 // made on first use
  void set_text_ref(uint32_t ref);    // drops own texts
  void drop_extra_if_empty();
  void release_extra();
};

// The parameters of one slot, indexed 1..PAR_MAX. Writing access allocates the block
// that holds the entry; reading access through a const slot never allocates (an entry
// never written reads as a cleared one). References stay valid until the slot's record
// is destroyed or fully cleared (DEV_CLEAR_FULL).
class TSLOTPARS_ARRAY {
 public:
  static constexpr int kBlock = 8;
  static constexpr int kBlocks = (PAR_MAX + kBlock - 1) / kBlock;

  TSLOTPARS_ARRAY() = default;
  TSLOTPARS_ARRAY(const TSLOTPARS_ARRAY& o);
  TSLOTPARS_ARRAY& operator=(const TSLOTPARS_ARRAY& o);
  TSLOTPARS_ARRAY(TSLOTPARS_ARRAY&&) noexcept = default;
  TSLOTPARS_ARRAY& operator=(TSLOTPARS_ARRAY&&) noexcept = default;

  TSLOT_PARAMS& operator[](int i);
  const TSLOT_PARAMS& operator[](int i) const;
  TSLOT_PARAMS& at(int i) { return (*this)[i]; }
  const TSLOT_PARAMS& at(int i) const { return (*this)[i]; }
  // The entry when its block exists, else nullptr (never allocates).
  TSLOT_PARAMS* find(int i);
  const TSLOT_PARAMS* find(int i) const;
  // Calls f(i, entry) for every entry i of 1..n that has storage, in order (a walk over
  // the blocks, without a lookup per entry).
  template <class F>
  void ForEachStored(int n, F&& f) {
    WalkStored(*this, n, f);
  }
  template <class F>
  void ForEachStored(int n, F&& f) const {
    WalkStored(*this, n, f);
  }
  // Makes sure entries 1..n have storage.
  void reserve(int n);
  // Number of entries that have storage (a multiple of kBlock).
  int allocated() const;
  // Clear() on every entry that has storage (Poll kept, storage kept).
  void ClearAll();
  // Frees all storage (every entry reads as cleared, Poll false).
  void Release();

 private:
  using Block = std::array<TSLOT_PARAMS, kBlock>;
  std::array<std::unique_ptr<Block>, kBlocks> blocks_{};

  template <class Self, class F>
  static void WalkStored(Self& self, int n, F& f) {
    if (n > PAR_MAX) n = PAR_MAX;
    for (int b = 0; b * kBlock < n; ++b) {
      using B = std::conditional_t<std::is_const_v<Self>, const Block, Block>;
      B* block = self.blocks_[std::size_t(b)].get();
      if (!block) continue;
      const int count = n - b * kBlock < kBlock ? n - b * kBlock : kBlock;
      for (int j = 0; j < count; ++j) f(b * kBlock + j + 1, (*block)[std::size_t(j)]);
    }
  }
};

// ---------------------------------------------------------------------------------
// TSLOTS: one board slot
// ---------------------------------------------------------------------------------

struct TSLOTS {
  GuiHandle Node = nullptr;   // the slot's item in the navigation tree
  uint16_t BrdKind = 0;       // TBrdKind of the board; 0 for a slot that never held one
  bool Present = false;       // a board is present
  uint16_t Code = 0;          // model code as the outside decoder reports it (132 in slot 21: UPS)
  uint16_t Variant = 0;       // board variant
  ShortStr<20> Name;          // board model name as the node reports it
  uint16_t AlrLevel = 0;      // TAlrLevel of the slot
  std::string Comment;        // slot comment as the node reports it
  std::string LastAlarm;      // text of the slot's last alarm
  TDateTime LastAlarmTime = 0;
  TDateTime DataTime = 0;     // DSL board: time of the last regenerator data request
  bool MibAdded = false;      // the parameter list was built from the kind's dictionary
  bool HasOverride = false;   // the kind has names to fetch with "getMIBOverride"
  bool OverrideDone = false;  // those names were fetched
  bool Answered = false;      // the slot's request of the current UDP cycle was sent
  // Board kind the parameter list was last built for (MIB_ADD_TO_SLOT); a different kind
  // at the next build is a board swap and the old values are dropped. 0 = none.
  uint16_t MibKind = 0;
  TSLOTPARS_ARRAY Params;     // parameters 1..PAR_MAX
  int32_t ParCount = 0;       // number of used entries of Params (0..PAR_MAX)
};

// ---------------------------------------------------------------------------------
// TThreadData: address, line and session data of a node
// ---------------------------------------------------------------------------------

struct TThreadData {
  ShortStr<20> IP;       // IPv4 address text; NK_REG: the chassis that carries the DSL board
  uint16_t Port = 1001;  // map key PORT
  std::string LastReq;   // last request URL handed to the poll thread ("" = none)
  int32_t Trakt = 0;     // number of the device in its line (0..1000)
  ShortStr<2> Pair{"A"}; // line channel "A", "B" or "AB"
  uint8_t Slot = 1;      // NK_REG: slot of the DSL board that serves it (1..22)
  bool LoggedIn = false; // the HTTP session is logged in
  int32_t Tick = 0;      // poll ticks (DEV_INC_TICK); overflow raises
  int32_t AnsCount = 0;  // answers received since the last clearing
};

// ---------------------------------------------------------------------------------
// Alarms
// ---------------------------------------------------------------------------------

struct TALARMS {
  TDateTime Start = 0;  // start time (local date-time)
  int32_t Slot = 0;     // 0 = the node itself, 1..22 = a board
  std::string Name;     // alarm text
  int32_t Prio = 0;     // TAlrLevel
  std::string OID;
};
// A node's current alarms in the order the device listed them.
using TarTALRS = std::vector<TALARMS>;

// ---------------------------------------------------------------------------------
// T3UDev: one node
// ---------------------------------------------------------------------------------

struct TDevIMG {
  GuiHandle Shape = nullptr;  // the selection frame shape
  std::string IcoPath;        // map key ICOPATH
  bool IcoTrans = true;       // map key ICOTRANS
};

struct TConsole {
  std::string Path;
  std::string Params;
};

struct T3UDev {
  bool Used = false;        // the entry is taken by a node
  bool DelReq = false;      // deletion was requested
  bool DelStarted = false;  // the poll thread was asked to stop
  ShortStr<50> Name;        // node name (map key Name)
  TNodeKind DevType = NK_OTHER;
  bool AuthReport = true;   // "Ошибка аутентификации" is still to be reported
  GuiHandle Plate = nullptr;
  GuiHandle NameLabel = nullptr;
  bool NotShowName = false;
  GuiHandle StatLabel = nullptr;
  TDevIMG Img;
  int32_t Top = 0, Left = 0, StatLabelTop = 0, StatLabelLeft = 0;
  bool Pending = true;      // the first link verdict is still open
  TAlrState AlrState = ALRS_UNKNOWN;
  TDevState State = DS_INIT;
  bool AlertOpen = false;   // an alarm pop-up of the node is open
  bool AlrMasked = false;   // the user acknowledged the current alarm
  bool Anchor = false;      // alarm pop-ups are locked (map key Anchor)
  GuiHandle AlertDlg = nullptr;
  TarTALRS Alarms;
  GuiHandle Node = nullptr; // item in the navigation tree
  TDateTime StateTime = 0;  // the device's own time ("ntplist"), local date-time
  bool TimeWarned = false;
  std::string Login = "admin";  // device HTTP API login (map key Login)
  std::string Pass;             // device HTTP API password (map key Pass); never logged
  TConsole Console;
  TThreadData Thr;
  OneBased<TSLOTS, SLOT_MAX> Slots;
  std::string MaskALR;      // masked alarm texts (map key MaskALR)
  uint32_t NoAns = 0;       // consecutive polls without an answer; overflow raises
  bool LinkOK = true;
  TCmdStage CMDN = STG_LOGIN;
  bool CfgReadActive = false;
  uint8_t MibSlot = 0;
  uint8_t RegTry = 0;       // wraps at 255
  bool RegDataOK = false;
  bool RegNewCycle = false;
  TDateTime RegDataTime = 0;
  int32_t SleepCnt = 0;     // ms counted since the last request
  int32_t SleepTime = 0;    // poll pause in ms; 0 = CFG_3U_SENDER_TIME
  bool PollSaved = false;
  bool Poll = false;
};

// One receive buffer.
struct TBUFS {
  int32_t Len = 0;  // length released for processing; 0 = nothing to process
  std::string Buf;  // last HTTP answer or ping result, or the UDP datagrams so far
};

// The poll thread of a node (defined with the poll threads).
class TThrHttp;

// ---------------------------------------------------------------------------------
// Global tables (main thread only)
// ---------------------------------------------------------------------------------

extern OneBased<T3UDev, DEV_MAX> DEVS;           // the node table
extern OneBased<TThrHttp*, DEV_MAX> DEV_THREADS; // each node's poll thread (not owned)
extern OneBased<TBUFS, DEV_MAX> DEV_BUFS;        // each node's receive buffer

// Address of a cleared entry.
extern const char* const DEV_DEFAULT_IP;

// ---------------------------------------------------------------------------------
// Node address text
// ---------------------------------------------------------------------------------

// Raised by Parse for an address it cannot take (a regenerator slot above 22).
class EAddressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The node address text of a record by its DevType:
//   NK_3U, NK_OTHER and any value above 6:  IP
//   NK_2U, NK_1U, NK_UPS, NK_TP:            IP "/" Trakt "-" Pair       (10.0.0.5/3-A)
//   NK_REG:                                 IP "/" Trakt "-" Pair "[" Slot "]"
std::string MakeIP(const T3UDev& d);
std::string MakeIP(const TThreadData& thr, int kind);

// Reads a node address text for a node kind into a fresh TThreadData (IP "", Port 1001,
// Trakt 0, Pair "A", Slot 1, counters zero):
//   NK_3U, NK_OTHER: IP = the whole text (first 20 characters).
//   UDP kinds: IP = text before the first "/" (empty without "/"), that part and the "/"
//     removed; Trakt = number before the first "-" (0 without "-"), that part and the
//     "-" removed; Pair = the rest, first 2 characters.
//   NK_REG: as above up to Trakt; Pair = text before the first "[" (empty without "[")
//     cut to 2; Slot = the digits after "[" (0 without digits).
//   Any other kind: the defaults.
// A number reads its leading digits (a leading "-" is taken, values saturate). A
// regenerator slot above 22 raises EAddressError; the caller (the map loader) skips
// that node.
TThreadData Parse(std::string_view text, int kind);

// ---------------------------------------------------------------------------------
// Clearing
// ---------------------------------------------------------------------------------

// Every field to its default: the entry is free (Used false, kind NK_OTHER, login
// "admin", address DEV_DEFAULT_IP, port 1001, pair "A", slot 0, no window handles, no
// parameters, no mask text, no anchor). StateTime and the slots' DataTime are now.
void DEV_CLEAR_FULL(T3UDev& d);

// Resets the state and data of a node but keeps its identity (name, kind, address,
// login, password, console, picture, positions, window handles, Used, Poll, PollSaved,
// MaskALR and Anchor): AlrState 2, State DS_INIT, no alarms, AlrMasked false, LinkOK,
// AuthReport and Pending true, StateTime now, TimeWarned false, slots cleared
// (DEV_CLEAR_SLOTS), Tick, AnsCount 0, not logged in, DelReq and DelStarted false,
// CMDN STG_LOGIN, CfgReadActive false, MibSlot, NoAns, SleepCnt, SleepTime, RegTry 0,
// RegDataOK and RegNewCycle false. RegDataTime keeps its value.
void DEV_CLEAR_PARAMS(T3UDev& d);

// For slots 1..22 (tree items untouched): Present, MibAdded, HasOverride, OverrideDone,
// Answered false, AlrLevel 0, LastAlarm and Comment empty, DataTime now, ParCount 0,
// parameters cleared. BrdKind, Code, Variant, Name and LastAlarmTime keep their values.
void DEV_CLEAR_SLOTS(T3UDev& d);

// Clears parameters 1..90 of a slot (TSLOT_PARAMS::Clear; Poll kept). A slot outside
// 1..22 throws std::out_of_range.
void SLOT_CLEAR_PARAMS(T3UDev& d, int slot);

// One poll tick of a node: Thr.Tick + 1 (overflow raises ECounterOverflow) and, in
// every slot, Age + 1 of parameters 1..ParCount (stopping at 65535).
void DEV_INC_TICK(int node, T3UDev& d);

// ---------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------

// The lowest used node whose MakeIP text equals address exactly; 0 when none.
int FindDevBy_IP(std::string_view address);
// The lowest used node whose MakeIP text and Name equal the texts; 0 when none.
int FindDevBy_IPNAME(std::string_view address, std::string_view name);
