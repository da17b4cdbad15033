// The rules of the login form, without the form.
//
// The name "admin" (exactly) is the administrator, checked against the administrator
// password of the settings file only, even when an account of that name exists. Any
// other name must match an account's login exactly and its password. A refused attempt
// changes nothing, writes nothing to the action log and leaves one debug line with the
// name (never the password). The first successful login of a run makes LOGGED_IN true
// and asks the caller to start the station (Main_Init); a later one only switches the
// user and writes "Смена пользователя".
#pragma once

#include <string>

constexpr const char* LOGIN_ADMIN_NAME = "admin";
constexpr const char* LOGIN_FAIL_TEXT = "Неверно введен логин или пароль!";
constexpr const char* ACTION_START = "Запуск программы";
constexpr const char* ACTION_LOGIN = "Авторизация";
constexpr const char* ACTION_USER_CHANGE = "Смена пользователя";
constexpr const char* ACTION_CLOSE = "Закрытие программы";

struct TLoginOutcome {
  bool ok = false;          // the name and password were accepted
  bool admin = false;       // the administrator logged in
  bool first = false;       // first login of the run: the station is to be started now
};

// Checks the name and password and applies a success (IS_ADMIN, CUR_USER, LOGGED_IN,
// the action "Смена пользователя" for a change of user).
TLoginOutcome LoginTry(const std::string& login, const std::string& password);
