#pragma once
#include <functional>
#include <string>

#include "platform/audio/Sound.h"

// Where the sound players get their sounds: the asset library "default",
// by the sound's path as id, to play on the current application's mixer.
// The loaded sound is cached there, so asking again for the same effect
// costs a lookup only.
class SoundAssets {
public:
    // Fetches a sound by asset id; null when the library holds none.
    using Source = std::function<platform::SoundPtr(const std::string& id)>;

    static platform::SoundPtr getSound(const std::string& id);
    // What the players load: the sound from `source`, null when it has none.
    // An error while fetching is said in one line on standard error naming
    // the sound, and the result is then an empty sound, which plays nothing.
    static platform::SoundPtr fetch(const Source& source, const std::string& id);

    // Called in a handler: says in one line on standard error that the sound
    // `id` failed at `what` ("cannot be loaded"), with the reason when the
    // error being handled is a std::exception, and that it stays silent.
    static void sayFailure(const std::string& id, const std::string& what);
};
