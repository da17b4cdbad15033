// Board kinds and their parameter dictionaries.
//
// A KV-3U chassis names each slot's board by its model name; SLOT_GET_BRDTYPE maps the
// name to a board kind (TBrdKind 1..23, 24 for any other name, 0 for a slot that never
// held a board). MIBs_INIT builds, once at start, the dictionary of every kind in
// MIB_PARS: the parameters polled on such a board with name, unit, OID suffix, polled
// flag and display row. MIB_ADD_TO_SLOT copies a kind's dictionary into a slot at every
// board answer. The OID helpers split the OIDs of answers; U_ParseArrayStr turns an
// octet-string value "[n,n,...]" back into bytes.
//
// The dictionary texts are the system's own and are kept exactly, trailing blanks
// included (several WG-04 names end in blanks).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "node_model.h"

// Board kinds (TSLOTS::BrdKind).
using TBrdKind = uint16_t;
enum : TBrdKind {
  BRD_NONE = 0,
  BRD_NX01 = 1,
  BRD_VQ48 = 2,
  BRD_VQ220 = 3,
  BRD_JL08 = 4,
  BRD_FW12 = 5,
  BRD_UH04 = 6,
  BRD_FW04 = 7,
  BRD_DK01 = 8,
  BRD_TB04 = 9,
  BRD_YM01 = 10,
  BRD_HJ08 = 11,
  BRD_HK08 = 12,
  BRD_WG04 = 13,
  BRD_FW108 = 14,
  BRD_REG = 15,
  BRD_ZC220 = 16,
  BRD_DK02 = 17,
  BRD_VQ220D = 18,
  BRD_VQ220KRT = 19,
  BRD_VQ48D = 20,
  BRD_VQ24D = 21,
  BRD_YM400 = 22,
  BRD_YM650 = 23,
  BRD_UNKNOWN = 24,
};
constexpr int BRD_KINDS = 23;  // known kinds 1..23

// One dictionary entry.
struct TParNames {
  std::string Name;
  std::string Units;
  std::string OID;        // suffix relative to the slot, beginning with "."; or "ETH"
  uint8_t PollDef = 0;    // polled by default (set from the settings file)
  uint16_t ValKind = 0;   // display row of the mark colour; 0 for none
  uint32_t TextRef = 0;   // (Name, Units, OID) in the parameter text pool
};

constexpr int MIB_NAMES_MAX = 100;

// The dictionary of one board kind; Names are indexed 1..Count.
struct TSLOT_MIBPar_AR {
  uint16_t Count = 0;
  OneBased<TParNames, MIB_NAMES_MAX> Names;
  uint8_t HasOverride = 0;  // names are fetched with "getMIBOverride"
};

// Configuration OID tables read by the board configuration window.
struct TSLOT_MIB_CFG_Par {
  std::string OID;
  uint8_t Received = 0;
  std::string Value;
};
struct TSLOT_MIBPar_CFG_AR {
  uint16_t Count = 0;
  OneBased<TSLOT_MIB_CFG_Par, MIB_NAMES_MAX> Names;
};

// Index = TBrdKind 1..24 (24 stays empty). Built by MIBs_INIT; afterwards only PollDef
// changes (settings file and the polled-parameter dialog).
extern OneBased<TSLOT_MIBPar_AR, 24> MIB_PARS;
// All counts 0: no configuration OIDs are defined.
extern OneBased<TSLOT_MIBPar_CFG_AR, 24> MIB_CFG_PARS;

// Exact, case-sensitive comparison with the 23 model names; any other name gives 24.
TBrdKind SLOT_GET_BRDTYPE(std::string_view name);
// Model name of kinds 1..23; "Неизвестная" for any other value.
std::string SLOT_GET_BRDNAME(int kind);
// True for kinds 1..23.
bool CHECK_BRDTYPE(int kind);

// Builds MIB_PARS (every PollDef 0, HasOverride for TB-04 and ZC-220) and empties
// MIB_CFG_PARS. Run once at start, before the settings file is read.
void MIBs_INIT();

// Appends one entry (PollDef 0) and increments counter. More than 100 entries, or a
// display row of 256 or more, throws std::out_of_range.
void AWRITE_PAR_NAME(TSLOT_MIBPar_AR& dict, uint16_t& counter, std::string_view oid, std::string_view name,
                     uint16_t display_row, std::string_view units = {});

// Rebuilds a slot's parameter list from its kind's dictionary: MibAdded := true; a kind
// outside 1..23 gives ParCount 0 and HasOverride false; else parameter i (1..Count)
// gets Poll := PollDef (true when poll_all), the entry's name, unit and OID (for the
// regenerator pseudo-board the OID gets ".8." + Thr.Trakt in front) and display row;
// Value, Read and Age keep their values, unless the slot held a different board kind
// when its list was last built (a board swap): then every parameter of the slot is
// cleared first. ParCount := Count; HasOverride := the dictionary's.
void MIB_ADD_TO_SLOT(T3UDev& d, int node, int slot, bool poll_all);

// Start of a value cycle: Read := false for parameters 1..ParCount of every slot, and,
// for a DK-01 slot that owns a regenerator statistics table, that table's read flags
// (through MIB_VARS_GETD_CLR_REGS when set).
void MIB_VARS_GETD_CLR(int node, T3UDev& d);
// Set by the regenerator list: clears the read flags of the regenerator statistics
// table owned by (node, slot), if any.
extern void (*MIB_VARS_GETD_CLR_REGS)(int node, int slot);

// The slot of a full OID ".4.<slot>...": true and slot 1..22 when the text begins with
// "." and its second component is a number 1..22; else false and slot -1.
bool OID_FIND_SLOT(std::string_view oid, int& slot);
// Removes the first two components: ".4.3.6.1.1.0" -> ".6.1.1.0". A text not beginning
// with "." stays; one with fewer than three "." gives an empty text.
std::string OID_MAKE_SHORT(std::string_view oid);
// The first parameter 1..ParCount of the slot whose OID equals short_oid: true and its
// index; false and index 1 when none.
bool OID_FIND_PARAM_INDEX(const T3UDev& d, int slot, std::string_view short_oid, int& index);

// "[72,105,x,33]" -> the bytes 'H', 'i', '!': the text between the first "[" and the
// first "]" split at ","; every piece that is an integer gives one byte (its low 8
// bits), other pieces are skipped. Without "[" or "]" the result is empty. The result
// is a byte string, not UTF-8 text.
std::string U_ParseArrayStr(std::string_view text);
