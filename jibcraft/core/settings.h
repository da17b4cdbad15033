// The configurator's settings file: an INI file named after the executable with the
// extension ".INI", in the program folder.
#pragma once

#include <filesystem>
#include <string>

#include "ini/ini_file.h"

namespace jib {

struct MainFields;

// <program folder>/<executable name without extension>.INI
std::filesystem::path SettingsPath(const std::filesystem::path& program_dir, const std::string& exe_name);

// Reads section "Network" into the fields when the section exists.
void LoadSettings(const plat::IniFile& ini, MainFields& f);
// Writes "Test"/"CanWrite" = "1" first as a probe; only when that write succeeds the four
// "Network" keys follow. False when the file cannot be written.
bool SaveSettings(const std::filesystem::path& path, const MainFields& f);

}  // namespace jib
