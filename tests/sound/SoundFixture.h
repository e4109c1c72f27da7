#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/MixFormat.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Sound.h"
#include "platform/core/Runtime.h"
#include "support/RuntimeInPlace.h"

// Sounds the players can fetch, by id. Each is a constant tone, so the
// mixed output tells which sound plays and how loud: music "a" is 1000,
// "b" 2000, effects "goodse" 100 and "badse" 10.
class FakeSoundLibrary {
public:
    explicit FakeSoundLibrary(platform::Mixer& mixer) : mixer_(mixer) {
        add("a", 1000, platform::kMixRate);
        add("b", 2000, platform::kMixRate);
        add("goodse", 100, 4410);
        add("badse", 10, 4410);
    }

    void add(const std::string& id, std::int16_t level, std::size_t frames) {
        auto buffer = std::make_shared<platform::AudioBuffer>();
        buffer->samples.assign(frames * 2, level);
        sounds[id] = std::make_shared<platform::Sound>(buffer, mixer_);
    }

    // The players' source: null for an unknown id; "broken" fails to load.
    platform::SoundPtr get(const std::string& id) {
        lookups.push_back(id);
        if (id == "broken") throw std::runtime_error("cannot decode");
        auto it = sounds.find(id);
        return it == sounds.end() ? nullptr : it->second;
    }

    auto source() {
        return [this](const std::string& id) { return get(id); };
    }

    std::map<std::string, platform::SoundPtr> sounds;
    std::vector<std::string> lookups;

private:
    platform::Mixer& mixer_;
};

// Plays the audio output's part: the test owns the mixer, mixes frames
// itself and hears the result; "soundComplete" is delivered as the loop
// would.
class SoundFixture : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;

    platform::Mixer& mixer() { return mixer_; }

    // The next output sample (left) after `frames` frames have passed.
    int hear(std::size_t frames = 0) {
        if (frames) {
            mixer().mix(nullptr, frames);
            mixer().deliverCompletions();
        }
        std::int16_t out[2];
        mixer().mix(out, 1);
        mixer().deliverCompletions();
        return out[0];
    }

    platform::Mixer mixer_;
    FakeSoundLibrary library{mixer_};
};
