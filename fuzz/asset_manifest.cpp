// Asset manifests ("manifest/default.json", a bundle's "library.json"): the
// text is parsed and a library is made from its entries.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/anim/AnimateLibrary.h"
#include "platform/assets/AssetLibrary.h"
#include "platform/assets/AssetManifest.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::AnimateLibrary::registerType();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto manifest = platform::AssetManifest::parse(std::string(reinterpret_cast<const char*>(data), size), "game");
        if (manifest) platform::AssetLibrary::fromManifest(*manifest);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
