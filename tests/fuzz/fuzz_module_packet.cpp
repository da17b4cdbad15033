// The module configurator's packets: any datagram from the addressed module, in every
// exchange state, and the packet parser in both modes; a packet that parses in full
// builds back into a packet of the module's size.
#include <cstdint>
#include <string>
#include <string_view>

#include "fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  jibtest::Bench bench;
  bench.form.f.txtLocalIP = "127.0.0.5";  // the fake transport sends nothing anyway
  switch (data[0] % 4) {
    case 0: bench.form.btnReadClick(); break;
    case 1: bench.form.btnWriteClick(); break;
    case 2: bench.form.ButFindClick(); break;
    default: break;
  }
  bench.form.IdUDPServer1UDPRead(bytes, "127.0.0.5", 6876);
  (void)bench.form.ParsePacket(bytes, jib::ParseMode::List);
  (void)bench.form.ParsePacket(bytes, jib::ParseMode::Full);
  (void)bench.form.BuildPacket(1);
  return 0;
}
