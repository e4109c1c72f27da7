#pragma once

namespace platform {

// The format every sound is mixed in and every output plays: 44100 Hz
// interleaved 16-bit stereo. Sounds are brought to it when decoded.
inline constexpr int kMixRate = 44100;
inline constexpr int kMixChannels = 2;

}  // namespace platform
