/*
 * Carries the settings between the globals in memory and the set of values a dialog edits, and
 * keeps the account rules. ConfigFromGlobals reads the globals; ConfigOk checks the folder, puts
 * the edited values into the globals, has the file written from them, and either restores the old
 * values or goes on to CopyToMain. Account changes take another path: they alter USERS directly,
 * without waiting for ConfigOk.
 */
#include "config_form_model.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "map_model.h"
#include "mib_dict.h"

int USER_INDEX = -1;

namespace {

// Covers every field except RegChecked, which ConfigOk stores itself. Of FONTS[3] only the size is
// replaced.
void set_globals(const TConfigValues& v) {
  CFG_SAVE = v.Save;
  CFG_SAVECHANGE = v.SaveChange;
  CFG_SAVEALERT = v.SaveAlert;
  CFG_SHOWALRS_ONLY = v.ShowAlrsOnly;
  CFG_NO_PARAMS = v.NoParams;
  if (!v.AdminPass.empty()) set_admin_password(v.AdminPass);
  CFG_REG_STAT = v.RegStat;
  CFG_STAT_REFRESH = v.StatRefresh;
  CFG_REG_REFRESH = v.RegRefresh;
  CFG_SOUNDOFF = v.SoundOff;
  CFG_SHOWMESSAGE = v.ShowMessage;
  CFG_2U_SENDER_TIME = v.UdpTime;
  CFG_3U_SENDER_TIME = v.Time3U;
  CFG_TIMEPOLL_REG = v.TimeReg;
  CFG_LOG_FOLDER = v.Folder;
  CFG_2U_REQ_COUNTER = v.Req2U;
  CFG_3U_REQ_COUNTER = v.Req3U;
  CFG_ALIEN_REQ_COUNTER = v.ReqPing;
  for (std::size_t i = 0; i < 3; ++i) FONTS[i] = v.Fonts[i];
  FONTS[3].Size = v.MainSize;
}

int clamp_to(int v, TCfgRange r) { return std::clamp(v, int(r.min), int(r.max)); }

// An empty label gets width 0 without asking the map view. The height is the font size plus 5, so
// size 8 gives 13.
void measure(TMapCtl& label, int size, bool bold) {
  label.Width = label.Text.empty() ? 0 : MapView().TextWidth(label.Text, size, bold);
  label.Height = size + 5;
}

// Rounds to the nearest whole size, halves upwards: size 9 at scale 1.5 is 13.5 and becomes 14.
int scaled(int size) { return int(std::lround(size * MAP_SCALE)); }

}  // namespace

TConfigValues ConfigFromGlobals() {
  TConfigValues v;
  v.Folder = CFG_LOG_FOLDER;
  v.SaveAlert = CFG_SAVEALERT;
  v.Save = CFG_SAVE;
  v.StatRefresh = CFG_STAT_REFRESH;
  v.SaveChange = CFG_SAVECHANGE;
  v.ShowAlrsOnly = CFG_SHOWALRS_ONLY;
  v.NoParams = CFG_NO_PARAMS;
  v.RegRefresh = CFG_REG_REFRESH;
  v.RegStat = CFG_REG_STAT;
  // Walking the dictionary names gives RegChecked in dictionary order and leaves out stored names
  // that the dictionary does not have.
  const auto names = RegParamNames();
  for (const std::string& n : names)
    if (std::find(CFG_FILTER_REG.begin(), CFG_FILTER_REG.end(), n) != CFG_FILTER_REG.end()) v.RegChecked.push_back(n);
  v.Req2U = CFG_2U_REQ_COUNTER;
  v.UdpTime = CFG_2U_SENDER_TIME;
  v.Req3U = CFG_3U_REQ_COUNTER;
  v.Time3U = CFG_3U_SENDER_TIME;
  v.TimeReg = CFG_TIMEPOLL_REG;
  v.ReqPing = CFG_ALIEN_REQ_COUNTER;
  v.SoundOff = CFG_SOUNDOFF;
  v.ShowMessage = CFG_SHOWMESSAGE;
  for (std::size_t i = 0; i < 3; ++i) v.Fonts[i] = FONTS[i];
  // The main size is brought into its allowed range here; the other numbers are copied as they
  // are.
  v.MainSize = clamp_to(FONTS[3].Size, CFG_RANGE_MAIN_FONT_SIZE);
  return v;
}

void DefaultFonts(TConfigValues& v) {
  v.MainSize = 8;
  for (int i = 0; i < 3; ++i) v.Fonts[std::size_t(i)] = DefaultFont(i);
}

std::vector<std::string> RegParamNames() {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  const TSLOT_MIBPar_AR& dict = MIB_PARS[BRD_DK01];
  // Dictionary entries are numbered from 1 to Count, both included.
  for (int i = 1; i <= dict.Count; ++i) {
    const std::string& n = dict.Names[i].Name;
    if (n.empty() || n == "Present" || n == "AS" || n == "UAS") continue;
    if (seen.insert(n).second) out.push_back(n);
  }
  return out;
}

// ---------------------------------------------------------------------------------
// Accounts
// ---------------------------------------------------------------------------------

bool notAdmin(std::string_view name) {
  static const char* const kAdminNames[] = {"Admin",  "admin",  "administrator", "Administrator",
                                            "админ", "Админ", "администратор", "Администратор"};
  for (const char* a : kAdminNames)
    if (name == a) return false;
  return true;
}

int inUser(std::string_view name) {
  for (std::size_t i = 0; i < USERS.size(); ++i)
    if (USERS[i].Login == name) return int(i);
  return -1;
}

TAddUserItem AddUserItem(int user_index) {
  if (user_index >= 0) return {"Редакторовать пользователя", 1, true};
  return {"Добавить пользователя", 0, false};
}

const char* UserAddCaption(int user_index) {
  return user_index >= 0 ? "Редактирование пользователя" : "Добавить пользователя";
}

std::string UserAddErrors(std::string_view login, std::string_view password, int user_index) {
  // An edited account keeps its password when the field is left empty.
  const bool need_password = user_index < 0 || std::size_t(user_index) >= USERS.size();
  // Each fault on a line of its own.
  std::string err;
  const auto add = [&err](const char* text) { err += (err.empty() ? "" : "\n") + std::string(text); };
  // When both fields are empty and a password is needed, one message stands in for the two
  // separate ones.
  if (login.empty() && password.empty() && need_password) {
    add("Введите данные!");
  } else {
    if (login.empty()) add("Не указано имя пользователя!");
    if (password.empty() && need_password) add("Не указан пароль!");
  }
  if (!login.empty()) {
    const int found = inUser(login);
    // Administrator names count as taken. An edited account may keep its own login: with
    // user_index 2, a login found at 2 passes, while one found at 0 is refused.
    if (!notAdmin(login) || (found >= 0 && found != user_index)) add("Пользователь с таким именем уже существует!");
  }
  return err;
}

// USERS is changed only after all checks pass. An index at or past the end of USERS is handled
// like -1 and appends a new account; UserAddErrors uses the same test, so a password is then
// required.
std::string UserAddOk(std::string_view login, std::string_view password, int user_index) {
  std::string err = UserAddErrors(login, password, user_index);
  if (!err.empty()) return err;
  if (user_index < 0 || std::size_t(user_index) >= USERS.size()) {
    TUser u;
    u.Login = std::string(login);
    set_password(u, password);
    USERS.push_back(std::move(u));
  } else {
    TUser& u = USERS[std::size_t(user_index)];
    u.Login = std::string(login);
    if (!password.empty()) set_password(u, password);
  }
  return {};
}

// Indexes past the removed account shift down by one: after index 1 is removed, the account that
// was at 3 is at 2. An index kept from before the call must be looked up again.
bool move_User(int index) {
  if (index < 0 || std::size_t(index) >= USERS.size()) return false;
  USERS.erase(USERS.begin() + index);
  return true;
}

// ---------------------------------------------------------------------------------
// OK
// ---------------------------------------------------------------------------------

void ApplyFontsToMap() {
  const bool map_bold = (FONTS[0].Style & fsBold) != 0;
  const bool label_bold = (FONTS[1].Style & fsBold) != 0;
  for (int n = 1; n <= DEV_MAX; ++n) {
    if (!DEVS[n].Used) continue;
    TNodeCtls& c = NODE_CTLS[n];
    // The labels are measured before SetCoords, which is given the name label along with the
    // plate. The width is then known, so the pending mark is cleared.
    measure(c.NameLabel, scaled(FONTS[0].Size), map_bold);
    c.NameWidthPending = false;
    measure(c.StatLabel, scaled(FONTS[1].Size), label_bold);
    SetCoords(c.Plate, c.NameLabel);
    DEV_SHAPE_SET_COORDS(n);
  }
  for (TStructGr& g : GROUPS) {
    if (!g.Used) continue;
    measure(g.NameLabel, FONTS[0].Size, map_bold);
    g.NameWidthPending = false;
    SetCoords(g.Plate, g.NameLabel);
  }
  for (TParamLabel& l : PARAM_LABELS) measure(l.Lbl, scaled(FONTS[1].Size), label_bold);
}

// The globals are set before any hook runs, so a hook that reads the settings finds the new ones.
// The maps hook comes after ApplyFontsToMap, so that the labels already have their new sizes when
// the maps are drawn. Each hook may be left empty.
void CopyToMain(const TConfigValues& v, const TConfigApply& apply) {
  set_globals(v);
  if (!v.NoParams && apply.only_alarms_off) apply.only_alarms_off();
  if (apply.timers) apply.timers();
  if (apply.main_font) apply.main_font();
  ApplyFontsToMap();
  if (apply.maps) apply.maps();
  // Accounts without a password get the default one (hashed when the file is written).
  for (TUser& u : USERS)
    if (u.Password.empty()) set_password(u, CFG_DEFAULT_USER_PASS);
}

bool ConfigOk(const TConfigValues& v, const TConfigApply& apply) {
  // Calling an empty std::function throws, so the hook is tested first.
  const auto error = [&](const std::string& text) {
    if (apply.error) apply.error(text);
  };
  // With RegStat off, the stored list of names stays as it was.
  if (v.RegStat) CFG_FILTER_REG = v.RegChecked;
  if (!CheckDir(v.Folder)) {
    error("Указана неккоректная директория!");
    return false;
  }
  {
    // With an error code passed in, these calls report failure by their result and do not throw.
    // If the "log" folder cannot be made, a message is shown and saving goes on.
    std::error_code ec;
    const auto log = std::filesystem::path(v.Folder) / "log";
    if (!std::filesystem::is_directory(log, ec) && !std::filesystem::create_directory(log, ec))
      error("Невозможно происзвести запись в данный каталог!");
  }
  // The writer writes the settings in memory: they take the dialog's values first and
  // go back to what they were when the file cannot be written.
  const TConfigValues before = ConfigFromGlobals();
  // ConfigFromGlobals leaves AdminPass empty, and set_globals skips an empty password. Restoring
  // the earlier values would therefore not bring the old password hash back, so it is kept
  // separately.
  const std::string admin_before = CFG_ADMIN_PASS;
  set_globals(v);
  std::string err;
  if (!ConfSave(&err)) {
    set_globals(before);
    CFG_ADMIN_PASS = admin_before;
    error("Не удалось записать файл настроек config.ini: " + err);
    return false;
  }
  // A copy is needed because v is const. With the password cleared, CopyToMain does not set it a
  // second time.
  TConfigValues applied = v;
  applied.AdminPass.clear();  // already hashed into CFG_ADMIN_PASS and written
  CopyToMain(applied, apply);
  if (apply.timers) apply.timers();
  return true;
}
