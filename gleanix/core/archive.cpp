/*
 * Keeps the archive as plain folders on disk, with nothing held in memory between calls. A run
 * first calls RotateArchive, which makes the folder of the day and prunes old ones, then names its
 * files through ConfigFileName and UniqueXmlName and leaves its counts with WriteNodeCounts.
 * ListArchive reads the same small text files back for display. A comment is more than a note: the
 * presence of comment.txt exempts a folder from rotation.
 */
#include "core/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <system_error>

#include "clock.h"
#include "core/safe_file.h"
#include "ini/ini_file.h"
#include "text/cp1251.h"

namespace gleanix {

namespace fs = std::filesystem;

// Zero padding matters beyond looks: it makes byte order equal date order, which the sorting in
// RotateArchive and ListArchive relies on.
std::string DateText(std::chrono::system_clock::time_point tp) {
  std::time_t t = std::chrono::system_clock::to_time_t(tp);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string TodayText() { return DateText(plat::default_clock().now()); }

fs::path ArchiveBase(const std::string& saveFolder, const fs::path& programFolder) {
  return saveFolder.empty() ? programFolder : fs::path(saveFolder);
}

fs::path ArchiveFolder(const std::string& saveFolder, const fs::path& programFolder) {
  return ArchiveBase(saveFolder, programFolder) / "configs";
}

// True means this call made the folder. False with ec clear means the name was already taken,
// false with ec set is a real failure. Only the last level is made, so the parent must exist.
bool CreatePrivateFolder(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno == EEXIST) return false;
  ec = std::error_code(errno, std::generic_category());
  return false;
}

// Checks the characters, not the date: "2024-03-07" and "7" pass, "2024-03-07_1" does not. The
// empty name needs its own test because all_of is true for an empty range.
bool IsDateLikeName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

RotateResult RotateArchive(const std::string& dateText, const fs::path& archiveFolder, int32_t keptCount,
                           bool rotate) {
  RotateResult r;
  const int32_t kept = std::clamp(keptCount, kKeptMin, kKeptMax);

  // Candidates are collected before the run folder is made. With keptCount 3, folders 03-01 to
  // 03-05 and a first run on 03-06, the list holds five names and 03-02 and 03-01 go, leaving
  // three beside the new one. A second run that day finds 03-06 in the list, where it takes one of
  // the three places.
  std::vector<fs::path> candidates;
  std::error_code ec;
  fs::directory_iterator it(archiveFolder, ec), end;
  if (ec) {
    r.error = "Не удалось прочитать папку архива " + archiveFolder.string() + ": " + ec.message();
    return r;
  }
  for (; it != end; it.increment(ec)) {
    const fs::path p = it->path();
    std::error_code ec2;
    if (IsDateLikeName(p.filename().string()) && !fs::exists(p / "comment.txt", ec2)) candidates.push_back(p);
  }
  // A failed increment also ends the loop, so ec is what tells a broken listing from a complete
  // one. Returning here means nothing is deleted on the strength of a partial list.
  if (ec) {
    r.error = "Не удалось прочитать папку архива " + archiveFolder.string() + ": " + ec.message();
    return r;
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() > b.native(); });

  r.runFolder = archiveFolder / dateText;
  CreatePrivateFolder(r.runFolder, ec);  // an existing folder stays as it is
  if (!rotate) {
    r.ok = true;
    return r;
  }
  for (std::size_t i = std::size_t(kept); i < candidates.size(); ++i) {
    // The run folder can fall beyond the kept ones when its date is older than theirs, for
    // instance after the clock was set back.
    if (candidates[i] == r.runFolder) continue;
    fs::remove_all(candidates[i], ec);
    if (ec) {
      r.error = "Не удалось удалить " + candidates[i].string() + ": " + ec.message();
      return r;
    }
  }
  r.ok = true;
  return r;
}

// symlink_status does not follow links, so even a dangling link counts as a taken name. The last
// four characters are cut as the ".xml" ending: node.xml gives node_1.xml, then node_2.xml.
// Nothing is created here.
fs::path UniqueXmlName(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return path;
  std::string stem = path.native();
  if (stem.size() >= 4) stem.resize(stem.size() - 4);
  for (unsigned long n = 1;; ++n) {
    fs::path p = stem + "_" + std::to_string(n) + ".xml";
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
}

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (what.empty()) return text;
  std::size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    pos += with.size();
  }
  return text;
}

// Different nodes can share a result: "A/B" and "A_B" both give "A_B.xml". UniqueXmlName can then
// tell the files apart.
std::string ConfigFileName(std::string_view nodeName) {
  return ReplaceAll(ReplaceAll(std::string(nodeName), "/", "_"), "\\", "_") + ".xml";
}

bool WriteNodeCounts(const fs::path& runFolder, int32_t success, int32_t total, std::string* why) {
  return WriteRegularFile(runFolder / "nodes.txt", std::to_string(success) + " " + std::to_string(total), false,
                          0644, why);
}

bool WriteComment(const fs::path& runFolder, std::string_view comment) {
  std::error_code ec;
  if (!fs::is_directory(runFolder, ec)) return false;
  return WriteRegularFile(runFolder / "comment.txt", plat::utf8_to_cp1251(comment), false, 0644, nullptr);
}

std::string ReadComment(const fs::path& entry) {
  std::string bytes;
  if (!plat::read_file(entry / "comment.txt", bytes)) return {};
  return plat::cp1251_to_utf8(bytes);
}

// The words are not checked as numbers. "198 200" reads as "198 из 200", and a word that is absent
// leaves its side blank.
std::string ReadNodeCounts(const fs::path& entry) {
  std::string bytes;
  if (!plat::read_file(entry / "nodes.txt", bytes)) return {};
  std::istringstream in(bytes);
  std::string first, second;
  in >> first >> second;
  return plat::cp1251_to_utf8(first) + " из " + plat::cp1251_to_utf8(second);
}

bool ListArchive(const fs::path& archiveFolder, std::vector<ArchiveRow>& rows, std::string* err) {
  rows.clear();
  std::error_code ec;
  fs::create_directory(archiveFolder, ec);
  if (ec) {
    if (err) *err = ec.message();
    return false;
  }
  std::vector<fs::path> entries;
  fs::directory_iterator it(archiveFolder, ec), end;
  // Rows are filled only after the whole listing succeeded, so a failure leaves them empty. Stray
  // files are listed too, with blank texts.
  for (; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) {
    if (err) *err = ec.message();
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  for (const auto& p : entries) {
    rows.push_back({p.filename().string(), ReadComment(p), ReadNodeCounts(p)});
  }
  return true;
}

}  // namespace gleanix
