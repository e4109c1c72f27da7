// Zip bundles ("lib/*.zip"): the archive is walked by the bundle reader, its
// "library.json" describes the library made from it, and every entry is read
// under the game's own limits, so that an archive small enough to be an input
// can still reach them (an entry inflating past its limit, or many entries
// each inflating up to it).
#include <cstdint>
#include <memory>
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
    std::shared_ptr<const platform::AssetBundle> bundle;
    try {
        bundle = std::make_shared<platform::AssetBundle>(
            platform::AssetBundle::fromBytes(std::vector<std::uint8_t>(data, data + size)));
    } catch (const std::runtime_error&) {
        return 0;
    }
    try {
        platform::AssetLibrary::fromBundle(bundle, assets);
    } catch (const std::runtime_error&) {
    }
    for (const auto& name : bundle->paths) {
        try {
            bundle->read(name);
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
