// The configuration archive: <base>/configs/<YYYY-MM-DD>/ run folders holding one
// configuration file per node, "nodes.txt" (kept and tried counts) and "comment.txt".
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace gleanix {

inline constexpr int32_t kKeptMin = 1;
inline constexpr int32_t kKeptMax = 100;

// Local date of an instant as 2024-03-07.
std::string DateText(std::chrono::system_clock::time_point tp);
// Today's date text from the program's clock.
std::string TodayText();

// The archive base: saveFolder when not empty, else the program folder.
std::filesystem::path ArchiveBase(const std::string& saveFolder, const std::filesystem::path& programFolder);
// base + "/configs".
std::filesystem::path ArchiveFolder(const std::string& saveFolder, const std::filesystem::path& programFolder);

// Configurations hold device logins and passwords: the archive's folders are made
// 0700 and its configuration files 0600.
// Makes a folder with mode 0700 when it is missing; an existing one stays as it is.
bool CreatePrivateFolder(const std::filesystem::path& folder, std::error_code& ec);

// An entry name rotation may delete: only digits and "-".
bool IsDateLikeName(std::string_view name);

struct RotateResult {
  bool ok = false;
  std::filesystem::path runFolder;  // archive folder / date text
  std::string error;                // UTF-8, for the log, when !ok
};

// Lists the archive folder, creates the run folder and deletes the uncommented
// date-named entries beyond the newest keptCount (clamped to 1..100). With rotate false
// (a run with no node) nothing is deleted. The run folder itself is never deleted.
// A listing or deletion failure stops with ok false.
RotateResult RotateArchive(const std::string& dateText, const std::filesystem::path& archiveFolder,
                           int32_t keptCount, bool rotate = true);

// path itself when nothing of that name exists, else the first free path_<n>.xml.
std::filesystem::path UniqueXmlName(const std::filesystem::path& path);

// Node name to file name: every "/" and "\" becomes "_", plus ".xml".
std::string ConfigFileName(std::string_view nodeName);

// Text with every occurrence of what replaced, left to right, going on after each
// inserted replacement.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with);

// "<success> <total>" without a line end. Like comment.txt, written only into a regular
// file (a link or a pipe at the name is refused; why says so).
bool WriteNodeCounts(const std::filesystem::path& runFolder, int32_t success, int32_t total,
                     std::string* why = nullptr);
// The comment (UTF-8 in memory) as CP1251 bytes without a line end; nothing when the
// run folder is missing.
bool WriteComment(const std::filesystem::path& runFolder, std::string_view comment);

// Whole "comment.txt" of an entry (decoded from CP1251), or empty.
std::string ReadComment(const std::filesystem::path& entry);
// The two words of an entry's "nodes.txt" joined by " из ", or empty when it is missing.
std::string ReadNodeCounts(const std::filesystem::path& entry);

struct ArchiveRow {
  std::string name;      // entry name (a run folder's date)
  std::string comment;
  std::string counts;
};

// Every entry of the archive folder in ascending byte order of its path, creating the
// folder when it is missing. false with err set when it cannot be made or listed.
bool ListArchive(const std::filesystem::path& archiveFolder, std::vector<ArchiveRow>& rows,
                 std::string* err = nullptr);

}  // namespace gleanix
