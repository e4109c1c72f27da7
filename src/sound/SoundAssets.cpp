#include "SoundAssets.h"

#include <memory>

#include "platform/assets/Assets.h"

platform::SoundPtr SoundAssets::getSound(const std::string& id) {
    auto buffer = platform::Assets::getAudioBuffer(id, true);
    if (!buffer) return nullptr;
    return std::make_shared<platform::Sound>(std::move(buffer));
}

platform::SoundPtr SoundAssets::fetch(const Source& source, const std::string& id) {
    try {
        return source(id);
    } catch (...) {
        return std::make_shared<platform::Sound>();
    }
}
