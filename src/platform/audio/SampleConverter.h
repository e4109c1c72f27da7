#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/MixFormat.h"

namespace platform {

// Brings decoded samples of any common layout to the mixing format
// (MixFormat.h): channels are folded to two (Vorbis channel order) and the
// rate is changed by a band-limited filter, so a sound keeps its pitch
// without gaining ghost tones. The rates sounds come in (8000, 11025,
// 16000, 22050, 32000, 48000, 96000 Hz and the like), whose ratio to ours
// is a fraction with a small numerator, go through a polyphase filter made
// for that fraction: 144 multiplications a frame and channel when raising
// the rate (more when lowering it), with nothing to interpolate. Any other
// rate goes through libsamplerate's sinc converter. Both are flat to 90% of the lower Nyquist frequency and keep
// images and aliases at least 97 dB down.
//
// One converter handles one stretch of input whose converted length is
// known up front, `convertedLength(input frames, rate)`, and gives exactly
// that many frames: what the filter leaves over is dropped, and silence
// fills in when it falls short (or when the input ends early). Input is
// queued with `push` and output taken with `pull`, a bounded amount at a
// time, so a stream can be converted as it plays.
class SampleConverter {
public:
    // The rates a sound may have: a sound that declares another is refused
    // when it is read.
    static constexpr int kMinRate = 3000;
    static constexpr int kMaxRate = 768000;
    static bool playable(long rate) { return rate >= kMinRate && rate <= kMaxRate; }

    // Mixing frames for `frames` frames at `rate` Hz: rounded to the
    // nearest frame, and at least one for any input.
    static std::size_t convertedLength(std::size_t frames, int rate);

    // How many input frames before a point the conversion reaches back to
    // give the frames there: started that far before it (on a source frame
    // that falls on a whole mixing frame), a conversion is settled by then.
    static std::size_t reach(int rate);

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

    // How many polyphase filters have been designed since the start: a
    // measure of the work the filters' cache saves.
    static std::size_t filtersDesigned();

    // The whole conversion at once: appends exactly
    // convertedLength(frames, rate) frames to `out`. Nothing is appended for
    // no frames, or a channel count or rate below 1.
    static void appendConverted(const std::int16_t* in, std::size_t frames, int channels, int rate,
                                std::vector<std::int16_t>& out);

private:
    enum class Mode { Copy, Polyphase, Resample, Silence };
    struct Resampler;
    struct Bank;

    void resetQueue();
    void appendSamples(std::vector<std::int16_t>& out, const float* samples, std::size_t frames);
    std::size_t pullPolyphase(std::vector<std::int16_t>& out, std::size_t maxFrames);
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
    long long queueFirst_ = 0;   // the input frame at `head_` (negative: the silence before the start)
    std::vector<float> scratch_;  // converted output before it is written
    std::shared_ptr<const Bank> bank_;
    std::unique_ptr<Resampler> resampler_;
};

}  // namespace platform
