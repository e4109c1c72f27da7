#pragma once
#include <cstdint>
#include <vector>

#include "platform/render/decode/Decoded.h"

namespace platform::decode {

// A BMP through SDL2_image's loader for it; the picture, or why there is
// none.
Decoded decodeBmp(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::decode
