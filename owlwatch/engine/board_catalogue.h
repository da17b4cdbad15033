// The board catalogue: every value a board reports for one of its parameter OIDs enters
// the node record through SLOT_GETINF_ALL, which stores the answer's status, hands the
// value to the decoder of the slot's board kind and logs the changed parameters.
//
// Decoder contract (every board decoder keeps it):
// - Arguments: the node number DevID (labels debug lines only), the node record, the
//   slot 1..22, the change list, FromTrap (true only on the trap path; decoders that do
//   not use it ignore it), Index (the first parameter of the slot whose OID equals OID),
//   Value (the answer's value text) and OID (the short OID, e.g. ".6.1.1.0").
// - Before decoding the decoder copies Value of parameters 1..N (N = the dictionary
//   count of the slot's board kind), afterwards it writes the 1-based numbers of every
//   parameter whose Value text differs into the change list, ascending, and returns how
//   many it wrote.
// - Only the parameters named for the board are written; every other parameter keeps
//   its text, mark and raw value. A byte array shorter than needed changes nothing.
// - Numbers are written without the process locale; Mark is 0..6 (TParMark).
// - One debug line (not important) when the decoder starts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "node_model.h"

// Change list: up to PAR_MAX 1-based parameter numbers.
using TChangeList = std::array<uint16_t, PAR_MAX>;

using TBoardDecoder = uint16_t (*)(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap,
                                   int Index, const std::string& Value, const std::string& OID);
// The regenerator update of the "Reg" pseudo-board (OID "REG_UPDATE").
using TRegUpdateDecoder = uint16_t (*)(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes);

// Decoder of each board kind 1..24, index = TBrdKind; nullptr = no decoder (no change
// is reported). The board decoders fill their entries (RegisterBoardDecoders).
extern std::array<TBoardDecoder, 25> BOARD_DECODERS;
extern TRegUpdateDecoder REG_UPDATE_DECODER;

// Fills BOARD_DECODERS and REG_UPDATE_DECODER with the decoders of every board kind.
void RegisterBoardDecoders();

// Stores one answered value of a slot: see the contract above. Returns the number of
// changed parameters (written into changes).
uint16_t SLOT_GETINF_ALL(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap,
                         const std::string& Status, const std::string& Value, const std::string& OID);

// While one lives (main thread, the values of one answer of one node), SLOT_GETINF_ALL
// finds a value's parameters through an index of each slot's OIDs, taken at the slot's
// first value, instead of reading the OID of every parameter for every value. Nothing
// changes a slot's parameter list while an answer's values are stored. Slots whose
// parameters have the same texts (a board kind, on every node that has one) share one
// index, kept from answer to answer and found by the parameters' text references.
class TSlotOidIndex {
 public:
  explicit TSlotOidIndex(const T3UDev& dev);
  ~TSlotOidIndex();
  TSlotOidIndex(const TSlotOidIndex&) = delete;
  TSlotOidIndex& operator=(const TSlotOidIndex&) = delete;

  struct Entry {
    std::string_view oid;
    int index;
    std::size_t hash = 0;  // of oid: the list is ordered by it first (whole-number compares)
  };
  // The parameters 1..ParCount of the slot whose OID is oid, ascending (oid not empty);
  // valid while the index lives.
  std::span<const Entry> Find(int slot, std::string_view oid);

 private:
  const T3UDev& dev_;
  TSlotOidIndex* outer_;
  std::array<bool, SLOT_MAX + 1> built_{};
  std::array<std::span<const Entry>, SLOT_MAX + 1> found_{};  // each slot's index
  std::array<std::vector<Entry>, SLOT_MAX + 1> slots_;        // those not shared
  friend uint16_t SLOT_GETINF_ALL(uint16_t, T3UDev&, int, TChangeList&, bool, const std::string&,
                                  const std::string&, const std::string&);
  friend int OidIndexFirst(const T3UDev&, int, std::string_view);
};

// The first parameter 1..ParCount of the slot asked with short_oid (not empty), found
// through the index of the answer being stored for dev: its number, 0 when there is none;
// -1 when no index lives for dev (then look the slot's parameters through).
int OidIndexFirst(const T3UDev& dev, int slot, std::string_view short_oid);

// The parameter change log of one changed parameter k of a slot: when CFG_SAVECHANGE is
// on and the node's group is in CFG_FILTER_GROUP, node name "-" node address text in
// CFG_FILTER_IP, the slot's model name in CFG_FILTER_BRD and the parameter's name in
// CFG_FILTER_PARAM (exact matches; an empty list lets nothing through), the station
// writes the line (WriteParamExcel). Returns whether it was written. Used by
// SLOT_GETINF_ALL, the switch port counters and the decoder bridge.
bool PARAM_CHANGE_TO_LOG(int node, T3UDev& dev, int slot, int k);

// Shared helpers of the decoders.
// Copies Value of parameters 1..n of the slot (n = dictionary count of its kind).
std::array<std::string, PAR_MAX> SaveSlotValues(const T3UDev& dev, int slot, int n);
// Lists (ascending) every parameter 1..n whose Value differs from the saved copy.
uint16_t CollectChanges(const T3UDev& dev, int slot, int n, const std::array<std::string, PAR_MAX>& saved,
                        TChangeList& changes);
