#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Brings decoded samples of any common layout to the mixer's format,
// 44100 Hz interleaved stereo: channels are folded to two (Vorbis channel
// order) and the rate is changed by linear interpolation, so a sound keeps
// its pitch and length whatever it was recorded at.
class SampleConverter {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    // Appends `frames` frames of `channels` interleaved samples at `rate` Hz
    // to `out` in the mixer's format. Nothing is appended for a channel count
    // or rate below 1.
    static void appendConverted(const std::int16_t* in, std::size_t frames, int channels, int rate,
                                std::vector<std::int16_t>& out);
};

}  // namespace platform
