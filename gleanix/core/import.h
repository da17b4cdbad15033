// Filling the node list: from a station map file (its KV-3U nodes with their groups
// become the new list) and from a block list (one node a line, added or updated).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/nodes.h"

namespace gleanix {

enum class MapImport {
  NotOpened,   // nothing happens
  WrongFile,   // first line is not "[AreaNodes]", a section or node key is missing, or a map
               // saved as UTF-8 holds a text that has no CP1251 form
  Imported,    // the node list file was rewritten
  WriteFailed, // the node list file could not be written
};

inline constexpr std::string_view kWrongFile = "Неверный файл!\n";

// Reads the map file's bytes into groups (KV-3U nodes only). Groups come from the
// Name[n] keys of [GroupNodes] in file order; nodes from the IP[n] keys of [DevNodes],
// each read with its own Name[n], Login[n], Pass[n], Type[n] and Parent[n].
MapImport ParseMap(std::string_view bytes, GroupList& groups);

// Reads the map file and, when it is right, replaces the node list file. "Неверный
// файл!" goes to the log for a wrong file.
MapImport ImportMap(const std::filesystem::path& mapFile, const std::filesystem::path& programFolder,
                    const std::function<void(std::string_view)>& log);

// One block list line (UTF-8): IP;name;login;password;group. An existing IP is updated
// in place; otherwise the node joins the first group of that name, or a new group at
// the end. A line with fewer than four ";" is passed over (false).
bool AddBlockLine(GroupList& groups, std::string_view line);

// Every line of a block list file (CP1251 bytes) through AddBlockLine; after line k
// (0, 1, 2, ...) progress gets min(k, 99), after the last one 100. A last line without
// a line end counts as a line. Returns the number of lines that added or updated a node.
int AddBlockList(std::string_view bytes, GroupList& groups, const std::function<void(int)>& progress);

}  // namespace gleanix
