// Station settings held in memory: one global CFG_<key> per setting of the station
// settings file "config.ini". The settings library (station_core: ConfLoad and the
// writer) fills and saves them; the engine and the station read them on the main
// thread. Each starts with the value a missing key gives, so code and tests that run
// without a settings file see the defaults (CFG_LOG_FOLDER, whose default is the
// program folder, stays empty until ConfLoad or CFG_SET_DEFAULTS).
//
// The administrator password, the user accounts, the default user password and the
// fonts live with the settings library (station_settings.h): only the station uses
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Ranges the settings dialog allows; values read from the file are clamped to them.
struct TCfgRange {
  int32_t min, max;
};
constexpr TCfgRange CFG_RANGE_STAT_REFRESH{1, 43200};      // minutes
constexpr TCfgRange CFG_RANGE_REG_REFRESH{4, 43200};       // minutes
constexpr TCfgRange CFG_RANGE_2U_REQ_COUNTER{1, 200};
constexpr TCfgRange CFG_RANGE_2U_SENDER_TIME{300, 5000};   // ms
constexpr TCfgRange CFG_RANGE_3U_REQ_COUNTER{0, 200};
constexpr TCfgRange CFG_RANGE_3U_SENDER_TIME{200, 60000};  // ms
constexpr TCfgRange CFG_RANGE_TIMEPOLL_REG{1, 120};        // hours
constexpr TCfgRange CFG_RANGE_ALIEN_REQ_COUNTER{1, 200};
constexpr TCfgRange CFG_RANGE_MAIN_FONT_SIZE{8, 20};
// Ports: the station's UDP port keeps room for the relay port above it.
constexpr TCfgRange CFG_RANGE_TRAP_PORT{1, 65535};
constexpr TCfgRange CFG_RANGE_SRV_PORT{1, 65534};

// [Statistic]
extern std::string CFG_LOG_FOLDER;     // Folder: folder that holds the journal folder "log" (default PROG_DIR)
extern int32_t CFG_STAT_REFRESH;       // Refresh time, minutes: period of the statistics log (5)
extern bool CFG_SAVE;                  // Save: write the statistics log (false)
extern bool CFG_SAVECHANGE;            // SaveChange: write the parameter change log (false)
extern bool CFG_SAVEALERT;             // SaveAlert: write the alarm log (true)
extern bool CFG_SHOWALRS_ONLY;         // ShowALRS_only: keep "Несрочно" rows out of the alarm grid (false)
extern bool CFG_NO_PARAMS;             // NO_PARAMS: the node window shows alarms only (false)

// [Admin]
extern bool CFG_SOUNDOFF;              // SoundOff: no sounds while the administrator is logged in (false)
extern bool CFG_SHOWMESSAGE;           // ShowMessage: alarm pop-ups on (false)

// [DEV 2U]
extern int32_t CFG_2U_REQ_COUNTER;     // Request counter: no-answer limit of the UDP kinds (20)
extern int32_t CFG_2U_SENDER_TIME;     // UDP sender time, ms: UDP request timer; the UPS timer runs at half (500)
extern uint16_t CFG_SRV_PORT;          // SRV_PORT: local UDP port of the station's UDP server (12345)
extern uint16_t CFG_RELAY_PORT;        // CFG_SRV_PORT + 1: the decoder relay port

// [DEV 3U]
extern int32_t CFG_3U_SENDER_TIME;     // 3U sender time, ms: default poll pause of NK_3U and NK_REG (500)
extern int32_t CFG_TIMEPOLL_REG;       // TimePoll_REG, hours: regenerator list refresh period (1)
extern int32_t CFG_3U_REQ_COUNTER;     // 3U Request counter: no-answer limit of NK_3U (2)
// Seconds counter of the regenerator list refresh: CFG_TIMEPOLL_REG * 3600 - 30 after
// loading, so that the first refresh comes 30 seconds after start.
extern int32_t CFG_TIMEPOLL_REG_SEC;

// [DEV Alien]
extern int32_t CFG_ALIEN_REQ_COUNTER;  // Request counter: no-answer limit of NK_OTHER (3)

// [Regenerators]
extern bool CFG_REG_STAT;              // Statistic: write the regenerator statistics log (false)
extern int32_t CFG_REG_REFRESH;        // Refresh time, minutes: regenerator statistics period (4)

// [SNMP]
extern uint16_t CFG_TRAP_PORT;         // TRAP_PORT: UDP port of the trap receiver (162)

// [NOT_POLL_PARAMS]
extern bool CFG_POLL_ALL;              // POLL_ALL: poll every parameter of the node in the node window (true)

// Filter lists (exact, case-sensitive membership with fStr_in_array; an empty list lets
// nothing through).
extern std::vector<std::string> CFG_FILTER_REG;    // [FilterRegenerators] ParamName[n]
extern std::vector<std::string> CFG_FILTER_GROUP;  // [FilterGroup] GroupName[n]
extern std::vector<std::string> CFG_FILTER_IP;     // [FilterIP] IP[n]: node name "-" node address text
extern std::vector<std::string> CFG_FILTER_BRD;    // [FilterBrd] BrdName[n]
extern std::vector<std::string> CFG_FILTER_PARAM;  // [FilterParam] ParamName[n]

// Puts every global above back to the value a missing key gives (CFG_LOG_FOLDER :=
// PROG_DIR, empty lists).
void CFG_SET_DEFAULTS();
