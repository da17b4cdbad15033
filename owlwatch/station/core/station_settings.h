// The station settings file "config.ini" (PROG_DIR + "config.ini"): its reader
// ConfLoad, its writer ConfSave, the polled-parameter sections, the main window
// geometry, the log folder check, and the user accounts with their passwords.
//
// The CFG_ globals themselves are declared in cfg_globals.h (the engine reads them);
// this library adds the ones only the station uses: the administrator password, the
// user accounts, the default user password and the four fonts.
//
// File format: INI text in Windows-1251 with CRLF line ends, sections and keys in the
// writer's order (see ConfSave). Logins are base64 of their CP1251 bytes. Passwords
// are stored as salted yescrypt hashes ("$y$..."); a password still in the old form
// (base64 of the CP1251 text) is replaced by a hash as soon as ConfLoad reads it, in
// memory and in the file. The file is written to a temporary name and renamed over the
// old one, with mode 0600, so a crash never leaves half a file and other users cannot
// read it; a file found with wider rights is set to 0600 when read.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cfg_globals.h"
#include "ini/ini_file.h"
#include "str_utils.h"

// ---------------------------------------------------------------------------------
// Accounts and passwords
// ---------------------------------------------------------------------------------

// One user account. Password is the stored form, never the plain text: a crypt hash
// (begins with "$"), the old base64 form read from an older file (never begins with
// "$"), or empty for an account that has no password yet (the writer gives it
// CFG_DEFAULT_USER_PASS). Use check_password / set_password; never show or log it.
struct TUser {
  std::string Login;
  std::string Password;
};
extern std::vector<TUser> USERS;

// Administrator password ([Admin] Password) in the same stored form; empty = the
// administrator has an empty password (the default). The settings dialog cannot show
// it: it offers an empty field and calls set_admin_password only when one is typed.
extern std::string CFG_ADMIN_PASS;

// Password given to an account whose password is empty. It is a setting kept outside
// config.ini: the environment variable OWLWATCH_DEFAULT_USER_PASS when set and not
// empty, else "quillfen". ConfLoad reads it (LoadDefaultUserPass).
extern std::string CFG_DEFAULT_USER_PASS;
constexpr const char* DEFAULT_USER_PASS_ENV = "OWLWATCH_DEFAULT_USER_PASS";
constexpr const char* DEFAULT_USER_PASS_DEFAULT = "quillfen";
void LoadDefaultUserPass();

// A new salted yescrypt hash of plain (UTF-8). Throws std::runtime_error when the
// system cannot make one.
std::string HashPassword(std::string_view plain);
// True for a stored value in hash form.
bool IsPasswordHash(std::string_view stored);
// Whether plain is the password of a stored value (hash, old base64 form or empty).
bool check_password(std::string_view stored, std::string_view plain);
bool check_password(const TUser& user, std::string_view plain);
bool check_admin_password(std::string_view plain);
// Stores plain as a new hash (empty plain: no password).
void set_password(TUser& user, std::string_view plain);
void set_admin_password(std::string_view plain);
// Index in USERS of the first account whose login equals login exactly and whose
// password is plain; -1 when none.
int FindUser(std::string_view login, std::string_view plain);

// ---------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------

// The platform's "window text" system colour as stored in the file.
constexpr int32_t clWindowText = -2147483640;

struct TFontCfg {
  int32_t Size = 8;
  std::string Name;
  int32_t Color = clWindowText;
  TFontStyles Style = 0;  // fsBold | fsItalic | fsUnderline | fsStrikeOut
};
// 0 map font (names on the maps), 1 label font, 2 table font, 3 main font (size only:
// tree and alarm grid; the grid's row height is this size + 10).
extern std::array<TFontCfg, 4> FONTS;
TFontCfg DefaultFont(int index);
// Font sizes other than the main font's are kept within this range when read.
constexpr TCfgRange CFG_RANGE_FONT_SIZE{1, 200};

// ---------------------------------------------------------------------------------
// The file
// ---------------------------------------------------------------------------------

std::filesystem::path ConfPath();  // PROG_DIR + "config.ini"

// Reads the whole file into the globals; a missing file gives every default, a broken
// one gives the default for every key it cannot read. A file that is there but cannot be
// read (a folder, a pipe, a device, a link to nothing, no right to read it) is never
// taken for a missing one: ConfLoad returns false with err holding the message for the
// staff (what, where, why), and the start must stop. It never blocks: only a regular
// file is read, opened without waiting. Numbers are clamped to the
// ranges of the settings dialog (cfg_globals.h); ports out of range fall back to their
// defaults. Every correction is written to the debug log. Passwords of the old form
// (and accounts without a password, which get CFG_DEFAULT_USER_PASS) are hashed at
// once and their values rewritten in the file (mode 0600); a file with wider rights
// than 0600 is set to 0600. The log folder is checked
// (and its "log" folder created); an unusable one falls back to PROG_DIR.
bool ConfLoad(std::string* err = nullptr);

// The writer: rewrites the whole file from the globals (the settings dialog sets them
// first), in this order: Statistic/Folder, Statistic/Refresh time, Admin/Password,
// Admin/SoundOff, Admin/ShowMessage, DEV 2U/Request counter, DEV 2U/UDP sender time,
// DEV 3U/3U sender time, DEV 3U/TimePoll_REG, DEV 3U/3U Request counter, DEV Alien/
// Request counter, Statistic/Save, SaveChange, SaveAlert, Regenerators/Statistic,
// Regenerators/Refresh time, Statistic/ShowALRS_only, NO_PARAMS; FilterRegenerators
// (only while CFG_REG_STAT); FilterGroup, FilterIP, FilterBrd, FilterParam (only while
// CFG_SAVECHANGE); Users; SNMP/TRAP_PORT; DEV 2U/SRV_PORT; Map font, Label font, Table
// font, Main font; the NOT_POLL BRD sections; NOT_POLL_PARAMS/POLL_ALL. The "Main
// window" section is not written (the next exit writes it again). Every other section
// of the old file (the scan's "[Scan]", anything added by hand) is kept as it stands; an
// old file that exists but cannot be read is never replaced (false).
// Passwords still in the old form, and accounts without a password (which get
// CFG_DEFAULT_USER_PASS), are hashed, in memory too. Returns false with err filled
// when the file cannot be written; the old file is then untouched.
bool ConfSave(std::string* err = nullptr);

// Polled-parameter sections on an open INI: for every board kind 1..23 and every name
// of its dictionary, PollDef := (integer under the name in "NOT_POLL BRD " + model
// name, default 1) == 1; then CFG_POLL_ALL := NOT_POLL_PARAMS/POLL_ALL (default true).
void fFilter_OpenCfg(const plat::IniFile& ini);
// Writes 0 under every name whose PollDef is 0, then NOT_POLL_PARAMS/POLL_ALL.
void fFilter_SaveCfg(plat::IniFile& ini);

// True when a file can be created in folder (a temporary file holding the line
// "My first file!!!" is written, closed and deleted). An empty folder text is false.
bool CheckDir(const std::string& folder);
// The journal folder: CFG_LOG_FOLDER + "log".
std::filesystem::path LogDir();

// Main window geometry ([Main window]; written at exit only).
struct TMainWinParam {
  int32_t Left = 0, Top = 0, Width = 841, Height = 611;
  int32_t PanelTreeW = 0, PanelGroupW = 0, PanelAlarmH = 0;
};
// Width (841) and Height (611) first, then Left and Top (centred on the screen by
// default), then the three panel sizes (default: those in current). Values are kept
// within +-32000 so a broken file cannot ask for absurd windows.
TMainWinParam LoadMainWinParam(int screen_width, int screen_height, const TMainWinParam& current);
// Writes the section into the file, keeping everything else; false with err when the
// file cannot be written.
bool SaveMainWinParam(const TMainWinParam& p, std::string* err = nullptr);

// Frees the settings held in memory at exit: administrator password and log folder
// emptied, filter lists and accounts emptied, fonts back to defaults.
void FreeConf();
