// Polling of KV-2U, KV-1U, UPS and TP nodes over UDP line frames.
//
//  UPDSenderTimerTimer  --one request per node and tick-->  send_3 --> SendAB --> UDP server
//  UPSUPDSenderTimer    --one UPS sub-code request per UPS node and tick-->  send_3
//  UDP server (IdUDPServer) --datagram--> IdUDPServerUDPRead --> node receive buffers
//                                          (and the decoder relay copy for RELAY_DEV)
//
// The node's poll thread releases its receive buffer each second; the receive timer takes
// the frames out with ExtractMsg, checks them and hands them to the outside decoder.
//
// Request cycle of a node (one step per tick of UPDSenderTimer):
//   1. the cycle's introductory request, command 0 (marked in slot 22's Answered flag);
//   2. unless slot 22's model is "TP-N": the first present slot whose flag is clear is
//      marked and asked (table below; a slot without an entry sends nothing in its turn);
//   3. once every present slot is marked the flags are cleared: the next tick starts
//      a new cycle with command 0.
// Slot requests of a UPS (slot 22's model contains "UPS" or its first parameter reads
// "21"): command 1 with the slot number minus 1 in BCD, slots 1..16. Otherwise a command
// alone: slots 1..10 -> 1, 2, 3, 4, 12, 13, 15, 16, 20, 21.
//
// Everything here runs on the main thread, except the UDP server's reader thread, which
// only hands datagrams over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "main_queue.h"
#include "node_model.h"

// This computer's IPv4 address (the first address of its own host name), "" when none.
extern std::string LOCAL_IP;
// The node whose decoder settings were opened last (0 = none): its datagrams are copied
// to LOCAL_IP:CFG_RELAY_PORT for the decoder.
extern int RELAY_DEV;
// Sub-code of the UPS request timer: 0 before the first tick (nothing is sent), then
// cycles 1..7, one per tick for all UPS nodes together.
extern int UPS_SUBCODE;

// The dotted IPv4 address of this computer: the first IPv4 address of its host name;
// empty when the name does not resolve.
std::string GetLocalIP();

// Every present slot of the node has its request flag set (also when none is present).
bool check_2u(int node);
// Clears the request flags of all 22 slots.
void refresh_2u(int node);

// One step of the request cycle of a node: true and the line message to send, or false
// when nothing goes out in this step. Marks the request flags.
bool UDP_NEXT_REQUEST(T3UDev& d, std::string& msg);
// The slot request of slot k (without the address byte): command and payload; false
// when the slot has no entry in its table.
bool UDP_SLOT_REQUEST(const T3UDev& d, int slot, uint8_t& cmd, std::string& payload);

// Sets the channel bit, appends the check byte, stuffs and frames the message, and sends
// it (SendAB); channel "AB" sends two frames.
void send_3(const std::string& msg, int node);
// Sends the frames to the node's address and port while the UDP server is active; in
// every case NoAns + 1, Thr.Tick + 1 per frame and the link verdict.
void SendAB(const std::string& a, const std::string& b, int node);

// The UDP request timer: one step for every used, polled node of the four UDP kinds.
void UPDSenderTimerTimer();
// The UPS request timer: command 24 with the current sub-code to every used, polled UPS
// node (sub-codes 5..7 not to a node whose slot 22 model is exactly "UPS").
void UPSUPDSenderTimer();

// ---------------------------------------------------------------------------------
// The station's UDP server
// ---------------------------------------------------------------------------------

// Opens the UDP server on bind_ip:port; datagrams reach IdUDPServerUDPRead on the main
// thread through queue. False with err filled when the port cannot be bound. An open
// server is closed first.
bool IdUDPServer_Open(plat::MainQueue& queue, const std::string& bind_ip, uint16_t port, std::string* err = nullptr);
void IdUDPServer_Close();
bool IdUDPServer_Active();
uint16_t IdUDPServer_Port();

// One received datagram: appended to the receive buffer of every used node of the UDP
// kinds whose address equals the sender's (polled or not), found through an address
// index; a copy goes to the decoder relay when that node is RELAY_DEV.
void IdUDPServerUDPRead(const std::string& data, const std::string& peer_ip);

// Largest receive buffer kept for a node between two releases; a datagram that would
// make it longer is dropped (the frame extraction discards such a buffer anyway).
constexpr std::size_t UDP_NODE_BUF_CAP = 4096;

// Rebuilds the address index when nodes were added, removed or readdressed since the
// last call (cheap when nothing changed). The request timer calls it every tick.
void UDP_INDEX_REFRESH();

// Where frames go instead of the UDP server (tests and benchmarks); nullptr restores the
// server. While a sink is set the server counts as active.
using TUdpSink = void (*)(const std::string& ip, uint16_t port, std::string_view bytes);
void SetUdpSink(TUdpSink sink);
