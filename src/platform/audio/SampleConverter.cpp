#include "platform/audio/SampleConverter.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

struct Gain {
    float left;
    float right;
};

constexpr float kSide = 0.70710678f;  // -3 dB: a centred channel keeps its loudness in both speakers

// Where each source channel goes, in Vorbis channel order. Unknown layouts
// (more than eight channels) are spread evenly over both sides.
std::vector<Gain> stereoGains(int channels) {
    const Gain L{1, 0}, R{0, 1}, C{kSide, kSide}, SL{kSide, 0}, SR{0, kSide}, RC{0.5f, 0.5f}, LFE{0, 0};
    std::vector<Gain> g;
    switch (channels) {
        case 1: g = {{1, 1}}; break;
        case 2: g = {L, R}; break;
        case 3: g = {L, C, R}; break;
        case 4: g = {L, R, SL, SR}; break;
        case 5: g = {L, C, R, SL, SR}; break;
        case 6: g = {L, C, R, SL, SR, LFE}; break;
        case 7: g = {L, C, R, SL, SR, RC, LFE}; break;
        case 8: g = {L, C, R, SL, SR, SL, SR, LFE}; break;
        default: g.assign(static_cast<std::size_t>(channels), Gain{1, 1}); break;
    }
    // Scale so that full-scale input on every channel cannot clip.
    float sumL = 0, sumR = 0;
    for (const Gain& x : g) {
        sumL += x.left;
        sumR += x.right;
    }
    float norm = std::max({sumL, sumR, 1.0f});
    for (Gain& x : g) {
        x.left /= norm;
        x.right /= norm;
    }
    return g;
}

std::int16_t toSample(float v) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
}

}  // namespace

void SampleConverter::appendConverted(const std::int16_t* in, std::size_t frames, int channels, int rate,
                                      std::vector<std::int16_t>& out) {
    if (channels < 1 || rate < 1 || frames == 0) return;

    // The common cases copy without arithmetic.
    if (rate == kRate && channels <= 2) {
        std::size_t old = out.size();
        out.resize(old + frames * 2);
        std::int16_t* o = out.data() + old;
        if (channels == 2) {
            std::copy(in, in + frames * 2, o);
        } else {
            for (std::size_t i = 0; i < frames; ++i) o[2 * i] = o[2 * i + 1] = in[i];
        }
        return;
    }

    // Fold to stereo first, then change the rate.
    std::vector<Gain> gains = stereoGains(channels);
    std::vector<float> stereo(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int16_t* src = in + f * static_cast<std::size_t>(channels);
        float l = 0, r = 0;
        for (int c = 0; c < channels; ++c) {
            l += src[c] * gains[static_cast<std::size_t>(c)].left;
            r += src[c] * gains[static_cast<std::size_t>(c)].right;
        }
        stereo[2 * f] = l;
        stereo[2 * f + 1] = r;
    }

    std::size_t outFrames = static_cast<std::size_t>(
        std::llround(static_cast<double>(frames) * kRate / static_cast<double>(rate)));
    if (outFrames == 0) outFrames = 1;
    std::size_t old = out.size();
    out.resize(old + outFrames * 2);
    std::int16_t* o = out.data() + old;
    const double step = static_cast<double>(rate) / kRate;
    const std::size_t last = frames - 1;
    for (std::size_t i = 0; i < outFrames; ++i) {
        double pos = static_cast<double>(i) * step;
        std::size_t a = std::min(static_cast<std::size_t>(pos), last);
        std::size_t b = std::min(a + 1, last);
        float t = static_cast<float>(pos - static_cast<double>(a));
        if (a == last) t = 0;
        o[2 * i] = toSample(stereo[2 * a] + (stereo[2 * b] - stereo[2 * a]) * t);
        o[2 * i + 1] = toSample(stereo[2 * a + 1] + (stereo[2 * b + 1] - stereo[2 * a + 1]) * t);
    }
}

}  // namespace platform
