// The collector's own node list: groups of KV-3U nodes with address, name, login and
// password, and the node list file "data/data.ini" that keeps it between starts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gleanix {

// One node. Texts are UTF-8 in memory; the node list file holds them in CP1251.
struct NodeParams {
  std::string ip;        // address, used as "http://" + ip
  std::string name;      // shown in the tree, names the configuration file
  std::string login;
  std::string password;

  bool operator==(const NodeParams&) const = default;
};

struct GroupParams {
  std::string name;
  std::vector<NodeParams> nodes;

  bool operator==(const GroupParams&) const = default;
};

using GroupList = std::vector<GroupParams>;

// Marker line that opens each group block of the node list file.
inline constexpr std::string_view kGroupMarker = "[GroupNode]";

// program folder + "/data", and the node list file in it.
std::filesystem::path DataFolder(const std::filesystem::path& programFolder);
std::filesystem::path NodeListPath(const std::filesystem::path& programFolder);

// The file's bytes for a group list: CP1251, every line ended by CR LF; no groups give
// an empty text.
std::string NodeListBytes(const GroupList& groups);

// Appends the groups held in the file's bytes. The first line is taken as the first
// block's marker whatever it holds; a line missing at the end counts as empty. A file
// saved as UTF-8 is read as UTF-8.
void ParseNodeList(std::string_view bytes, GroupList& out);

// Appends the groups of the node list file. A missing file adds nothing and is no error;
// one that is there but cannot be read (a folder, a pipe, a device, no rights) adds
// nothing and gives false, with why (Russian, for the user).
bool ReadNodeList(const std::filesystem::path& programFolder, GroupList& out, std::string* why = nullptr);

// "Не удалось прочитать список узлов <why>" for the window, the task's log and stdout.
std::string NodeListErrorText(const std::string& why);

// Rewrites the node list file whole (the data folder is made when missing). The file
// holds device passwords: it is created with mode 0600 and replaced atomically; a link
// or anything else but a regular file at its name is refused, not replaced.
bool WriteNodeList(const std::filesystem::path& programFolder, const GroupList& groups,
                   std::string* err = nullptr);

// True when bytes are valid UTF-8 holding more than ASCII: a file saved as UTF-8 where
// CP1251 is expected (CP1251 Cyrillic text is practically never valid UTF-8).
bool IsUtf8Text(std::string_view bytes);
// bytes without a leading UTF-8 byte order mark.
std::string_view WithoutBom(std::string_view bytes);

// Splits a text into lines at LF; a CR before the LF is dropped; a last line without a
// line end counts as a line, an empty text has no lines.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace gleanix
