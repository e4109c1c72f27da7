#pragma once
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/SoundChannel.h"

namespace audio_test {

using platform::AudioBuffer;

inline const std::string kData = std::string(NINE_SOURCE_DIR) + "/tests/platform/audio/data/";
inline const std::string kGameAudio = std::string(NINE_SOURCE_DIR) + "/game/data/audio/";

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stereo buffer in the mixing format; `value(frame)` gives both samples.
template <class F>
std::shared_ptr<AudioBuffer> makeBuffer(std::size_t frames, F value) {
    auto b = std::make_shared<AudioBuffer>();
    b->samples.resize(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) b->samples[2 * f] = b->samples[2 * f + 1] = value(f);
    return b;
}

inline std::shared_ptr<AudioBuffer> constant(std::size_t frames, std::int16_t v) {
    return makeBuffer(frames, [v](std::size_t) { return v; });
}

// 1, 2, 3, ... so every frame of a play is recognisable.
inline std::shared_ptr<AudioBuffer> ramp(std::size_t frames) {
    return makeBuffer(frames, [](std::size_t f) { return static_cast<std::int16_t>(f + 1); });
}

struct CompletionCounter {
    int count = 0;
    void listen(platform::SoundChannel& channel) {
        channel.addEventListener(platform::EventType::SOUND_COMPLETE, platform::ListenerKey{this, "count"},
                                 [this](platform::Event&) { ++count; });
    }
};

// The amplitude of the `hz` component of one channel of interleaved
// samples (`stride` samples a frame, sampled at `rate`), measured over
// `count` frames from `first` under a Hann window, so a strong tone far
// away does not leak into the measure. A full-scale sine reads 32768.
inline double amplitudeAt(const std::int16_t* samples, std::size_t stride, std::size_t first, std::size_t count,
                          double rate, double hz) {
    double re = 0, im = 0, weight = 0;
    const double step = 2 * std::numbers::pi * hz / rate;
    for (std::size_t i = 0; i < count; ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(count));
        double v = samples[(first + i) * stride] * w;
        re += v * std::cos(step * static_cast<double>(i));
        im -= v * std::sin(step * static_cast<double>(i));
        weight += w;
    }
    return 2 * std::hypot(re, im) / weight;
}

inline double decibels(double amplitude, double reference) { return 20 * std::log10(amplitude / reference); }

}  // namespace audio_test
