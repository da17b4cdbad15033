#include "core/import.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "ini/ini_file.h"
#include "text/cp1251.h"

namespace gleanix {

namespace {

// Index n of a key "<prefix>[n]" (prefix matched without regard to case), or nothing.
std::optional<long> key_index(std::string_view key, std::string_view prefix) {
  if (key.size() < prefix.size() + 3) return std::nullopt;
  if (plat::ini_fold(key.substr(0, prefix.size())) != plat::ini_fold(prefix)) return std::nullopt;
  if (key[prefix.size()] != '[' || key.back() != ']') return std::nullopt;
  std::string_view digits = key.substr(prefix.size() + 1, key.size() - prefix.size() - 2);
  long n = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::string indexed(std::string_view key, long n) { return std::string(key) + "[" + std::to_string(n) + "]"; }

// Every text of the list has a CP1251 form, so the node list file keeps it as it is.
bool fits_cp1251(const GroupList& groups) {
  auto fits = [](const std::string& t) { return plat::cp1251_to_utf8(plat::utf8_to_cp1251(t)) == t; };
  for (const auto& g : groups) {
    if (!fits(g.name)) return false;
    for (const auto& n : g.nodes) {
      if (!fits(n.ip) || !fits(n.name) || !fits(n.login) || !fits(n.password)) return false;
    }
  }
  return true;
}

}  // namespace

MapImport ParseMap(std::string_view bytes, GroupList& groups) {
  // The station writes CP1251; a map saved again as UTF-8 is read as UTF-8, never turned
  // into garbled names and logins.
  const bool utf8 = IsUtf8Text(WithoutBom(bytes));
  if (utf8) bytes = WithoutBom(bytes);
  auto lines = SplitLines(bytes);
  if (lines.empty() || lines[0] != "[AreaNodes]") return MapImport::WrongFile;

  plat::IniFile ini;
  if (utf8)
    ini.parse_utf8(bytes);
  else
    ini.parse(bytes);
  if (!ini.has_section("GroupNodes") || !ini.has_section("DevNodes")) return MapImport::WrongFile;

  GroupList out;
  for (const auto& [key, value] : ini.values("GroupNodes")) {
    if (key_index(key, "Name")) out.push_back(GroupParams{value, {}});
  }

  for (const std::string& key : ini.keys("DevNodes")) {
    auto n = key_index(key, "IP");
    if (!n) continue;
    // Every node the station writes has these keys; one missing means the file is cut
    // short or damaged, and the list is better left as it was.
    for (const char* k : {"Name", "Login", "Pass", "Type", "Parent"}) {
      if (!ini.has_key("DevNodes", indexed(k, *n))) return MapImport::WrongFile;
    }
    NodeParams node;
    node.ip = ini.read_string("DevNodes", key);
    node.name = ini.read_string("DevNodes", indexed("Name", *n));
    node.login = ini.read_string("DevNodes", indexed("Login", *n));
    node.password = ini.read_string("DevNodes", indexed("Pass", *n));
    const std::string type = ini.read_string("DevNodes", indexed("Type", *n));
    const std::string parent = ini.read_string("DevNodes", indexed("Parent", *n));
    if (node.login.empty() || type != "1") continue;
    for (auto& g : out) {
      if (g.name == parent) {
        g.nodes.push_back(std::move(node));
        break;
      }
    }
  }
  // A text the node list file cannot hold would come back changed: refuse the file.
  if (utf8 && !fits_cp1251(out)) return MapImport::WrongFile;
  groups = std::move(out);
  return MapImport::Imported;
}

MapImport ImportMap(const std::filesystem::path& mapFile, const std::filesystem::path& programFolder,
                    const std::function<void(std::string_view)>& log) {
  std::string bytes;
  if (!plat::read_file(mapFile, bytes)) return MapImport::NotOpened;
  GroupList groups;
  MapImport r = ParseMap(bytes, groups);
  if (r == MapImport::WrongFile) {
    if (log) log(kWrongFile);
    return r;
  }
  std::string err;
  if (!WriteNodeList(programFolder, groups, &err)) {
    if (log) log("Не удалось записать список узлов: " + err + "\n");
    return MapImport::WriteFailed;
  }
  return MapImport::Imported;
}

bool AddBlockLine(GroupList& groups, std::string_view line) {
  std::string_view fields[4];
  std::size_t pos = 0;
  for (auto& f : fields) {
    std::size_t semi = line.find(';', pos);
    if (semi == std::string_view::npos) return false;
    f = line.substr(pos, semi - pos);
    pos = semi + 1;
  }
  std::string_view group = line.substr(pos);
  NodeParams node{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3])};

  for (auto& g : groups) {
    for (auto& n : g.nodes) {
      if (n.ip == node.ip) {
        n.name = node.name;
        n.login = node.login;
        n.password = node.password;
        return true;
      }
    }
  }
  for (auto& g : groups) {
    if (g.name == group) {
      g.nodes.push_back(std::move(node));
      return true;
    }
  }
  groups.push_back(GroupParams{std::string(group), {std::move(node)}});
  return true;
}

int AddBlockList(std::string_view bytes, GroupList& groups, const std::function<void(int)>& progress) {
  int added = 0;
  int k = 0;
  for (std::string_view line : SplitLines(bytes)) {
    if (AddBlockLine(groups, plat::cp1251_to_utf8(line))) ++added;
    if (progress) progress(std::min(k, 99));
    ++k;
  }
  if (progress) progress(100);
  return added;
}

}  // namespace gleanix
