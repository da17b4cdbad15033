// Started by the heap tuning test: tunes its heap as the station does, then prints its
// name in the process list, whether it was started again, and its GLIBC_TUNABLES.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "proc/heap_tuning.h"

int main(int, char** argv) {
  const bool restarted = std::getenv(plat::kHeapTunedVar) != nullptr;
  plat::TuneHeapForManyThreads(argv);
  std::string comm;
  std::getline(std::ifstream("/proc/self/comm"), comm);
  const char* t = std::getenv("GLIBC_TUNABLES");
  std::printf("%s|%d|%s\n", comm.c_str(), restarted ? 1 : 0, t ? t : "(unset)");
  return 0;
}
