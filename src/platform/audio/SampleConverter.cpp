#include "platform/audio/SampleConverter.h"

#include <samplerate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <numeric>
#include <optional>
#include <utility>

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

// Our rate over a source rate, reduced: `up` mixing frames take the time of
// `down` source frames.
struct Fraction {
    unsigned up;
    unsigned down;
    bool operator<(const Fraction& o) const { return std::pair(up, down) < std::pair(o.up, o.down); }
};

// The polyphase filter serves fractions up to 441 (every rate that is a
// multiple of 100 Hz, and 11025 Hz with its multiples) and rates up to
// about 220 kHz; beyond that a filter gets too long.
constexpr unsigned kMaxPhases = 441;
constexpr std::size_t kMaxTaps = 640;
// Its design: flat to 90% of the lower Nyquist frequency, 100 dB down from
// that frequency on, so neither an image nor an alias of anything the
// source holds can be heard.
constexpr double kPassband = 0.9;
constexpr double kStopbandDb = 100;
// Running sums of the filter's dot products, kept apart so that the
// compiler holds them in vector registers and adds in four of them at once.
constexpr std::size_t kLanes = 16;
// Filters kept made after the last converter using them goes (at most
// 2.3 MB each, 1 KB for the sample game's 22,050 Hz mono).
constexpr std::size_t kKeptBanks = 4;

Fraction fractionOf(int rate) {
    auto g = static_cast<unsigned>(std::gcd(rate, kMixRate));
    return {static_cast<unsigned>(kMixRate) / g, static_cast<unsigned>(rate) / g};
}

// Taps of each phase, a multiple of kLanes for the vector loop: a Kaiser
// window long enough for the transition band, spread over `up` phases.
std::size_t tapsPerPhase(Fraction f) {
    // Frequencies in cycles per sample of the rate raised `up` times: the
    // lower Nyquist frequency is then 0.5 / max(up, down).
    const double transition = (1 - kPassband) * 0.5 / std::max(f.up, f.down);
    const double length = 1 + (kStopbandDb - 7.95) / (2.285 * 2 * std::numbers::pi * transition);
    auto taps = static_cast<std::size_t>(std::ceil(length / f.up));
    return (taps + kLanes - 1) / kLanes * kLanes;
}

std::optional<Fraction> polyphaseFraction(int rate) {
    if (rate < 1 || rate == kMixRate) return std::nullopt;
    Fraction f = fractionOf(rate);
    if (f.up > kMaxPhases || tapsPerPhase(f) > kMaxTaps) return std::nullopt;
    return f;
}

// The modified Bessel function of the first kind, order 0, by its series.
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

// The polyphase filter for one fraction: a low-pass at the up-raised rate,
// cut into `up` phases of `taps` taps each. Output frame n is the phase
// (n * down + centre) mod up applied to the `taps` input frames that end at
// (n * down + centre) / up; each phase's taps are stored in input order,
// each repeated `work` times so that interleaved stereo is one dot product.
struct SampleConverter::Bank {
    Fraction fraction;
    std::size_t taps;
    int work;
    unsigned long long centre;  // the filter's middle, in samples of the up-raised rate
    std::vector<float> coefficients;

    Bank(Fraction f, int w) : fraction(f), taps(tapsPerPhase(f)), work(w) {
        // An odd length, one tap short of up * taps, so the middle falls on a
        // sample and the output is in step with the input.
        const std::size_t length = f.up * taps - 1;
        centre = (length - 1) / 2;
        const double cutoff = (1 + kPassband) / 2 * 0.5 / std::max(f.up, f.down);
        const double beta = 0.1102 * (kStopbandDb - 8.7);
        const double norm = besselI0(beta);
        std::vector<double> h(length + 1, 0.0);
        double sum = 0;
        for (std::size_t j = 0; j < length; ++j) {
            const double t = static_cast<double>(j) - static_cast<double>(centre);
            const double r = t / static_cast<double>(centre);
            const double window = besselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
            const double x = 2 * cutoff * t;
            const double sinc = t == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            h[j] = 2 * cutoff * sinc * window;
            sum += h[j];
        }
        // The phases together sum to `up`, so each passes a steady level as it is.
        const double gain = f.up / sum;
        coefficients.resize(f.up * taps * static_cast<std::size_t>(work));
        for (unsigned p = 0; p < f.up; ++p) {
            float* phase = coefficients.data() + p * taps * static_cast<std::size_t>(work);
            for (std::size_t k = 0; k < taps; ++k) {
                // Tap k of the phase meets input frame (last - k): stored reversed.
                const auto c = static_cast<float>(h[p + f.up * k] * gain);
                for (int s = 0; s < work; ++s) phase[(taps - 1 - k) * static_cast<std::size_t>(work) + s] = c;
            }
        }
    }

    const float* phase(unsigned p) const { return coefficients.data() + p * taps * static_cast<std::size_t>(work); }

    // One filter per fraction and layout, shared by every converter that
    // uses it. The few used last are kept after their converters go:
    // designing one takes a millisecond or more (several for 8,000 or
    // 32,000 Hz), which each new effect decoded at the rate of the last
    // one, and each link of a chained stream coming round again on the
    // audio thread, would otherwise pay anew. Any other is freed with the
    // last converter that uses it.
    static std::shared_ptr<const Bank> get(Fraction f, int work) {
        static std::mutex lock;
        static std::map<std::pair<Fraction, int>, std::weak_ptr<const Bank>> banks;
        static std::array<std::shared_ptr<const Bank>, kKeptBanks> recent;
        std::lock_guard<std::mutex> guard(lock);
        std::erase_if(banks, [](const auto& entry) { return entry.second.expired(); });
        std::weak_ptr<const Bank>& slot = banks[{f, work}];
        std::shared_ptr<const Bank> bank = slot.lock();
        if (!bank) {
            bank = std::make_shared<const Bank>(f, work);
            slot = bank;
            ++designed;
        }
        // To the front of the kept ones, the one used longest ago dropped.
        auto at = std::find(recent.begin(), recent.end(), bank);
        if (at == recent.end()) at = recent.end() - 1;
        std::rotate(recent.begin(), at, at + 1);
        recent.front() = bank;
        return bank;
    }

    static inline std::atomic<std::size_t> designed{0};
};

std::size_t SampleConverter::filtersDesigned() { return Bank::designed; }

namespace {

// The fuzz targets' coverage tracing left out of the filter's inner loop:
// it has no branch worth finding, and traced it took most of their time.
#if defined(__clang__)
#define NINE_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NINE_NO_COVERAGE
#endif

// The sums of h[i] * x[i] over i below n (a multiple of kLanes), one for
// each lane i mod kLanes.
NINE_NO_COVERAGE inline void dotLanes(const float* h, const float* x, std::size_t n, float (&sums)[kLanes]) {
    float a[kLanes] = {};
    for (std::size_t i = 0; i < n; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k) a[k] += h[i + k] * x[i + k];
    std::copy(a, a + kLanes, sums);
}

// The lanes folded to four, which keeps even and odd lanes apart (the
// left and right samples of interleaved stereo).
inline void foldLanes(const float (&s)[kLanes], float (&four)[4]) {
    for (std::size_t k = 0; k < 4; ++k) four[k] = (s[k] + s[k + 4]) + (s[k + 8] + s[k + 12]);
}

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
    auto length =
        static_cast<std::size_t>(std::llround(static_cast<double>(frames) * kMixRate / static_cast<double>(rate)));
    return std::max<std::size_t>(length, 1);
}

std::size_t SampleConverter::reach(int rate) {
    if (rate == kMixRate) return 0;
    if (auto f = polyphaseFraction(rate)) return tapsPerPhase(*f);
    return 64 * static_cast<std::size_t>(std::max(1, rate / kMixRate));
}

SampleConverter::SampleConverter(int channels, int rate, std::size_t length)
    : channels_(std::max(channels, 1)), rate_(std::max(rate, 1)), work_(channels_ == 1 ? 1 : 2), length_(length) {
    if (channels_ > 2) {
        for (const Gain& g : stereoGains(channels_)) {
            gains_.push_back(g.left);
            gains_.push_back(g.right);
        }
    }
    if (rate_ == kMixRate) {
        mode_ = Mode::Copy;
        return;
    }
    if (auto f = polyphaseFraction(rate_)) {
        bank_ = Bank::get(*f, work_);
        mode_ = Mode::Polyphase;
        resetQueue();
        return;
    }
    double ratio = static_cast<double>(kMixRate) / rate_;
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

void SampleConverter::resetQueue() {
    head_ = queued_ = 0;
    queueFirst_ = 0;
    // The filter reaches back before the first frame: silence there.
    if (mode_ == Mode::Polyphase) {
        queued_ = bank_->taps;
        queue_.assign(queued_ * static_cast<std::size_t>(work_), 0.0f);
        queueFirst_ = -static_cast<long long>(queued_);
    }
}

void SampleConverter::restart(std::size_t length) {
    length_ = length;
    produced_ = pushed_ = 0;
    ended_ = false;
    resetQueue();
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
    out.resize(old + frames * kMixChannels);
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
        case Mode::Polyphase: return pullPolyphase(out, maxFrames);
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
        auto paced = static_cast<unsigned long long>(pushed_) * kMixRate / static_cast<unsigned long long>(rate_);
        allowed = static_cast<std::size_t>(std::min<unsigned long long>(paced, length_));
    }
    std::size_t n = std::min(maxFrames, allowed - std::min(allowed, produced_));
    out.resize(out.size() + n * kMixChannels, 0);
    produced_ += n;
    return n;
}

std::size_t SampleConverter::pullPolyphase(std::vector<std::int16_t>& out, std::size_t maxFrames) {
    const Bank& bank = *bank_;
    const std::size_t w = static_cast<std::size_t>(work_);
    const auto taps = static_cast<long long>(bank.taps);
    if (!ended_) {
        // Only the frames whose input has all come: frame n meets input up
        // to (n * down + centre) / up.
        const long long top = (queueFirst_ + static_cast<long long>(queued_)) * bank.fraction.up - 1 -
                              static_cast<long long>(bank.centre);
        const long long ready = top < 0 ? 0 : top / bank.fraction.down + 1 - static_cast<long long>(produced_);
        maxFrames = std::min(maxFrames, static_cast<std::size_t>(std::max(0LL, ready)));
    }
    const std::size_t old = out.size();
    out.resize(old + maxFrames * kMixChannels);
    std::int16_t* o = out.data() + old;
    std::size_t got = 0;
    while (got < maxFrames) {
        // The filter's phase for this frame, and the last input frame it meets.
        const unsigned long long at = static_cast<unsigned long long>(produced_) * bank.fraction.down + bank.centre;
        const auto last = static_cast<long long>(at / bank.fraction.up);
        const auto phase = static_cast<unsigned>(at % bank.fraction.up);
        const long long end = queueFirst_ + static_cast<long long>(queued_);
        if (last >= end) {
            // Past the end of the input (it has ended): silence.
            const auto more = static_cast<std::size_t>(last + 1 - end);
            queue_.resize(queue_.size() + more * w, 0.0f);
            queued_ += more;
        }
        // What no later frame reaches back to is let go.
        const auto drop = static_cast<std::size_t>(last - taps + 1 - queueFirst_);
        head_ += drop;
        queued_ -= drop;
        queueFirst_ += static_cast<long long>(drop);

        float sums[kLanes], four[4];
        dotLanes(bank.phase(phase), queue_.data() + head_ * w, bank.taps * w, sums);
        foldLanes(sums, four);
        if (w == 1) {
            o[2 * got] = o[2 * got + 1] = toSample((four[0] + four[1]) + (four[2] + four[3]));
        } else {
            o[2 * got] = toSample(four[0] + four[2]);
            o[2 * got + 1] = toSample(four[1] + four[3]);
        }
        ++got;
        ++produced_;
    }
    out.resize(old + got * kMixChannels);
    return got;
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
    out.reserve(out.size() + length * kMixChannels);
    converter.push(in, frames);
    converter.endInput();
    while (!converter.done()) converter.pull(out, length);
}

}  // namespace platform
