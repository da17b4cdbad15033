// The decoder exchange record: bytes of any length are refused or decoded; a decoded
// record encodes to a record that decodes to the same encoding.
#include <cstdint>
#include <string>
#include <string_view>

#include "decoder_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Records are 218168 bytes: small inputs are spread over the record's fields.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && size < DEC_REC_SIZE && (data[0] & 1)) {
    std::string full(DEC_REC_SIZE, '\0');
    for (std::size_t i = 0; i < size; ++i) full[(i * 7919u) % DEC_REC_SIZE] = bytes[i];
    bytes.swap(full);
  }
  TDecoderRec rec;
  std::string why;
  if (!DecoderRecDecode(bytes, rec, &why)) return 0;
  (void)DecoderRecIdentity(rec);
  const std::string once = DecoderRecEncode(rec);
  TDecoderRec again;
  if (!DecoderRecDecode(once, again, &why)) __builtin_trap();
  if (DecoderRecEncode(again) != once) __builtin_trap();
  return 0;
}
