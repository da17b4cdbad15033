// The bridge to the outside decoder program, which decodes the payload of the UDP line
// frames of KV-2U, KV-1U, UPS and TP nodes.
//
// The decoder is the program "Linkwatch" in the program folder, started as
//   <PROG_DIR>/Linkwatch  @UDP//<CFG_DECODER_IP>:1001  <CFG_RELAY_PORT>  /ovrmode
// It listens on the local socket named by its title "Linkwatch (Overwarden mode)" in the
// station's private runtime folder; the station connects to it (MONITOR_WND is that
// connection) and both sides send decoder exchange records (decoder_record.h) over it:
//
//   station -> decoder:  DEC_CMD_DATA     a checked line message of a node with the
//                                         node's current state (SEND_UDP_MONITOR)
//                        DEC_CMD_SETTINGS show the settings for a node (SHOW_MONITOR)
//                        DEC_CMD_QUIT     end (KillAllMonitors)
//   decoder -> station:  the node's decoded state, mapped onto the node (WMCopyData)
//
// Answers are taken only from a decoder of this user (the runtime folder is private and
// the peer's user id is checked), only for a used node of the UDP kinds whose address,
// number in the line and channel equal the answer's, and only when every count of the
// record is within its table; the identity fields of the node are never overwritten.
//
// Everything here runs on the main thread; the connection's own threads only hand
// decoded answers to the main queue.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "decoder_record.h"
#include "main_queue.h"
#include "node_model.h"
#include "proc/local_socket.h"

extern const char* const DECODER_FILE_NAME;  // "Linkwatch"
extern const char* const DECODER_TITLE;      // "Linkwatch (Overwarden mode)"

// The decoder endpoint address given on its command line (an IPv4 address text).
extern std::string CFG_DECODER_IP;

// A connection to a running decoder (the decoder's "window").
class TDecoderWnd {
 public:
  std::shared_ptr<plat::LocalMsgLink> link;
  bool alive() const { return link && link->is_open(); }
};
using TDecoderHandle = std::shared_ptr<TDecoderWnd>;
// The running decoder, or none.
extern TDecoderHandle MONITOR_WND;

// The queue through which decoder answers reach the main thread (set once at start).
void DECODER_SET_QUEUE(plat::MainQueue* queue);

// PROG_DIR + "Linkwatch", and whether that file exists.
std::string DECODER_PATH();
bool DECODER_FILE_EXISTS();
// The decoder's command line; empty when CFG_DECODER_IP is not an IPv4 address text or
// the relay port is 0.
std::vector<std::string> DECODER_ARGV();

// Closes running decoders and starts the decoder program when its file exists (no
// shell). False when the file is missing or the start failed.
bool CRT_MONITOR();
// Looks for the decoder's socket for up to wait_ms (0: one attempt); the connection, or
// none when the file is missing or nothing answered in time.
TDecoderHandle FIND_MONITOR(int wait_ms = 3000);
// Sends DEC_CMD_QUIT to the decoder until none listens any more, for up to wait_ms.
void KillAllMonitors(int wait_ms = 3000);

// Queues the record for the target. False (and a debug line "No Recipient found!", at
// most every 10 seconds) when there is no target or it has gone; false as well when the
// connection's queue is full.
bool K3U_send(const TDecoderRec& rec, const TDecoderHandle& target);
// One DEC_CMD_DATA record: the line message as extracted (frame marks included, cut to
// 90 bytes), the node number and the node's state.
void SEND_UDP_MONITOR(int node, const std::string& msg, const TDecoderHandle& target);
// One DEC_CMD_SETTINGS record: "Overwarden@UDP//" + IP + ":" + port.
void SHOW_MONITOR(const T3UDev& d, const TDecoderHandle& target);

// The node's state as a record (every field but Text, DevNum and Cmd).
void fake_copy(TDecoderRec& rec, const T3UDev& d);

// One answer of the decoder, mapped onto its node with its alarm events; false when it
// is not taken (wrong node, wrong identity).
bool WMCopyData(const TDecoderRec& rec);
// The same from the record's bytes (false also when they are not a valid record).
bool WMCopyData(std::string_view bytes);

// The mapping steps of an answer onto a node.
void copy_fake(int node, T3UDev& d, const TDecoderRec& rec);
void Fake_Copy_SLots(T3UDev& d, const TDecoderRec& rec);
void SET_ALR_fake(T3UDev& d, int slot);
void TP_Copynames_fake(int node, T3UDev& d);
void TP_SET_alrs_fake(T3UDev& d, const TarTALRS& before);
// Index of the alarm of the set with that slot and name, -1 when none.
int find_alr(const TarTALRS& set, int slot, const std::string& name);
// Debug lines of an answer (debug mode only).
void mLOG_Params(int node, const TDecoderRec& rec);

// The eight sensor names of a TP node (its own names where set, else the standard
// names), supplied by the station; while unset the names the decoder sends are kept.
extern std::array<std::string, 8> (*TP_SENSOR_NAMES)(int node);

// ---------------------------------------------------------------------------------
// Start, watch and stop (station glue)
// ---------------------------------------------------------------------------------

// Puts the frame extraction and the hand-over to the decoder into the receive loop's
// hooks (DECODER_START does it too).
void UDP_INSTALL_HOOKS();
// After the first login: with the decoder file present the decoder is (re)started and
// found, and the UDP server opened on bind_ip:CFG_SRV_PORT (a warning when the port is
// taken); without it NO_MONITOR is set and the warning about the missing decoder shown.
void DECODER_START(plat::MainQueue& queue, const std::string& bind_ip = "0.0.0.0");
// Every second: a decoder file that disappeared sets NO_MONITOR (warned once); one that
// appeared starts the decoder and opens the UDP server as well; a running decoder whose
// connection is not there (yet) is looked for again, without waiting.
void DECODER_WATCHDOG(plat::MainQueue& queue, const std::string& bind_ip = "0.0.0.0");
// At exit: running decoders are told to end, the connection and the UDP server closed.
void DECODER_STOP();

// The warnings of the decoder start.
std::string DECODER_MISSING_TEXT();
std::string UDP_PORT_BUSY_TEXT(uint16_t port);
