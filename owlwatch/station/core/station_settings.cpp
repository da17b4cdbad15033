#include "station_settings.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "mib_dict.h"
#include "mlog.h"
#include "text/cp1251.h"

std::vector<TUser> USERS;
std::string CFG_ADMIN_PASS;
std::string CFG_DEFAULT_USER_PASS = DEFAULT_USER_PASS_DEFAULT;
std::array<TFontCfg, 4> FONTS = {DefaultFont(0), DefaultFont(1), DefaultFont(2), DefaultFont(3)};

namespace {

constexpr const char* kConfFile = "config.ini";
constexpr const char* kMainWindow = "Main window";
const char* const kFontSections[3] = {"Map font", "Label font", "Table font"};

void log_fix(const std::string& what) { mLog("config.ini: " + what, true); }

// An integer setting clamped to its dialog range; a value that is not a number gives
// the default.
int32_t read_clamped(const plat::IniFile& ini, const char* section, const char* key, int32_t def, TCfgRange r) {
  const std::string where = std::string("[") + section + "] " + key;
  if (ini.has_key(section, key) && !plat::parse_int_text(ini.read_string(section, key)))
    log_fix(where + " is not a number, default " + std::to_string(def) + " taken");
  int64_t v = ini.read_int64(section, key, def);
  const int64_t before = v;
  if (fMinMax(v, r.min, r.max))
    log_fix(where + "=" + std::to_string(before) + " outside " + std::to_string(r.min) + ".." +
            std::to_string(r.max) + ", " + std::to_string(v) + " taken");
  return int32_t(v);
}

// A port: a value outside its range gives the default.
uint16_t read_port(const plat::IniFile& ini, const char* section, const char* key, uint16_t def, TCfgRange r) {
  const int64_t v = ini.read_int64(section, key, def);
  if (v < r.min || v > r.max) {
    log_fix(std::string("[") + section + "] " + key + "=" + std::to_string(v) + " is not a usable port, " +
            std::to_string(def) + " taken");
    return def;
  }
  return uint16_t(v);
}

// Keys of the form prefix + "[" + n + "]" (n a decimal number >= 0), ordered by n. A
// file written by ConfSave numbers them 1..count without gaps; reading them by their
// numbers keeps every entry of a hand-edited file too.
std::vector<std::pair<long, std::string>> numbered_keys(const plat::IniFile& ini, std::string_view section,
                                                        std::string_view prefix) {
  std::vector<std::pair<long, std::string>> out;
  const std::string fprefix = plat::ini_fold(prefix) + "[";
  for (const std::string& key : ini.keys(section)) {
    const std::string f = plat::ini_fold(key);
    if (f.size() < fprefix.size() + 2 || f.compare(0, fprefix.size(), fprefix) != 0 || f.back() != ']') continue;
    const std::string digits = f.substr(fprefix.size(), f.size() - fprefix.size() - 1);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    out.emplace_back(std::stol(digits), key);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::vector<std::string> read_list(const plat::IniFile& ini, const char* section, const char* prefix) {
  std::vector<std::string> list;
  for (const auto& [n, key] : numbered_keys(ini, section, prefix)) list.push_back(ini.read_string(section, key));
  return list;
}

void write_list(plat::IniFile& ini, const char* section, const char* prefix, const std::vector<std::string>& list) {
  for (std::size_t i = 0; i < list.size(); ++i)
    ini.write_string(section, std::string(prefix) + "[" + std::to_string(i + 1) + "]", list[i]);
}

// The old stored form of a password: base64 of its CP1251 bytes.
std::string legacy_form(std::string_view plain) { return plat::base64_encode_text(plain); }

// A stored value as the file holds it: hash as is, else (old form) checked as base64;
// a value that is not valid base64 was typed by hand and is taken as the plain text.
std::string stored_from_file(const std::string& value, const std::string& what) {
  if (value.empty() || IsPasswordHash(value)) return value;
  std::string plain;
  if (plat::base64_decode_text(value, plain)) return value;
  log_fix(what + " is not base64, taken as typed");
  return legacy_form(value);
}

// The hash form of a stored value (hashing an old form or an empty one as given).
std::string to_hash_form(const std::string& stored, std::string_view plain_if_empty) {
  if (IsPasswordHash(stored)) return stored;
  if (stored.empty()) return HashPassword(plain_if_empty);
  std::string plain;
  if (!plat::base64_decode_text(stored, plain)) plain = stored;
  return HashPassword(plain);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void clamp_geometry(int32_t& v, int32_t lo, int32_t hi) { fMinMax(v, lo, hi); }

// Passwords still in the old form are replaced by hashes as soon as they are read, in
// memory and in the file (only the password values change; the file is rewritten
// atomically with mode 0600). users_keys holds the file's key of each account's
// password. A file that cannot be rewritten keeps its old form until the next try;
// the accounts work either way.
void rehash_legacy_passwords(plat::IniFile& ini, const std::vector<std::string>& users_keys) {
  bool changed = false;
  try {
    if (!CFG_ADMIN_PASS.empty() && !IsPasswordHash(CFG_ADMIN_PASS)) {
      CFG_ADMIN_PASS = to_hash_form(CFG_ADMIN_PASS, "");
      ini.write_string("Admin", "Password", CFG_ADMIN_PASS);
      changed = true;
    }
    for (std::size_t i = 0; i < USERS.size() && i < users_keys.size(); ++i) {
      if (IsPasswordHash(USERS[i].Password)) continue;
      USERS[i].Password = to_hash_form(USERS[i].Password, CFG_DEFAULT_USER_PASS);
      ini.write_string("Users", users_keys[i], USERS[i].Password);
      changed = true;
    }
  } catch (const std::exception& ex) {
    log_fix(std::string("passwords not hashed: ") + ex.what());
  }
  if (!changed) return;
  std::string err;
  if (ini.save(ConfPath(), 0600, &err))
    log_fix("passwords of the old form replaced by hashes");
  else
    log_fix("passwords hashed in memory, file not rewritten: " + err);
}

// A file holding password hashes is for its owner only: wider rights are taken back.
void restrict_conf_rights() {
  struct stat st{};
  if (::stat(ConfPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) return;
  char was[8];
  std::snprintf(was, sizeof was, "%04o", unsigned(st.st_mode & 07777));
  if (::chmod(ConfPath().c_str(), 0600) == 0)
    log_fix(std::string("rights were ") + was + ", set to 0600");
  else
    log_fix(std::string("rights are ") + was + " and cannot be set to 0600: " + std::strerror(errno));
}

// The sections ConfSave writes from the settings in memory, whole: what they held
// before is replaced, even when the writer leaves them out this time (the filter lists
// of a switched-off journal, the polled-parameter sections, "Main window" until the next
// exit). Every other section of the file is kept by a save.
bool WriterOwns(std::string_view section) {
  static const char* const kOwned[] = {"Statistic",   "Admin",       "DEV 2U",     "DEV 3U",
                                       "DEV Alien",   "Regenerators", "FilterRegenerators",
                                       "FilterGroup", "FilterIP",    "FilterBrd",  "FilterParam",
                                       "Users",       "SNMP",        "Map font",   "Label font",
                                       "Table font",  "Main font",   "NOT_POLL_PARAMS", kMainWindow};
  const std::string f = plat::ini_fold(section);
  for (const char* owned : kOwned)
    if (f == plat::ini_fold(owned)) return true;
  return f.rfind("not_poll brd ", 0) == 0;
}

// True when there is no file at path at all (not even a symbolic link). A name whose
// presence cannot be checked is not missing: why says what stood in the way.
bool ConfMissing(const std::filesystem::path& path, std::string& why) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) return false;
  if (errno == ENOENT) return true;
  why = std::strerror(errno);
  return false;
}

// The start-up message for a settings file that is there but cannot be read: what,
// where and why, in the words of the staff.
std::string ConfUnreadableText(const std::filesystem::path& path, const std::string& system_why) {
  std::string why;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0)
    why = errno == ENOENT ? "это символическая ссылка на файл, которого нет"
                          : "нет доступа (" + std::string(std::strerror(errno)) + ")";
  else if (S_ISDIR(st.st_mode))
    why = "на его месте папка, а не файл";
  else if (S_ISFIFO(st.st_mode))
    why = "на его месте именованный канал, а не файл";
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    why = "на его месте устройство, а не файл";
  else if (S_ISSOCK(st.st_mode))
    why = "на его месте сокет, а не файл";
  else if (::access(path.c_str(), R_OK) != 0)
    why = "нет прав на чтение";
  else
    why = "ошибка чтения (" + system_why + ")";
  return "Файл настроек не может быть прочитан:\n" + path.string() + "\n" + "Причина: " + why +
         ".\n\nПрограмма не запущена: без файла настроек она работала бы с настройками по "
         "умолчанию, в том числе с пустым паролем администратора. Исправьте файл и запустите "
         "программу снова.";
}

}  // namespace

// ---------------------------------------------------------------------------------
// Passwords
// ---------------------------------------------------------------------------------

void LoadDefaultUserPass() {
  const char* env = std::getenv(DEFAULT_USER_PASS_ENV);
  CFG_DEFAULT_USER_PASS = env && *env ? env : DEFAULT_USER_PASS_DEFAULT;
}

std::string HashPassword(std::string_view plain) {
  std::unique_ptr<char, decltype(&std::free)> salt(crypt_gensalt_ra("$y$", 0, nullptr, 0), &std::free);
  if (!salt) throw std::runtime_error(std::string("no password salt: ") + std::strerror(errno));
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const std::string phrase(plain);
  const char* hash = crypt_r(phrase.c_str(), salt.get(), data.get());
  if (!hash || hash[0] != '$') throw std::runtime_error("password hashing failed");
  return hash;
}

bool IsPasswordHash(std::string_view stored) { return !stored.empty() && stored[0] == '$'; }

bool check_password(std::string_view stored, std::string_view plain) {
  if (stored.empty()) return plain.empty();
  if (IsPasswordHash(stored)) {
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const std::string phrase(plain), setting(stored);
    const char* hash = crypt_r(phrase.c_str(), setting.c_str(), data.get());
    return hash && hash[0] == '$' && constant_time_equal(hash, stored);
  }
  std::string decoded;
  if (!plat::base64_decode_text(stored, decoded)) return false;
  return constant_time_equal(decoded, plain);
}

bool check_password(const TUser& user, std::string_view plain) { return check_password(user.Password, plain); }
bool check_admin_password(std::string_view plain) { return check_password(CFG_ADMIN_PASS, plain); }

void set_password(TUser& user, std::string_view plain) { user.Password = plain.empty() ? "" : HashPassword(plain); }
void set_admin_password(std::string_view plain) { CFG_ADMIN_PASS = plain.empty() ? "" : HashPassword(plain); }

int FindUser(std::string_view login, std::string_view plain) {
  for (std::size_t i = 0; i < USERS.size(); ++i)
    if (USERS[i].Login == login && check_password(USERS[i], plain)) return int(i);
  return -1;
}

// ---------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------

TFontCfg DefaultFont(int index) {
  TFontCfg f;
  f.Size = 8;
  f.Color = clWindowText;
  if (index == 0) {
    f.Name = "Arial";
    f.Style = fsBold;
  } else if (index == 1 || index == 2) {
    f.Name = "Courier New";
  }
  return f;
}

// ---------------------------------------------------------------------------------
// The file
// ---------------------------------------------------------------------------------

std::filesystem::path ConfPath() {
  if (PROG_DIR.empty()) PROG_DIR_INIT();
  return std::filesystem::path(PROG_DIR) / kConfFile;
}

bool CheckDir(const std::string& folder) {
  if (folder.empty()) return false;
  std::string tmpl = (std::filesystem::path(folder) / "test.txt.XXXXXX").string();
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  static constexpr char kLine[] = "My first file!!!\r\n";
  const bool wrote = ::write(fd, kLine, sizeof(kLine) - 1) == ssize_t(sizeof(kLine) - 1);
  const bool closed = ::close(fd) == 0;
  const bool removed = ::unlink(tmpl.c_str()) == 0;
  return wrote && closed && removed;
}

std::filesystem::path LogDir() { return std::filesystem::path(CFG_LOG_FOLDER) / "log"; }

void fFilter_OpenCfg(const plat::IniFile& ini) {
  for (int k = 1; k <= BRD_KINDS; ++k) {
    const std::string section = "NOT_POLL BRD " + SLOT_GET_BRDNAME(k);
    TSLOT_MIBPar_AR& dict = MIB_PARS[k];
    for (int i = 1; i <= dict.Count; ++i) {
      TParNames& e = dict.Names[i];
      e.PollDef = ini.read_int(section, e.Name, 1) == 1 ? 1 : 0;
    }
  }
  CFG_POLL_ALL = ini.read_bool("NOT_POLL_PARAMS", "POLL_ALL", true);
}

void fFilter_SaveCfg(plat::IniFile& ini) {
  for (int k = 1; k <= BRD_KINDS; ++k) {
    const std::string section = "NOT_POLL BRD " + SLOT_GET_BRDNAME(k);
    const TSLOT_MIBPar_AR& dict = MIB_PARS[k];
    for (int i = 1; i <= dict.Count; ++i)
      if (dict.Names[i].PollDef == 0) ini.write_int(section, dict.Names[i].Name, 0);
  }
  ini.write_bool("NOT_POLL_PARAMS", "POLL_ALL", CFG_POLL_ALL);
}

bool ConfLoad(std::string* err) {
  if (PROG_DIR.empty()) PROG_DIR_INIT();
  LoadDefaultUserPass();
  plat::IniFile ini;
  std::string why;
  const bool missing = ConfMissing(ConfPath(), why);
  if (!missing && (!why.empty() || !ini.load(ConfPath(), &why))) {
    // Defaults would open the administrator's account with an empty password: the
    // caller stops the start instead.
    log_fix("cannot be read (" + why + ")");
    if (err) *err = ConfUnreadableText(ConfPath(), why);
    return false;
  }
  const bool loaded = !missing;

  CFG_SAVE = ini.read_bool("Statistic", "Save", false);
  CFG_SAVEALERT = ini.read_bool("Statistic", "SaveAlert", true);
  CFG_SAVECHANGE = ini.read_bool("Statistic", "SaveChange", false);
  CFG_SHOWALRS_ONLY = ini.read_bool("Statistic", "ShowALRS_only", false);
  CFG_NO_PARAMS = ini.read_bool("Statistic", "NO_PARAMS", false);
  CFG_ADMIN_PASS = stored_from_file(ini.read_string("Admin", "Password"), "[Admin] Password");
  CFG_SOUNDOFF = ini.read_bool("Admin", "SoundOff", false);
  CFG_SHOWMESSAGE = ini.read_bool("Admin", "ShowMessage", false);
  CFG_2U_REQ_COUNTER = read_clamped(ini, "DEV 2U", "Request counter", 20, CFG_RANGE_2U_REQ_COUNTER);
  CFG_3U_REQ_COUNTER = read_clamped(ini, "DEV 3U", "3U Request counter", 2, CFG_RANGE_3U_REQ_COUNTER);
  CFG_ALIEN_REQ_COUNTER = read_clamped(ini, "DEV Alien", "Request counter", 3, CFG_RANGE_ALIEN_REQ_COUNTER);
  CFG_2U_SENDER_TIME = read_clamped(ini, "DEV 2U", "UDP sender time", 500, CFG_RANGE_2U_SENDER_TIME);
  CFG_3U_SENDER_TIME = read_clamped(ini, "DEV 3U", "3U sender time", 500, CFG_RANGE_3U_SENDER_TIME);
  CFG_TIMEPOLL_REG = read_clamped(ini, "DEV 3U", "TimePoll_REG", 1, CFG_RANGE_TIMEPOLL_REG);
  CFG_TIMEPOLL_REG_SEC = CFG_TIMEPOLL_REG * 3600 - 30;
  CFG_REG_STAT = ini.read_bool("Regenerators", "Statistic", false);

  // Log folder: its "log" folder is created when missing; a folder that cannot be
  // written falls back to the program folder.
  CFG_LOG_FOLDER = ini.read_string("Statistic", "Folder", PROG_DIR);
  // Only "log" itself is created: a folder that does not exist is not made up.
  auto make_log_dir = [] {
    std::error_code ec;
    if (!CFG_LOG_FOLDER.empty() && !std::filesystem::exists(LogDir(), ec)) std::filesystem::create_directory(LogDir(), ec);
  };
  make_log_dir();
  if (!CheckDir(CFG_LOG_FOLDER)) {
    if (CFG_LOG_FOLDER != PROG_DIR)
      log_fix("log folder \"" + CFG_LOG_FOLDER + "\" cannot be written, program folder taken");
    CFG_LOG_FOLDER = PROG_DIR;
    make_log_dir();
  }

  CFG_STAT_REFRESH = read_clamped(ini, "Statistic", "Refresh time", 5, CFG_RANGE_STAT_REFRESH);
  CFG_REG_REFRESH = read_clamped(ini, "Regenerators", "Refresh time", 4, CFG_RANGE_REG_REFRESH);

  CFG_FILTER_REG = read_list(ini, "FilterRegenerators", "ParamName");
  CFG_FILTER_GROUP = read_list(ini, "FilterGroup", "GroupName");
  CFG_FILTER_IP = read_list(ini, "FilterIP", "IP");
  CFG_FILTER_BRD = read_list(ini, "FilterBrd", "BrdName");
  CFG_FILTER_PARAM = read_list(ini, "FilterParam", "ParamName");

  USERS.clear();
  std::vector<std::string> users_keys;
  for (const auto& [n, key] : numbered_keys(ini, "Users", "Login")) {
    const std::string login64 = ini.read_string("Users", key);
    if (login64.empty()) continue;
    TUser u;
    if (!plat::base64_decode_text(login64, u.Login)) {
      log_fix("[Users] " + key + " is not base64, taken as typed");
      u.Login = login64;
    }
    const std::string pkey = "Password" + key.substr(5);  // same "[n]" as the login key
    const std::string pass = ini.read_string("Users", pkey);
    u.Password = pass.empty() ? legacy_form(CFG_DEFAULT_USER_PASS) : stored_from_file(pass, "[Users] " + pkey);
    USERS.push_back(std::move(u));
    users_keys.push_back(pkey);
  }

  CFG_TRAP_PORT = read_port(ini, "SNMP", "TRAP_PORT", 162, CFG_RANGE_TRAP_PORT);
  CFG_SRV_PORT = read_port(ini, "DEV 2U", "SRV_PORT", 12345, CFG_RANGE_SRV_PORT);
  CFG_RELAY_PORT = uint16_t(CFG_SRV_PORT + 1);

  for (int i = 0; i < 3; ++i) {
    const TFontCfg def = DefaultFont(i);
    TFontCfg& f = FONTS[std::size_t(i)];
    f.Size = read_clamped(ini, kFontSections[i], "Size", def.Size, CFG_RANGE_FONT_SIZE);
    f.Name = ini.read_string(kFontSections[i], "Name", def.Name);
    if (f.Name.empty()) f.Name = def.Name;
    f.Color = ini.read_int(kFontSections[i], "Color", def.Color);
    f.Style = ini.has_key(kFontSections[i], "Style") ? StringToFontStyles(ini.read_string(kFontSections[i], "Style"))
                                                      : def.Style;
  }
  FONTS[3] = DefaultFont(3);
  FONTS[3].Size = read_clamped(ini, "Main font", "Size", 8, CFG_RANGE_MAIN_FONT_SIZE);

  fFilter_OpenCfg(ini);

  if (loaded) {
    restrict_conf_rights();
    rehash_legacy_passwords(ini, users_keys);
  }
  return true;
}

bool ConfSave(std::string* err) {
  try {
    // Hash what is not hashed yet before anything is written, in memory as well: the
    // old form and accounts without a password (which get the default password).
    std::string admin = CFG_ADMIN_PASS.empty() ? std::string() : to_hash_form(CFG_ADMIN_PASS, "");
    std::vector<TUser> users = USERS;
    for (TUser& u : users) u.Password = to_hash_form(u.Password, CFG_DEFAULT_USER_PASS);

    // Sections this writer does not own (the scan's credentials, anything added by
    // hand) are kept as they stand; a file that cannot be read is never replaced.
    plat::IniFile old;
    std::string e;
    if (!old.load(ConfPath(), &e)) {
      log_fix("not written, the old file cannot be read: " + e);
      if (err) *err = e;
      return false;
    }

    plat::IniFile ini;
    ini.write_string("Statistic", "Folder", CFG_LOG_FOLDER);
    ini.write_int("Statistic", "Refresh time", CFG_STAT_REFRESH);
    ini.write_string("Admin", "Password", admin);
    ini.write_bool("Admin", "SoundOff", CFG_SOUNDOFF);
    ini.write_bool("Admin", "ShowMessage", CFG_SHOWMESSAGE);
    ini.write_int("DEV 2U", "Request counter", CFG_2U_REQ_COUNTER);
    ini.write_int("DEV 2U", "UDP sender time", CFG_2U_SENDER_TIME);
    ini.write_int("DEV 3U", "3U sender time", CFG_3U_SENDER_TIME);
    ini.write_int("DEV 3U", "TimePoll_REG", CFG_TIMEPOLL_REG);
    ini.write_int("DEV 3U", "3U Request counter", CFG_3U_REQ_COUNTER);
    ini.write_int("DEV Alien", "Request counter", CFG_ALIEN_REQ_COUNTER);
    ini.write_bool("Statistic", "Save", CFG_SAVE);
    ini.write_bool("Statistic", "SaveChange", CFG_SAVECHANGE);
    ini.write_bool("Statistic", "SaveAlert", CFG_SAVEALERT);
    ini.write_bool("Regenerators", "Statistic", CFG_REG_STAT);
    ini.write_int("Regenerators", "Refresh time", CFG_REG_REFRESH);
    ini.write_bool("Statistic", "ShowALRS_only", CFG_SHOWALRS_ONLY);
    ini.write_bool("Statistic", "NO_PARAMS", CFG_NO_PARAMS);
    if (CFG_REG_STAT) write_list(ini, "FilterRegenerators", "ParamName", CFG_FILTER_REG);
    if (CFG_SAVECHANGE) {
      write_list(ini, "FilterGroup", "GroupName", CFG_FILTER_GROUP);
      write_list(ini, "FilterIP", "IP", CFG_FILTER_IP);
      write_list(ini, "FilterBrd", "BrdName", CFG_FILTER_BRD);
      write_list(ini, "FilterParam", "ParamName", CFG_FILTER_PARAM);
    }
    for (std::size_t r = 0; r < users.size(); ++r) {
      const std::string n = "[" + std::to_string(r + 1) + "]";
      ini.write_string("Users", "Login" + n, plat::base64_encode_text(users[r].Login));
      ini.write_string("Users", "Password" + n, users[r].Password);
    }
    ini.write_int("SNMP", "TRAP_PORT", CFG_TRAP_PORT);
    ini.write_int("DEV 2U", "SRV_PORT", CFG_SRV_PORT);
    for (int i = 0; i < 3; ++i) {
      const TFontCfg& f = FONTS[std::size_t(i)];
      ini.write_int(kFontSections[i], "Size", f.Size);
      ini.write_string(kFontSections[i], "Name", f.Name);
      ini.write_int(kFontSections[i], "Color", f.Color);
      ini.write_string(kFontSections[i], "Style", FontStylesToString(f.Style));
    }
    ini.write_int("Main font", "Size", FONTS[3].Size);
    fFilter_SaveCfg(ini);
    for (const std::string& section : old.sections())
      if (!WriterOwns(section))
        for (const auto& [key, value] : old.values(section)) ini.write_string(section, key, value);

    if (!ini.save(ConfPath(), 0600, &e)) {
      log_fix("not written: " + e);
      if (err) *err = e;
      return false;
    }
    CFG_ADMIN_PASS = std::move(admin);
    for (std::size_t i = 0; i < users.size() && i < USERS.size(); ++i) USERS[i].Password = users[i].Password;
    return true;
  } catch (const std::exception& ex) {
    log_fix(std::string("not written: ") + ex.what());
    if (err) *err = ex.what();
    return false;
  }
}

TMainWinParam LoadMainWinParam(int screen_width, int screen_height, const TMainWinParam& current) {
  plat::IniFile ini;
  ini.load(ConfPath());
  TMainWinParam p;
  p.Width = ini.read_int(kMainWindow, "Width", 841);
  p.Height = ini.read_int(kMainWindow, "Height", 611);
  clamp_geometry(p.Width, 0, 32000);
  clamp_geometry(p.Height, 0, 32000);
  p.Left = ini.read_int(kMainWindow, "Left", (screen_width - p.Width) / 2);
  p.Top = ini.read_int(kMainWindow, "Top", (screen_height - p.Height) / 2);
  clamp_geometry(p.Left, -32000, 32000);
  clamp_geometry(p.Top, -32000, 32000);
  p.PanelTreeW = ini.read_int(kMainWindow, "PanelTreeW", current.PanelTreeW);
  p.PanelGroupW = ini.read_int(kMainWindow, "PanelGroupW", current.PanelGroupW);
  p.PanelAlarmH = ini.read_int(kMainWindow, "PanelAlarmH", current.PanelAlarmH);
  clamp_geometry(p.PanelTreeW, 0, 32000);
  clamp_geometry(p.PanelGroupW, 0, 32000);
  clamp_geometry(p.PanelAlarmH, 0, 32000);
  return p;
}

bool SaveMainWinParam(const TMainWinParam& p, std::string* err) {
  plat::IniFile ini;
  if (!ini.load(ConfPath(), err)) return false;  // never replace a file we could not read
  ini.write_int(kMainWindow, "Left", p.Left);
  ini.write_int(kMainWindow, "Top", p.Top);
  ini.write_int(kMainWindow, "Width", p.Width);
  ini.write_int(kMainWindow, "Height", p.Height);
  ini.write_int(kMainWindow, "PanelTreeW", p.PanelTreeW);
  ini.write_int(kMainWindow, "PanelGroupW", p.PanelGroupW);
  ini.write_int(kMainWindow, "PanelAlarmH", p.PanelAlarmH);
  return ini.save(ConfPath(), 0600, err);
}

void FreeConf() {
  CFG_ADMIN_PASS.clear();
  CFG_LOG_FOLDER.clear();
  CFG_FILTER_REG.clear();
  CFG_FILTER_GROUP.clear();
  CFG_FILTER_IP.clear();
  CFG_FILTER_BRD.clear();
  CFG_FILTER_PARAM.clear();
  for (int i = 0; i < 4; ++i) FONTS[std::size_t(i)] = DefaultFont(i);
  USERS.clear();
}
