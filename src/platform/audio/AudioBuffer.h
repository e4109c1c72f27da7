#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Decoded sound: interleaved 16-bit samples at the device's mixing format
// (converted when decoded, so every source plays at its right pitch).
class AudioBuffer {
public:
    int sampleRate = 44100;
    int channels = 2;
    std::vector<std::int16_t> samples;  // interleaved

    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
    double lengthMs() const { return sampleRate ? 1000.0 * frames() / sampleRate : 0; }

    // Decodes Ogg Vorbis bytes; null when they are not a sound.
    static std::shared_ptr<AudioBuffer> fromBytes(const std::vector<std::uint8_t>& bytes);
    static std::shared_ptr<AudioBuffer> fromFile(const std::string& path);
};

}  // namespace platform
