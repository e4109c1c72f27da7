#include "SoundAssets.h"

#include <memory>

#include "platform/assets/Assets.h"

platform::SoundPtr SoundAssets::getSound(const std::string& id) {
    auto buffer = platform::Assets::getAudioBuffer(id, true);
    if (!buffer) return nullptr;
    return std::make_shared<platform::Sound>(std::move(buffer));
}
