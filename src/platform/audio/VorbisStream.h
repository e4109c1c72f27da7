#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/SampleConverter.h"

namespace platform {

class VorbisFile;

// An Ogg Vorbis sound kept encoded, with what one decoding pass learnt of
// it: its stretches (one per link of a chained file, each with its own
// rate and channel count) and its exact length in mixing frames. What
// decodes is what plays: a damaged stream ends where decoding stops, and
// nothing past fifteen minutes is kept. A stream with a link whose rate
// cannot be played, or with more channels than can be decoded in time at
// its rate, or with a link whose decoder cannot be set up from its headers,
// is not decoded at all: it holds no sound.
class VorbisSound {
public:
    struct Run {
        int link;
        int rate;
        int channels;
        std::size_t sourceStart;   // first source frame, counted over the whole stream
        std::size_t sourceFrames;
        std::size_t start;         // first mixing frame
        std::size_t frames;        // mixing frames
    };

    // Decodes the whole stream once, keeping nothing of the sound but its
    // layout. Null when the bytes are not Ogg Vorbis.
    static std::shared_ptr<const VorbisSound> scan(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

    const std::vector<std::uint8_t>& bytes() const { return *bytes_; }
    const std::vector<Run>& runs() const { return runs_; }
    // Length in mixing frames.
    std::size_t frames() const { return frames_; }
    // The bytes end as a whole stream does, on the page that closes it;
    // false for one cut short (its sound ends where the cut is).
    bool whole() const { return whole_; }
    // Whole, and nothing but the pages of one stream after another, each
    // in its place, each giving the position that the sound before it
    // reaches: the decoder's own seeking can be trusted.
    bool orderly() const { return orderly_; }
    // The first rate declared by a link that SampleConverter::playable
    // refuses, 0 when every link's rate plays.
    long unplayableRate() const { return unplayableRate_; }

    // The most samples a second (channels times rate) a link may need
    // decoded as it plays: eight channels (7.1) at the highest rate. One
    // past it is refused whole: 255 channels at 768,000 Hz would take two
    // cores to keep up with.
    static constexpr long kMaxSamplesPerSecond = 8L * SampleConverter::kMaxRate;
    struct Layout {
        int channels = 0;
        long rate = 0;
    };
    // The first link whose rate plays but whose channels at that rate pass
    // kMaxSamplesPerSecond; no channels when none does.
    Layout tooManyChannels() const { return tooManyChannels_; }
    // The first link (from 0) whose decoder cannot be set up from its
    // headers, -1 when none: a stream with one is not decoded at all.
    int undecodableLink() const { return undecodableLink_; }
    // Decoding stopped at fifteen minutes: the sound goes on past them.
    bool cutAtLimit() const { return cutAtLimit_; }
    static constexpr int kMaxMinutes = 15;

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::vector<Run> runs_;
    std::size_t frames_ = 0;
    bool whole_ = true;
    bool orderly_ = true;
    long unplayableRate_ = 0;
    Layout tooManyChannels_;
    int undecodableLink_ = -1;
    bool cutAtLimit_ = false;
};

// Plays a VorbisSound: decodes and converts it to the mixing format a
// stretch at a time, as it is asked for, keeping about a quarter of a
// second decoded ahead. Every frame from 0 to the sound's length can be
// asked for in any order; the next frame after the last one asked for
// costs only decoding, any other a seek: back to the start, or within a
// stream in good order, cheap; elsewhere in a damaged stream, the decoding
// of everything before it. Used from one thread at a time, but for
// `prepare`.
class VorbisStream {
public:
    static constexpr std::size_t kBufferFrames = 11025;

    explicit VorbisStream(std::shared_ptr<const VorbisSound> sound);
    ~VorbisStream();
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    // The frames from `pos` on, interleaved stereo: `count` (at least 1 on
    // entry) comes back as how many follow in a row, never more than asked.
    // `pos` must be below the sound's length. Where the stream cannot be
    // decoded any more, the frames are silent.
    const std::int16_t* framesAt(std::size_t pos, std::size_t& count);

    // Decodes the whole sound into `out` (appended), exactly its length.
    void decodeAll(std::vector<std::int16_t>& out);

    // A damaged stream cannot be sent back by the decoder's own seeking:
    // it goes back on a decoder set up afresh at its start. `prepare`, from
    // another thread than the one reading (the game thread, while the audio
    // thread plays), sets one up ahead, so that going back (a loop) costs
    // the reader no setting up. It does nothing for a stream in good order
    // or one whose spare is ready. `spareTaken` is true once after the
    // reader took the spare: time to prepare another.
    void prepare();
    bool spareTaken() { return spareTaken_.exchange(false); }
    // Decoders the streams set up as they were read, beyond their first
    // one (each costs about a millisecond): what `prepare` saves.
    static std::size_t decodersSetUpWhileReading();

private:
    std::unique_ptr<VorbisFile> startDecoder();
    void seek(std::size_t pos);
    void startRun(std::size_t run, std::size_t offset);
    std::size_t decodeInto(std::vector<std::int16_t>& out, std::size_t wanted);
    void readMore();

    std::shared_ptr<const VorbisSound> sound_;
    std::unique_ptr<VorbisFile> file_;
    std::unique_ptr<SampleConverter> converter_;
    std::size_t run_ = 0;
    std::size_t sourceLeft_ = 0;  // source frames of the current run not yet given to the converter
    std::size_t decodePos_ = 0;   // the mixing frame the decoder gives next
    bool exhausted_ = false;      // the decoder has nothing more: silence to the end
    std::vector<std::int16_t> buffer_;
    std::size_t bufferStart_ = 0;
    bool started_ = false;  // the first decoder was set up
    // A decoder at the start, owned; exchanged between the two threads.
    std::atomic<VorbisFile*> spare_{nullptr};
    std::atomic<bool> spareTaken_{false};
};

}  // namespace platform
