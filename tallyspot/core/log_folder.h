// Where the open dialog starts.
#pragma once

#include <filesystem>

namespace tally {

// The station's log folder beside the viewer's own folder ("log", else "Log", in the
// folder above it) when one exists, else the viewer's own folder.
std::filesystem::path initial_log_folder(const std::filesystem::path& program_dir);

}  // namespace tally
