// The four variable bindings of a chassis trap and their checks.
//
//   "1.3.6.1.2.1.1.3.0"         time of the event (debug log only)
//   "1.3.6.1.6.3.1.1.4.1.0"     trap type; must begin with the enterprise prefix
//   "1.3.6.1.4.1.47318.9999.1"  OID of the alarm; must begin with the enterprise prefix
//   "1.3.6.1.4.1.47318.9999.5"  priority of the alarm, decimal text (below 1 = cleared)
//
// The prefix "1.3.6.1.4.1.47318.9999" is removed from the OID and the type. The alarm
// OID after the prefix is "." table "." slot "." ...; its slot must be 1..22.
#pragma once

#include <string>
#include <vector>

#include "snmp_ber.h"

extern const char* const TRAP_OID_TIME;
extern const char* const TRAP_OID_TYPE;
extern const char* const TRAP_OID_ALARM;
extern const char* const TRAP_OID_PRIO;
extern const char* const TRAP_ENTERPRISE;

// Error codes of a trap.
enum TTrapErr : int {
  TRAP_OK = 0,
  TRAP_ERR_MISSING = 1,     // no alarm OID or no time
  TRAP_ERR_OID_PREFIX = 2,  // the alarm OID does not begin with the prefix
  TRAP_ERR_TYPE_PREFIX = 3, // the type does not begin with the prefix
  TRAP_ERR_SLOT = 4,        // the alarm OID names no slot 1..22
};

struct TTrapFields {
  int Err = TRAP_ERR_MISSING;
  std::string Time;
  std::string Oid;       // the alarm OID after the prefix (".4.3.6.1.1.0")
  std::string Type;      // the type after the prefix
  std::string Prio;      // the priority text as sent
  int Slot = -1;
  bool HasTime = false, HasOid = false, HasType = false;
  // Debug lines of the bindings: name " = " value, and "Unknown OID type" for others.
  std::vector<std::string> Lines;
};

// Picks the four values out of the bindings (the last one of each name wins) and checks
// them in the order of the error codes. Later bindings of the same name replace earlier
// ones.
TTrapFields TRAP_FIELDS(const std::vector<TSnmpVarBind>& binds);

// The priority text as a whole number: optional blanks, an optional sign and decimal
// digits and nothing else; anything else (or a value beyond 32 bits) gives 0.
int TRAP_PRIO_VALUE(const std::string& text);
