// Zip bundles ("lib/*.zip"): the archive is walked by the bundle reader and
// its "library.json" describes the library made from it.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/anim/AnimateLibrary.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetLibrary.h"
#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh runtime for every input: nothing one input leaves behind meets the next.
    platform::Runtime runtime;
    platform::Runtime::Scope scope(runtime);
    platform::Assets& assets = runtime.service<platform::Assets>();
    platform::AnimateLibrary::registerType(assets);
    // Lower bounds than the game's keep each run quick; reaching them is an
    // error like any other.
    platform::AssetBundle::Limits limits;
    limits.entryBytes = std::size_t(16) << 20;
    limits.totalBytes = std::size_t(32) << 20;
    try {
        std::vector<std::uint8_t> bytes(data, data + size);
        platform::AssetLibrary::fromBundle(platform::AssetBundle::fromBytes(bytes, limits), assets);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
