// Stand-ins for the decoder table and the link verdict until the board decoders and the
// receive loop are part of the engine; their own definitions take precedence.
#include "board_catalogue.h"
#include "session.h"

__attribute__((weak)) std::array<TBoardDecoder, 25> BOARD_DECODERS{};
__attribute__((weak)) TRegUpdateDecoder REG_UPDATE_DECODER = nullptr;
__attribute__((weak)) void DEV_CHECK_ANS_OR_NO(int, T3UDev&) {}
