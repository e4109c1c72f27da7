// The compact serialization of a manifest's asset list (older manifests).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/assets/Unserializer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        platform::Unserializer::run(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
