/*
 * Turns asset ids into playable sounds. getSound builds a sound from the current asset library's
 * audio buffer, played on the application's mixer. fetch wraps any source so that a throw becomes
 * a logged empty sound, and sayFailure writes that one log line.
 */
#include "sound/SoundAssets.h"

#include <exception>
#include <iostream>
#include <memory>

#include "platform/app/Application.h"
#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"

platform::SoundPtr SoundAssets::getSound(const std::string& id) {
    auto buffer = platform::Assets::current().getAudioBuffer(id, true);
    // No buffer gives null, which differs from the empty sound returned without an application.
    if (!buffer) return nullptr;
    // The sounds play on the running application's mixer; with no
    // application there is nothing to play on.
    platform::Application* app = platform::Application::of(platform::Runtime::current());
    if (!app) return std::make_shared<platform::Sound>();
    return std::make_shared<platform::Sound>(std::move(buffer), app->audio().mixer());
}

platform::SoundPtr SoundAssets::fetch(const Source& source, const std::string& id) {
    try {
        return source(id);
    } catch (...) {
        sayFailure(id, "cannot be loaded");
        return std::make_shared<platform::Sound>();
    }
}

void SoundAssets::sayFailure(const std::string& id, const std::string& what) {
    std::string why;
    try {
        // Rethrows the exception being handled, so sayFailure must only be called inside a catch
        // block.
        throw;
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
    }
    std::cerr << "sound " << id << " " << what << (why.empty() ? "" : " (" + why + ")") << "; it stays silent\n";
}
