// Starting other programs without a shell: posix_spawn with an argv array, the program
// looked up on PATH when its name holds no "/". Standard input is /dev/null. The child
// gets descriptors 0-2 only, whatever the parent holds open.
#pragma once

#include <string>
#include <vector>

namespace plat {

struct ProcessResult {
  bool started = false;  // false: the program could not be started (error holds why)
  bool timed_out = false;
  int exit_code = -1;    // the exit status, or -1 when killed by a signal
  int signal = 0;        // the signal that ended it, or 0
  std::string output;    // standard output and standard error together, when captured
  std::string error;

  bool ok() const { return started && !timed_out && exit_code == 0; }
};

struct RunOptions {
  bool capture = true;          // collect standard output and error (else /dev/null)
  int timeout_ms = 30000;       // killed (SIGKILL) after this; 0 = no limit
  std::size_t output_cap = 1 << 20;
};

// Runs argv[0] with its arguments and waits for it to end.
ProcessResult run_process(const std::vector<std::string>& argv, const RunOptions& opts = {});

// Starts argv[0] and does not wait; its end is reaped by a helper thread. Returns the
// process id, or -1 (error filled) when it could not be started.
int start_process(const std::vector<std::string>& argv, std::string* error = nullptr);

}  // namespace plat
