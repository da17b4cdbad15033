// The collector settings file "data/config.ini": key=value lines in CP1251 with CR LF.
// A key counts only at the start of a line, so a folder path that happens to hold the
// text "Time=" is never mistaken for the start time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace gleanix {

inline constexpr std::string_view kKeyFolder = "Folder=";
inline constexpr std::string_view kKeyNumber = "Number=";
inline constexpr std::string_view kKeyBackup = "Backup=";
inline constexpr std::string_view kKeyTime = "Time=";

inline constexpr int32_t kDefaultKeptCount = 2;

struct Settings {
  std::string saveFolder;               // archive base folder; empty = program folder
  int32_t keptCount = kDefaultKeptCount;  // earlier run folders rotation keeps
  uint8_t saveRepeats = 0;              // keep repeated configurations under new names
  std::string taskTime;                 // HH:MM:SS of the daily task, or empty
};

// The program folder: GLEANIX_HOME when set, else the folder of the executable.
std::filesystem::path ProgramFolder();

std::filesystem::path SettingsPath(const std::filesystem::path& programFolder);

// Sets the members found in the file; a missing or unreadable file changes nothing.
// A "Folder=" that names nothing existing leaves saveFolder empty.
void LoadSettings(const std::filesystem::path& programFolder, Settings& s);
// The same over the file's bytes (no check of the folder's existence).
void ParseSettings(std::string_view bytes, Settings& s);

// Stores key + value (value in UTF-8; written in CP1251): every line that begins with the
// key is replaced, or the line is appended; other lines stay. Written to a temporary
// file and renamed over the old one.
bool WriteSetting(const std::filesystem::path& programFolder, std::string_view key,
                  std::string_view value, std::string* err = nullptr);

// Deletes the settings file; a missing file is no error.
bool DeleteSettings(const std::filesystem::path& programFolder, std::string* err = nullptr);

// Leading blanks, an optional sign and decimal digits up to the first other character;
// false when there is no digit or the number does not fit 32 bits.
bool ParseLeadingInt(std::string_view text, int32_t& value);

}  // namespace gleanix
