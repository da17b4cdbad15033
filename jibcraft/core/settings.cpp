/*
 * Copies the network fields of the main window to and from an INI file. LoadSettings takes over
 * the address, port and MAC only when they pass a check and otherwise leaves those fields alone;
 * SaveSettings writes the fields as they stand.
 */
#include "settings.h"

#include <cctype>

#include "main_form.h"

namespace jib {

namespace {

// "XX-XX-XX" with letters or digits: what the MAC field's input mask admits.
bool fits_mac_mask(const std::string& t) {
  if (t.size() != 8) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == 2 || i == 5) {
      if (t[i] != '-') return false;
    } else if (!std::isalnum(static_cast<unsigned char>(t[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::filesystem::path SettingsPath(const std::filesystem::path& program_dir, const std::string& exe_name) {
  std::filesystem::path name(exe_name);
  name.replace_extension(".INI");
  // Only the file name is joined: an absolute path on the right of "/" would replace program_dir.
  return program_dir / name.filename();
}

void LoadSettings(const plat::IniFile& ini, MainFields& f) {
  if (!ini.has_section("Network")) return;

  const std::string ip = ini.read_string("Network", "LocalIP", kDefaultModuleIP);
  if (IsIPv4(ip)) {
    f.txtLocalIP = ip;
    f.txtNewLocalIP = ip;  // the address field's change handler
  }

  // A missing key leaves the module's control port as it is.
  if (ini.has_key("Network", "LocalPort")) {
    const std::string port = ini.read_string("Network", "LocalPort");
    int v = 0;
    // Accepts 1001 to 65535; any other text leaves the field as it was.
    if (TryStrToIntSafe(port, v) && v > 1000 && v <= 65535) f.txtLocalPort = port;
  }

  const std::string mac = ini.read_string("Network", "MAC", "02-4E-B7-00-00-01");
  if (mac.size() > 9) {
    // Skips the nine characters of the prefix: "02-4E-B7-00-00-01" leaves "00-00-01". SaveSettings
    // puts the prefix back.
    std::string tail = mac.substr(9, 8);
    for (char& c : tail) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (fits_mac_mask(tail)) f.txtMAC = tail;
  }

  f.chkIncMAC = ini.read_bool("Network", "IncMAC", false);
}

bool SaveSettings(const std::filesystem::path& path, const MainFields& f) {
  plat::IniFile ini;
  // Loads the present file first so that its other sections and keys survive the save; when that
  // fails, writing starts from an empty file.
  if (!ini.load(path)) ini.clear();
  ini.write_string("Test", "CanWrite", "1");
  if (!ini.save(path, 0644)) return false;
  ini.write_string("Network", "LocalIP", f.txtLocalIP);
  ini.write_string("Network", "LocalPort", f.txtLocalPort);
  ini.write_string("Network", "MAC", std::string(kMACPrefix) + f.txtMAC);
  ini.write_string("Network", "IncMAC", f.chkIncMAC ? "1" : "0");
  return ini.save(path, 0644);
}

}  // namespace jib
