// SNMP trap intake: KV-3U chassis report alarm changes at once with traps. The receiver
// (port CFG_TRAP_PORT) hands each datagram to the main thread, where TRAP_UDP_RECVD
// decodes it, finds the node by the sender's address (only used nodes whose polling is
// on: a trap from any other address changes nothing), checks the chassis bindings
// (trap_fields.h) and applies the alarm with TRAP_PROCESS:
//   - the OID of a parameter of the slot: its value becomes the priority text through
//     the board catalogue, and each parameter the catalogue reports changed names one
//     alarm; any other OID: the alarm "Авария, неизвестный OID " + OID + " (Трап)";
//   - priority below 1 clears the alarm, any other raises it with that priority;
//   - the changes are reported as for polled alarm lists (DEV_ALRS_CHECK_CHANGES) and the
//     node's session asks for its board list, then its alarm list, next.
#pragma once

#include <string>

#include "main_queue.h"
#include "node_model.h"

// Creates the trap decoder (nothing to keep: the decoder is a function); debug line.
void TRAPS_SRV_CREATE();
// (Re)opens the receiver on bind_ip:CFG_TRAP_PORT; on failure the warning about the busy
// port (through the station, never modal here) and no traps for the run. Returns whether
// it is open.
bool TRAPS_Init(plat::MainQueue& queue, const std::string& bind_ip = "0.0.0.0");
// Closes the receiver.
void TRAPS_Destroy();
bool TRAPS_Active();
uint16_t TRAPS_Port();

// The polled node a trap comes from, or 0 (with a debug line) for a sender that is no
// node of the map or whose polling is off: such traps are ignored.
int TRAP_SENDER_NODE(const std::string& sender);
// One datagram from sender (dotted IPv4 text).
void TRAP_UDP_RECVD(const std::string& sender, const std::string& datagram);
// One alarm of a trap on a node (main thread).
void TRAP_PROCESS(int node, T3UDev& d, int slot, const std::string& prio, const std::string& type, TDateTime time,
                  const std::string& oid);

// The warning of a busy trap port.
std::string TRAP_PORT_BUSY_TEXT(uint16_t port);
