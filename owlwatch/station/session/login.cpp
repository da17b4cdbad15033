/*
 * Checks a login against the administrator password or the user list; session globals change only
 * on success, so a refused attempt leaves the current user in place.
 */
#include "login.h"

#include "map_model.h"
#include "mlog.h"
#include "notify.h"
#include "session_state.h"
#include "station_settings.h"

TLoginOutcome LoginTry(const std::string& login, const std::string& password) {
  TLoginOutcome r;
  if (login == LOGIN_ADMIN_NAME) {
    r.ok = check_admin_password(password);
    r.admin = true;
  } else {
    r.ok = !USERS.empty() && FindUser(login, password) >= 0;
  }
  if (!r.ok) {
    mLog("Вход не выполнен: пользователь \"" + login + "\"", true);
    r.admin = false;
    return r;
  }
  IS_ADMIN = r.admin;
  if (!r.admin) CUR_USER = login;
  // Only a change of user is journalled here; a first login is reported through first.
  if (LOGGED_IN) {
    Journal().WriteAction(ACTION_USER_CHANGE);
  } else {
    LOGGED_IN = true;
    r.first = true;
  }
  return r;
}
