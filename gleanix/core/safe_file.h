// Files the collector writes into the archive, its data folder and the task log: opened
// without following a symbolic link and without waiting on a pipe, and written only when
// the path holds a regular file or nothing. Reasons are Russian texts for the log.
// Any thread; no state.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace gleanix {

// Russian text for an errno value ("нет прав доступа", "нет места на диске", ...).
std::string ErrnoText(int e);

// Opens a regular file for writing: created with mode when missing, emptied (or appended
// to) when it is there. A symbolic link, a pipe, a folder or a device at the path is
// refused; -1 then, with why saying what stands there.
int OpenRegularForWrite(const std::filesystem::path& path, bool append, unsigned mode, std::string* why);

// The whole of bytes into the file (emptied first, or appended to).
bool WriteRegularFile(const std::filesystem::path& path, std::string_view bytes, bool append, unsigned mode,
                      std::string* why);

// True when nothing stands at the path or a regular file does (a symbolic link is not
// followed); else false with why.
bool IsAbsentOrRegular(const std::filesystem::path& path, std::string* why);

// A new file with mode 0600 beside final ("." + its name + random suffix), for a write
// that is renamed over final only when it is complete. nullptr with why on failure.
std::FILE* CreateTempBeside(const std::filesystem::path& final, std::filesystem::path& temp, std::string* why);

enum class ReadStatus { Ok, Missing, Failed };
// Reads a whole regular file; a missing file is Missing, one that cannot be read (a
// folder, a pipe, a device, no rights) is Failed with why.
ReadStatus ReadRegularFile(const std::filesystem::path& path, std::string& bytes, std::string* why);

}  // namespace gleanix
