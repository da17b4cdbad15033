/*
 * Defines the storage of the settings and a reset that puts them back to their defaults. Each
 * default stands twice, in the initialiser and in CFG_SET_DEFAULTS, so a changed value must be
 * edited in both or a reset will differ from a fresh start.
 */
#include "cfg_globals.h"

#include "str_utils.h"

std::string CFG_LOG_FOLDER;
int32_t CFG_STAT_REFRESH = 5;
bool CFG_SAVE = false;
bool CFG_SAVECHANGE = false;
bool CFG_SAVEALERT = true;
bool CFG_SHOWALRS_ONLY = false;
bool CFG_NO_PARAMS = false;

bool CFG_SOUNDOFF = false;
bool CFG_SHOWMESSAGE = false;

int32_t CFG_2U_REQ_COUNTER = 20;
int32_t CFG_2U_SENDER_TIME = 500;
uint16_t CFG_SRV_PORT = 12345;
// Written out as 12345 + 1; nothing here makes it follow a later change of CFG_SRV_PORT.
uint16_t CFG_RELAY_PORT = 12346;

int32_t CFG_3U_SENDER_TIME = 500;
int32_t CFG_TIMEPOLL_REG = 1;
int32_t CFG_3U_REQ_COUNTER = 2;
int32_t CFG_TIMEPOLL_REG_SEC = 1 * 3600 - 30;

int32_t CFG_ALIEN_REQ_COUNTER = 3;

bool CFG_REG_STAT = false;
int32_t CFG_REG_REFRESH = 4;

uint16_t CFG_TRAP_PORT = 162;

bool CFG_POLL_ALL = true;

std::vector<std::string> CFG_FILTER_REG;
std::vector<std::string> CFG_FILTER_GROUP;
std::vector<std::string> CFG_FILTER_IP;
std::vector<std::string> CFG_FILTER_BRD;
std::vector<std::string> CFG_FILTER_PARAM;

void CFG_SET_DEFAULTS() {
  // Copies PROG_DIR as it stands at the call; until then the folder is an empty string.
  CFG_LOG_FOLDER = PROG_DIR;
  CFG_STAT_REFRESH = 5;
  CFG_SAVE = false;
  CFG_SAVECHANGE = false;
  CFG_SAVEALERT = true;
  CFG_SHOWALRS_ONLY = false;
  CFG_NO_PARAMS = false;
  CFG_SOUNDOFF = false;
  CFG_SHOWMESSAGE = false;
  CFG_2U_REQ_COUNTER = 20;
  CFG_2U_SENDER_TIME = 500;
  CFG_SRV_PORT = 12345;
  CFG_RELAY_PORT = 12346;
  CFG_3U_SENDER_TIME = 500;
  CFG_TIMEPOLL_REG = 1;
  CFG_3U_REQ_COUNTER = 2;
  // Must follow the reset of CFG_TIMEPOLL_REG, which it reads: 1 * 3600 - 30 = 3570.
  CFG_TIMEPOLL_REG_SEC = CFG_TIMEPOLL_REG * 3600 - 30;
  CFG_ALIEN_REQ_COUNTER = 3;
  CFG_REG_STAT = false;
  CFG_REG_REFRESH = 4;
  CFG_TRAP_PORT = 162;
  CFG_POLL_ALL = true;
  CFG_FILTER_REG.clear();
  // With this, the IP, board or parameter list empty, PARAM_CHANGE_TO_LOG returns false even when
  // CFG_SAVECHANGE is on.
  CFG_FILTER_GROUP.clear();
  CFG_FILTER_IP.clear();
  CFG_FILTER_BRD.clear();
  CFG_FILTER_PARAM.clear();
}
