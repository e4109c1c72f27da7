// Picture files (story, interface and decoration pictures): decoded by
// content, whatever their name.
#include <cstdint>
#include <vector>

#include "platform/render/BitmapData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::BitmapData::fromBytes(std::vector<std::uint8_t>(data, data + size));
    return 0;
}
