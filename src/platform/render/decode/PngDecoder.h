#pragma once
#include <cstdint>
#include <vector>

#include "platform/render/decode/Decoded.h"

namespace platform::decode {

// A PNG through libpng, within a bound on its decoding work; the picture,
// or why there is none.
Decoded decodePng(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::decode
