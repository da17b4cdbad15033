// The fake decoder's answers to data records. Like a real decoder it keeps what it has
// decoded of every device (by address, number in the line and channel) and answers each
// record with the device's whole state, updated from the simulated device's answer
// carried in the record's Text (the payload format of tests/sim/udpdev).
#pragma once

#include <map>
#include <string>

#include "decoder_record.h"

namespace fakedec {

class FakeDecoder {
 public:
  // False (no answer) for a text that is not one of ours.
  bool Answer(const TDecoderRec& in, TDecoderRec& out, double now);

 private:
  std::map<std::string, TDecoderRec> devices_;
};

}  // namespace fakedec
