#include "platform/audio/SampleConverter.h"

#include <samplerate.h>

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

// Output converted per call into the resampler: small, so a pull of a few
// frames does no more work than it needs.
constexpr std::size_t kScratchFrames = 1024;

struct SrcDelete {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};

}  // namespace

// The band-limited sinc converter of libsamplerate at its medium setting:
// flat to 90% of the lower Nyquist frequency, images and aliases about
// 97 dB down, at a small fraction of the best setting's cost.
struct SampleConverter::Resampler {
    std::unique_ptr<SRC_STATE, SrcDelete> state;
    double ratio;
};

std::size_t SampleConverter::convertedLength(std::size_t frames, int rate) {
    if (frames == 0 || rate < 1) return 0;
    auto length = static_cast<std::size_t>(std::llround(static_cast<double>(frames) * kRate / static_cast<double>(rate)));
    return std::max<std::size_t>(length, 1);
}

SampleConverter::SampleConverter(int channels, int rate, std::size_t length)
    : channels_(std::max(channels, 1)), rate_(std::max(rate, 1)), work_(channels_ == 1 ? 1 : 2), length_(length) {
    if (channels_ > 2) {
        for (const Gain& g : stereoGains(channels_)) {
            gains_.push_back(g.left);
            gains_.push_back(g.right);
        }
    }
    double ratio = static_cast<double>(kRate) / rate_;
    if (rate_ == kRate) {
        mode_ = Mode::Copy;
        return;
    }
    mode_ = Mode::Silence;  // a rate too far from ours for the converter plays as silence of the right length
    if (!src_is_valid_ratio(ratio)) return;
    int error = 0;
    std::unique_ptr<SRC_STATE, SrcDelete> state(src_new(SRC_SINC_MEDIUM_QUALITY, work_, &error));
    if (!state) return;
    resampler_ = std::make_unique<Resampler>(Resampler{std::move(state), ratio});
    scratch_.resize(kScratchFrames * static_cast<std::size_t>(work_));
    mode_ = Mode::Resample;
}

SampleConverter::~SampleConverter() = default;

void SampleConverter::restart(std::size_t length) {
    length_ = length;
    produced_ = pushed_ = queued_ = head_ = 0;
    ended_ = false;
    if (resampler_) {
        src_reset(resampler_->state.get());
        mode_ = Mode::Resample;
    }
}

void SampleConverter::push(const std::int16_t* in, std::size_t frames) {
    if (ended_ || frames == 0) return;
    pushed_ += frames;
    if (mode_ == Mode::Silence) return;
    const std::size_t w = static_cast<std::size_t>(work_);
    if (head_ > 0) {
        // Drop what was converted; what waits moves to the front.
        std::copy(queue_.begin() + static_cast<std::ptrdiff_t>(head_ * w),
                  queue_.begin() + static_cast<std::ptrdiff_t>((head_ + queued_) * w), queue_.begin());
        head_ = 0;
    }
    queue_.resize((queued_ + frames) * w);
    float* q = queue_.data() + queued_ * w;
    const std::size_t c = static_cast<std::size_t>(channels_);
    if (channels_ <= 2) {
        for (std::size_t i = 0; i < frames * c; ++i) q[i] = in[i];
    } else {
        for (std::size_t f = 0; f < frames; ++f) {
            const std::int16_t* src = in + f * c;
            float l = 0, r = 0;
            for (std::size_t k = 0; k < c; ++k) {
                l += src[k] * gains_[2 * k];
                r += src[k] * gains_[2 * k + 1];
            }
            q[2 * f] = l;
            q[2 * f + 1] = r;
        }
    }
    queued_ += frames;
}

void SampleConverter::endInput() { ended_ = true; }

void SampleConverter::appendSamples(std::vector<std::int16_t>& out, const float* samples, std::size_t frames) {
    std::size_t old = out.size();
    out.resize(old + frames * kChannels);
    std::int16_t* o = out.data() + old;
    if (work_ == 1) {
        for (std::size_t i = 0; i < frames; ++i) o[2 * i] = o[2 * i + 1] = toSample(samples[i]);
    } else {
        for (std::size_t i = 0; i < 2 * frames; ++i) o[i] = toSample(samples[i]);
    }
    produced_ += frames;
}

std::size_t SampleConverter::pull(std::vector<std::int16_t>& out, std::size_t maxFrames) {
    maxFrames = std::min(maxFrames, length_ - std::min(produced_, length_));
    if (maxFrames == 0) return 0;
    switch (mode_) {
        case Mode::Copy: return pullCopied(out, maxFrames);
        case Mode::Resample: return pullResampled(out, maxFrames);
        case Mode::Silence: return pullSilence(out, maxFrames);
    }
    return 0;
}

std::size_t SampleConverter::pullCopied(std::vector<std::int16_t>& out, std::size_t maxFrames) {
    std::size_t n = std::min(queued_, maxFrames);
    appendSamples(out, queue_.data() + head_ * static_cast<std::size_t>(work_), n);
    head_ += n;
    queued_ -= n;
    if (n == 0 && ended_) return pullSilence(out, maxFrames);  // the input ended early
    return n;
}

std::size_t SampleConverter::pullSilence(std::vector<std::int16_t>& out, std::size_t maxFrames) {
    // Paced like the input would have been, so a stream of silence still
    // comes a bounded piece at a time.
    std::size_t allowed = length_;
    if (!ended_) {
        auto paced = static_cast<unsigned long long>(pushed_) * kRate / static_cast<unsigned long long>(rate_);
        allowed = static_cast<std::size_t>(std::min<unsigned long long>(paced, length_));
    }
    std::size_t n = std::min(maxFrames, allowed - std::min(allowed, produced_));
    out.resize(out.size() + n * kChannels, 0);
    produced_ += n;
    return n;
}

std::size_t SampleConverter::pullResampled(std::vector<std::int16_t>& out, std::size_t maxFrames) {
    std::size_t got = 0;
    const std::size_t w = static_cast<std::size_t>(work_);
    while (got < maxFrames) {
        SRC_DATA data{};
        data.data_in = queue_.data() + head_ * w;
        data.input_frames = static_cast<long>(queued_);
        data.data_out = scratch_.data();
        data.output_frames = static_cast<long>(std::min(maxFrames - got, kScratchFrames));
        data.end_of_input = ended_ ? 1 : 0;
        data.src_ratio = resampler_->ratio;
        if (src_process(resampler_->state.get(), &data) != 0) {
            // Cannot happen with the checked ratio; play the rest as silence.
            mode_ = Mode::Silence;
            queued_ = 0;
            return got + pullSilence(out, maxFrames - got);
        }
        auto used = static_cast<std::size_t>(data.input_frames_used);
        auto made = static_cast<std::size_t>(data.output_frames_gen);
        head_ += used;
        queued_ -= used;
        appendSamples(out, scratch_.data(), made);
        got += made;
        if (made == 0 && used == 0) {
            // Drained: with the input ended, whatever the filter did not
            // give is silence; otherwise it waits for more input.
            if (ended_ && queued_ == 0) got += pullSilence(out, maxFrames - got);
            break;
        }
    }
    return got;
}

void SampleConverter::appendConverted(const std::int16_t* in, std::size_t frames, int channels, int rate,
                                      std::vector<std::int16_t>& out) {
    if (channels < 1 || rate < 1 || frames == 0) return;
    std::size_t length = convertedLength(frames, rate);
    SampleConverter converter(channels, rate, length);
    out.reserve(out.size() + length * kChannels);
    converter.push(in, frames);
    converter.endInput();
    while (!converter.done()) converter.pull(out, length);
}

}  // namespace platform
