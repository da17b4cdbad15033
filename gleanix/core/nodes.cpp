#include "core/nodes.h"

#include <system_error>

#include "ini/ini_file.h"
#include "text/cp1251.h"

namespace gleanix {

namespace fs = std::filesystem;

fs::path DataFolder(const fs::path& programFolder) { return programFolder / "data"; }

fs::path NodeListPath(const fs::path& programFolder) { return DataFolder(programFolder) / "data.ini"; }

bool IsUtf8Text(std::string_view bytes) {
  bool wide = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    wide = true;
    std::size_t len = 0;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > bytes.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return wide;
}

std::string_view WithoutBom(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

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

void ParseNodeList(std::string_view bytes, GroupList& out) {
  const bool utf8 = IsUtf8Text(WithoutBom(bytes));
  auto lines = SplitLines(utf8 ? WithoutBom(bytes) : bytes);
  if (lines.empty()) return;
  std::size_t i = 1;  // line 0 is the first block's marker, whatever it holds
  auto take = [&]() -> std::string {
    if (i >= lines.size()) return {};
    const std::string_view line = lines[i++];
    return utf8 ? std::string(line) : plat::cp1251_to_utf8(line);
  };
  GroupParams current;
  current.name = take();
  while (i < lines.size()) {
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
  out.push_back(std::move(current));
}

void ReadNodeList(const fs::path& programFolder, GroupList& out) {
  std::string bytes;
  if (!plat::read_file(NodeListPath(programFolder), bytes)) return;
  ParseNodeList(bytes, out);
}

bool WriteNodeList(const fs::path& programFolder, const GroupList& groups, std::string* err) {
  std::error_code ec;
  fs::create_directory(DataFolder(programFolder), ec);
  return plat::write_file_atomic(NodeListPath(programFolder), NodeListBytes(groups), 0600, err);
}

}  // namespace gleanix
