/*
 * Loads and changes the key=value settings file. LoadSettings reads the bytes and passes them to
 * ParseSettings, which overwrites just the members whose keys it finds, so the caller's defaults
 * survive for the rest. WriteSetting changes one key by rebuilding the whole text and replacing
 * the file.
 */
#include "core/settings.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/nodes.h"
#include "core/safe_file.h"
#include "ini/ini_file.h"
#include "proc/prog_dir.h"
#include "text/cp1251.h"

namespace gleanix {

namespace fs = std::filesystem;

fs::path ProgramFolder() { return plat::program_dir("GLEANIX_HOME"); }

fs::path SettingsPath(const fs::path& programFolder) { return DataFolder(programFolder) / "config.ini"; }

bool ParseLeadingInt(std::string_view text, int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    neg = text[i] == '-';
    ++i;
  }
  int64_t v = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i] - '0');
    // Stops before v can overflow, yet lets 2147483648 through, since with a minus sign it is the
    // valid INT32_MIN; the check after the sign is applied refuses it as a positive number.
    if (v > int64_t(INT32_MAX) + 1) return false;
    any = true;
    ++i;
  }
  if (!any) return false;
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = int32_t(v);
  return true;
}

// When a key occurs twice the later line wins; a number that cannot be read leaves the earlier
// value.
void ParseSettings(std::string_view bytes, Settings& s) {
  for (std::string_view line : SplitLines(bytes)) {
    if (line.starts_with(kKeyFolder)) {
      s.saveFolder = plat::cp1251_to_utf8(line.substr(kKeyFolder.size()));
    } else if (line.starts_with(kKeyNumber)) {
      int32_t v;
      if (ParseLeadingInt(line.substr(kKeyNumber.size()), v)) s.keptCount = v;
    } else if (line.starts_with(kKeyBackup)) {
      int32_t v;
      // Only the low byte is kept: 257 becomes 1 and 256 becomes 0.
      if (ParseLeadingInt(line.substr(kKeyBackup.size()), v)) s.saveRepeats = uint8_t(uint32_t(v) & 0xFFu);
    } else if (line.starts_with(kKeyTime)) {
      s.taskTime = plat::cp1251_to_utf8(line.substr(kKeyTime.size()));
    }
  }
}

void LoadSettings(const fs::path& programFolder, Settings& s) {
  std::string bytes;
  if (!plat::read_file(SettingsPath(programFolder), bytes)) return;
  ParseSettings(bytes, s);
  if (!s.saveFolder.empty()) {
    std::error_code ec;
    // Only the value in memory is cleared; the file keeps the path, so a folder that is back at
    // the next load is used again.
    if (!fs::exists(fs::path(s.saveFolder), ec)) s.saveFolder.clear();
  }
}

bool WriteSetting(const fs::path& programFolder, std::string_view key, std::string_view value,
                  std::string* err) {
  std::error_code ec;
  fs::create_directory(DataFolder(programFolder), ec);
  const fs::path file = SettingsPath(programFolder);
  const std::string newLine = std::string(key) + plat::utf8_to_cp1251(value);
  // Replacing by rename would put a regular file in a link's place, so anything but a regular file
  // is refused first.
  if (!IsAbsentOrRegular(file, err)) return false;

  std::string out;
  if (fs::exists(file, ec)) {
    std::string bytes;
    if (!plat::read_file(file, bytes, err)) return false;
    bool found = false;
    for (std::string_view line : SplitLines(bytes)) {
      // Each line with the key is replaced, so a duplicate further down cannot bring back the old
      // value on loading.
      if (line.starts_with(key)) {
        out += newLine;
        found = true;
      } else {
        out += line;
      }
      // SplitLines has removed the line ends, so files with bare LF or an unfinished last line
      // come out with CR LF throughout.
      out += "\r\n";
    }
    if (!found) out += newLine + "\r\n";
  } else {
    out = newLine + "\r\n";
  }
  return plat::write_file_atomic(file, out, 0644, err);
}

bool DeleteSettings(const fs::path& programFolder, std::string* err) {
  std::error_code ec;
  fs::remove(SettingsPath(programFolder), ec);
  // remove reports a missing file through its return value, not through ec.
  if (ec && err) *err = ec.message();
  return !ec;
}

}  // namespace gleanix
