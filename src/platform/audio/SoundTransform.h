#pragma once

namespace platform {

// Loudness and balance of a channel. Volume 1 is the recorded level (up to
// 1.5 louder, with clipping); pan runs from -1 (left only) to 1 (right only).
// A channel copies the values when it starts or when one is assigned to it,
// so changing a transform afterwards changes no channel by itself.
class SoundTransform {
public:
    SoundTransform() = default;
    explicit SoundTransform(double volume, double pan = 0) : volume(volume), pan(pan) {}

    double volume = 1;
    double pan = 0;
};

}  // namespace platform
