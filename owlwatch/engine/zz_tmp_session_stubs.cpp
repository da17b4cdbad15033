// Stand-ins for the decoder table until the board decoders are part of the engine; their
// own definitions take precedence.
#include "board_catalogue.h"

__attribute__((weak)) std::array<TBoardDecoder, 25> BOARD_DECODERS{};
__attribute__((weak)) TRegUpdateDecoder REG_UPDATE_DECODER = nullptr;
