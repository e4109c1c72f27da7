#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Brings decoded samples of any common layout to the mixer's format,
// 44100 Hz interleaved stereo: channels are folded to two (Vorbis channel
// order) and the rate is changed by libsamplerate's band-limited sinc
// converter, so a sound keeps its pitch without gaining ghost tones.
//
// One converter handles one stretch of input whose converted length is
// known up front, `convertedLength(input frames, rate)`, and gives exactly
// that many frames: what the filter leaves over is dropped, and silence
// fills in when it falls short (or when the input ends early). Input is
// queued with `push` and output taken with `pull`, a bounded amount at a
// time, so a stream can be converted as it plays.
class SampleConverter {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    // Mixing frames for `frames` frames at `rate` Hz: rounded to the
    // nearest frame, and at least one for any input.
    static std::size_t convertedLength(std::size_t frames, int rate);

    // `channels` and `rate` of at least 1; `length` is the converted length
    // of the stretch.
    SampleConverter(int channels, int rate, std::size_t length);
    ~SampleConverter();
    SampleConverter(const SampleConverter&) = delete;
    SampleConverter& operator=(const SampleConverter&) = delete;

    // Starts another stretch of the same channels and rate, keeping what
    // was allocated (nothing is allocated here).
    void restart(std::size_t length);
    int channels() const { return channels_; }
    int rate() const { return rate_; }

    // Queues `frames` input frames. Push again only after `pull` has asked
    // for more (returned 0 with `done()` false), so the queue stays small.
    void push(const std::int16_t* in, std::size_t frames);
    // No more input comes: the rest of the stretch can be pulled.
    void endInput();
    // Appends up to `maxFrames` converted frames to `out`; returns how many.
    // 0 while not done means it needs more input (or `endInput`).
    std::size_t pull(std::vector<std::int16_t>& out, std::size_t maxFrames);
    // Every frame of the stretch has been pulled.
    bool done() const { return produced_ >= length_; }

    // The whole conversion at once: appends exactly
    // convertedLength(frames, rate) frames to `out`. Nothing is appended for
    // no frames, or a channel count or rate below 1.
    static void appendConverted(const std::int16_t* in, std::size_t frames, int channels, int rate,
                                std::vector<std::int16_t>& out);

private:
    enum class Mode { Copy, Resample, Silence };
    struct Resampler;

    void appendSamples(std::vector<std::int16_t>& out, const float* samples, std::size_t frames);
    std::size_t pullResampled(std::vector<std::int16_t>& out, std::size_t maxFrames);
    std::size_t pullCopied(std::vector<std::int16_t>& out, std::size_t maxFrames);
    std::size_t pullSilence(std::vector<std::int16_t>& out, std::size_t maxFrames);

    int channels_;         // input channels
    int rate_;
    int work_;             // channels while converting: 1 for mono (doubled when written), else 2
    std::size_t length_;
    std::size_t produced_ = 0;
    std::size_t pushed_ = 0;  // input frames pushed in all
    bool ended_ = false;
    Mode mode_;
    std::vector<float> gains_;   // per input channel: left, right
    std::vector<float> queue_;   // folded input not yet converted, `work_` samples a frame
    std::size_t queued_ = 0;     // frames in the queue from `head_` on
    std::size_t head_ = 0;
    std::vector<float> scratch_;  // converted output before it is written
    std::unique_ptr<Resampler> resampler_;
};

}  // namespace platform
