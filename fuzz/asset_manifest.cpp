// Asset manifests ("manifest/default.json", a bundle's "library.json"): the
// text is parsed and a library is made from its entries.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/anim/AnimateLibrary.h"
#include "platform/assets/AssetLibrary.h"
#include "platform/assets/AssetManifest.h"
#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh runtime for every input: nothing one input leaves behind meets the next.
    platform::Runtime runtime;
    platform::Runtime::Scope scope(runtime);
    platform::Assets& assets = runtime.service<platform::Assets>();
    platform::AnimateLibrary::registerType(assets);
    try {
        auto manifest = platform::AssetManifest::parse(std::string(reinterpret_cast<const char*>(data), size), "game");
        if (manifest) platform::AssetLibrary::fromManifest(*manifest, assets);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
