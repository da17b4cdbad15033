// The number of descriptors a process may open.
#pragma once

namespace plat {

// Raises the soft limit of open files (RLIMIT_NOFILE) to the hard limit; returns the
// soft limit now in force (-1 when it cannot be read).
long raise_open_file_limit();

}  // namespace plat
