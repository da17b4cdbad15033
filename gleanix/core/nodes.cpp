/*
 * Keeps the node list in one line-based text file and converts between its bytes and GroupList.
 * NodeListBytes and ParseNodeList have to agree on the layout: a marker line, the group name, then
 * four lines a node. Writing produces CP1251, while reading also accepts UTF-8, which IsUtf8Text
 * detects from the content.
 */
#include "core/nodes.h"

#include <system_error>

#include "core/safe_file.h"
#include "ini/ini_file.h"
#include "text/cp1251.h"

namespace gleanix {

namespace fs = std::filesystem;

fs::path DataFolder(const fs::path& programFolder) { return programFolder / "data"; }

fs::path NodeListPath(const fs::path& programFolder) { return DataFolder(programFolder) / "data.ini"; }

// Plain ASCII gives false, which does no harm because it reads the same as CP1251. True needs at
// least one wider character and no broken sequence.
bool IsUtf8Text(std::string_view bytes) {
  bool wide = false;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t at = pos;
    const char32_t ch = plat::utf8_next(bytes, pos);
    // A genuine U+FFFD takes three bytes, so an advance of one marks an error.
    if (ch == 0xFFFD && pos == at + 1) return false;  // a broken sequence, not the character itself
    wide = wide || ch >= 0x80;
  }
  return wide;
}

std::string_view WithoutBom(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

// The views point into text, which must outlive them. "a\r\n\nb\n" gives "a", "" and "b": blank
// lines are kept, and the final line end adds none.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = next;
  }
  return lines;
}

std::string NodeListBytes(const GroupList& groups) {
  std::string out;
  auto line = [&out](std::string_view utf8) {
    out += plat::utf8_to_cp1251(utf8);
    out += "\r\n";
  };
  for (const auto& g : groups) {
    line(kGroupMarker);
    line(g.name);
    for (const auto& n : g.nodes) {
      line(n.ip);
      line(n.name);
      line(n.login);
      line(n.password);
    }
  }
  return out;
}

// Groups are appended to out, which is not cleared; empty input adds nothing.
void ParseNodeList(std::string_view bytes, GroupList& out) {
  const bool utf8 = IsUtf8Text(WithoutBom(bytes));
  auto lines = SplitLines(utf8 ? WithoutBom(bytes) : bytes);
  if (lines.empty()) return;
  std::size_t i = 1;  // line 0 is the first block's marker, whatever it holds
  // Past the end it yields empty text, so a node cut short at the end of the file gets empty
  // remaining fields.
  auto take = [&]() -> std::string {
    if (i >= lines.size()) return {};
    const std::string_view line = lines[i++];
    return utf8 ? std::string(line) : plat::cp1251_to_utf8(line);
  };
  GroupParams current;
  current.name = take();
  while (i < lines.size()) {
    // Tested only where a node would start, so a login or password equal to the marker is still
    // read as a field.
    if (lines[i] == kGroupMarker) {
      ++i;
      out.push_back(std::move(current));
      current = GroupParams{};
      current.name = take();
      continue;
    }
    NodeParams n;
    n.ip = take();
    n.name = take();
    n.login = take();
    n.password = take();
    current.nodes.push_back(std::move(n));
  }
  // No marker follows the last group, so it is added here; a file with just one line gives one
  // group with an empty name.
  out.push_back(std::move(current));
}

bool ReadNodeList(const fs::path& programFolder, GroupList& out, std::string* why) {
  std::string bytes;
  switch (ReadRegularFile(NodeListPath(programFolder), bytes, why)) {
    // No file yet counts as an empty list: out stays as it was and the call succeeds.
    case ReadStatus::Missing: return true;
    case ReadStatus::Failed: return false;
    case ReadStatus::Ok: break;
  }
  ParseNodeList(bytes, out);
  return true;
}

std::string NodeListErrorText(const std::string& why) { return "Не удалось прочитать список узлов " + why; }

bool WriteNodeList(const fs::path& programFolder, const GroupList& groups, std::string* err) {
  std::error_code ec;
  // The error is not examined: if the folder could not be made, the write below fails and reports
  // it.
  fs::create_directory(DataFolder(programFolder), ec);
  if (!IsAbsentOrRegular(NodeListPath(programFolder), err)) return false;
  // Mode 0600 limits the file to its owner, since it holds node passwords.
  return plat::write_file_atomic(NodeListPath(programFolder), NodeListBytes(groups), 0600, err);
}

}  // namespace gleanix
