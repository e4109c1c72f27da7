// Picture files (story, interface and decoration pictures) of one format:
// this source makes one program per decoder (NINE_PICTURE_PNG, _JPEG or
// _BMP set), so that each decoder's findings, coverage and corpus stay its
// own. An input that does not start with the format's signature is passed
// over; the rest are decoded by content, as the game decodes any picture.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/render/BitmapData.h"

namespace {

#if defined(NINE_PICTURE_PNG)
constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
#elif defined(NINE_PICTURE_JPEG)
constexpr std::uint8_t kSignature[] = {0xFF, 0xD8, 0xFF};
#elif defined(NINE_PICTURE_BMP)
constexpr std::uint8_t kSignature[] = {'B', 'M'};
#else
#error "Say which decoder this program fuzzes: NINE_PICTURE_PNG, NINE_PICTURE_JPEG or NINE_PICTURE_BMP"
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), data)) return -1;
    platform::BitmapData::fromBytes(std::vector<std::uint8_t>(data, data + size));
    return 0;
}
