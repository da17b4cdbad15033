// The UDP line frame: a receive buffer of any bytes gives up its frames one by one
// (never looping, the buffer always shrinking), and each frame is checked.
#include <cstdint>
#include <string>
#include <string_view>

#include "udp_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string buf(reinterpret_cast<const char*>(data), size);
  std::string msg;
  std::size_t before = buf.size();
  while (ExtractMsg(buf, msg)) {
    if (buf.size() >= before) __builtin_trap();
    before = buf.size();
    (void)UDP_CHECK_FRAME(msg, int32_t(msg.size() % 128));
    std::string copy = msg;
    CH7d(copy);
    (void)CHSbin(msg);
  }
  (void)UDP_FRAMES_FOR_PAIR(std::string_view(reinterpret_cast<const char*>(data), size), size % 2 ? "A" : "AB");
  return 0;
}
