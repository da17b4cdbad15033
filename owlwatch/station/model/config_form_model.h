// The logic of the settings dialog (TConfigForm) and of the user dialog (TUserAdd),
// without a window: the values of the dialog's controls, taken from the settings in
// memory when it opens; the account rules (notAdmin, inUser, the user dialog's error
// texts); and the OK button's order: regenerator list, folder check, "log" folder, the
// settings file, CopyToMain, the timers.
//
// Accounts: USERS is edited at once by the user dialog and by "Удалить пользователя",
// so those edits hold even when the settings dialog is then cancelled; they reach the
// file only through OK. Passwords are kept as hashes and cannot be shown: the
// administrator password field and the password field of an edited account start
// empty, and empty there keeps the current password. A new account needs one.
//
// What CopyToMain does to the rest of the running station (timers, the alarm grid, the
// maps, the node window) goes through TConfigApply, which the view fills. Main thread
// only.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "station_settings.h"

// The values of the dialog's controls.
struct TConfigValues {
  // "Журналирование"
  std::string Folder;          // DirEdit
  bool SaveAlert = true;       // AlertCB
  bool Save = false;           // CheckBox
  int StatRefresh = 5;         // EditTime
  bool SaveChange = false;     // CheckChange
  bool ShowAlrsOnly = false;   // ChShowALRSonly
  bool NoParams = false;       // chNOPARAMS
  // "Мониторинг DK-01" (hidden tab)
  int RegRefresh = 4;          // EditRegTime
  bool RegStat = false;        // RegCheck
  std::vector<std::string> RegChecked;  // checked names of RegCLB
  // "Мониторинг"
  int Req2U = 20, UdpTime = 500, Req3U = 2, Time3U = 500, TimeReg = 1, ReqPing = 3;
  // "Администратор"
  std::string AdminPass;       // typed; empty keeps the current password
  bool SoundOff = false;       // SoundCheck
  bool ShowMessage = false;    // MessageCheck
  // "Оформление": the three sample labels and the main font size
  std::array<TFontCfg, 3> Fonts{DefaultFont(0), DefaultFont(1), DefaultFont(2)};
  int MainSize = 8;            // Size
};

// FormShow: the controls from the settings in memory (the password field empty).
TConfigValues ConfigFromGlobals();
// DefBtnClick: the font samples and the main size back to their defaults.
void DefaultFonts(TConfigValues& v);

// The names of the regenerator list RegCLB: the DSL board's dictionary, each name once,
// without empty names, "Present", "AS" and "UAS".
std::vector<std::string> RegParamNames();

// The spin ranges and steps of the numeric controls.
struct TSpinSpec {
  TCfgRange range;
  int step;
};
constexpr TSpinSpec SPIN_STAT_REFRESH{CFG_RANGE_STAT_REFRESH, 1};
constexpr TSpinSpec SPIN_REG_REFRESH{CFG_RANGE_REG_REFRESH, 1};
constexpr TSpinSpec SPIN_2U_REQ{CFG_RANGE_2U_REQ_COUNTER, 1};
constexpr TSpinSpec SPIN_2U_TIME{CFG_RANGE_2U_SENDER_TIME, 50};
constexpr TSpinSpec SPIN_3U_REQ{CFG_RANGE_3U_REQ_COUNTER, 1};
constexpr TSpinSpec SPIN_3U_TIME{CFG_RANGE_3U_SENDER_TIME, 100};
constexpr TSpinSpec SPIN_TIMEPOLL_REG{CFG_RANGE_TIMEPOLL_REG, 1};
constexpr TSpinSpec SPIN_PING_REQ{CFG_RANGE_ALIEN_REQ_COUNTER, 1};
constexpr TSpinSpec SPIN_MAIN_FONT{CFG_RANGE_MAIN_FONT_SIZE, 1};

// ---------------------------------------------------------------------------------
// Accounts
// ---------------------------------------------------------------------------------

// False when name is one of the eight administrator names ("Admin", "admin",
// "administrator", "Administrator", "админ", "Админ", "администратор",
// "Администратор").
bool notAdmin(std::string_view name);
// Index in USERS of the first account whose login equals name exactly; -1 when none.
int inUser(std::string_view name);

// Index in USERS of the account chosen in the grid; -1 for an empty row (a new account).
extern int USER_INDEX;

// The context menu's first item for the chosen row.
struct TAddUserItem {
  const char* caption;
  int image;
  bool kill_visible;
};
TAddUserItem AddUserItem(int user_index);

// The user dialog's caption for USER_INDEX.
const char* UserAddCaption(int user_index);
// The error text of the user dialog's OK for the typed login and password (empty: the
// input is taken). An edited account may leave the password empty (keeps it).
std::string UserAddErrors(std::string_view login, std::string_view password, int user_index);
// OK of the user dialog: checks, then appends (user_index < 0) or replaces the account
// in USERS. Returns the error text, empty when taken.
std::string UserAddOk(std::string_view login, std::string_view password, int user_index);
// "Удалить пользователя": removes account index; later ones move up. False when none.
bool move_User(int index);

// ---------------------------------------------------------------------------------
// OK
// ---------------------------------------------------------------------------------

// What CopyToMain and the OK button do to the running station outside the settings.
struct TConfigApply {
  // A message box with the error icon.
  std::function<void(const std::string&)> error;
  // Timer periods from the settings (and which timers run).
  std::function<void()> timers;
  // The main font size changed: alarm grid row height, tree font.
  std::function<void()> main_font;
  // The map fonts were applied to the map's labels: the maps are drawn again.
  std::function<void()> maps;
  // "Показывать только аварии в параметрах" is off: the node window back to 800 x 500.
  std::function<void()> only_alarms_off;
};

// Puts the dialog's values into the settings in memory and applies them (CopyToMain).
void CopyToMain(const TConfigValues& v, const TConfigApply& apply);

// Map fonts on the existing labels: node names with the map font and statistic labels
// with the label font (sizes scaled by MAP_SCALE), plates and names placed again; group
// names with the map font; parameter labels with the label font.
void ApplyFontsToMap();

// The OK button. False when the dialog stays open (unusable folder, or the settings
// file could not be written: the settings in memory are then as before).
bool ConfigOk(const TConfigValues& v, const TConfigApply& apply);
