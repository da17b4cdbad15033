/*
 * Defines the globals that a station run shares, each with its start value, and the reset that
 * restores those values.
 */
#include "session_state.h"

#include "notify.h"

bool LOGGED_IN = false;
std::string CUR_USER = "---";
bool CLOSING = false;
bool NO_LAN = false;
plat::TDateTime NOW_TIME = 0;
std::string THREAD_COUNT_TEXT = "0";
uint8_t WAIT_MODE = 0;

void SessionReset() {
  LOGGED_IN = false;
  IS_ADMIN = false;
  CUR_USER = "---";
  CLOSING = false;
  NO_LAN = false;
  NOW_TIME = 0;
  THREAD_COUNT_TEXT = "0";
  WAIT_MODE = 0;
}
