#pragma once
#include <cstdint>
#include <vector>

#include "platform/render/decode/Decoded.h"

namespace platform::decode {

// A JPEG through libjpeg (which also turns CMYK pictures into RGB), within
// bounds on its scans and its decoding work; the picture, or why there is
// none.
Decoded decodeJpeg(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::decode
