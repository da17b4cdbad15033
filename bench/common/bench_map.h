// The boards of the benchmarks' full stations: every slot of a KV-3U chassis filled from
// its kind's dictionary with value texts as the decoders leave them, as after a first
// complete poll. "worst" makes every slot a JL-08 (the kind with the most parameters).
#pragma once

#include <string>

#include "mib_dict.h"
#include "node_model.h"

namespace bench {

// A station's chassis: power, DSL, E1, voice, sensors, switch, serial boards.
inline const TBrdKind kMix[SLOT_MAX] = {BRD_VQ48D, BRD_VQ48D, BRD_NX01, BRD_DK01,  BRD_DK01, BRD_DK02, BRD_DK02, BRD_JL08,
                                        BRD_JL08,  BRD_JL08,  BRD_HJ08, BRD_HK08,  BRD_HJ08, BRD_HK08, BRD_WG04, BRD_UH04,
                                        BRD_TB04,  BRD_ZC220, BRD_YM01, BRD_YM400, BRD_FW04, BRD_FW12};

// Value texts as the decoders leave them: mostly short numbers and states, some long.
inline const char* value_text(int i) {
  static const char* kShort[] = {"48.1", "0", "1", "Норма", "Авария", "LINK UP", "1000M/FD", "23.05", "-12.4", "Нет"};
  static const char* kLong[] = {"Активен remA (авария удаленной стороны)", "0д3ч17м42c", "12345678901234567890"};
  if (i % 20 == 7) return kLong[i % 3];
  return kShort[i % 10];
}

// Every slot of node n present, filled from its dictionary, with values.
inline void fill_chassis_slots(T3UDev& d, int n, bool worst) {
  for (int k = 1; k <= SLOT_MAX; ++k) {
    TSLOTS& s = d.Slots[k];
    s.Present = true;
    s.BrdKind = worst ? TBrdKind(BRD_JL08) : kMix[(k - 1 + n) % SLOT_MAX];
    s.Name = SLOT_GET_BRDNAME(s.BrdKind);
    s.Comment = "Плата " + std::to_string(k);
    MIB_ADD_TO_SLOT(d, n, k, false);
    for (int i = 1; i <= s.ParCount; ++i) {
      TSLOT_PARAMS& p = s.Params[i];
      p.Value = value_text(i + k);
      p.Read = true;
      p.Age = 0;
      p.Mark = MARK_NORMAL;
      if (s.BrdKind == BRD_DK01 || s.BrdKind == BRD_DK02) p.SetRawValue(i % 2 ? "2" : "0");
      if (s.BrdKind == BRD_TB04) p.SetComment("Датчик двери " + std::to_string(i));
    }
  }
}

// Every parameter of every dictionary polled by default (the fullest station).
inline void poll_every_dictionary_entry() {
  for (int k = 1; k <= BRD_KINDS; ++k)
    for (int i = 1; i <= MIB_PARS[k].Count; ++i) MIB_PARS[k].Names[i].PollDef = 1;
}

}  // namespace bench
