#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/SampleConverter.h"

namespace platform {

class VorbisFile;

// An Ogg Vorbis sound kept encoded, with what one pass over it learnt: its
// stretches (one per link of a chained file, each with its own rate and
// channel count) and its exact length in mixing frames. What decodes is
// what plays: a damaged stream ends where decoding stops, and nothing past
// fifteen minutes is kept. A stream whose pages are in good order is
// measured from its pages and the sizes of its blocks, which give exactly
// what decoding would; any other is decoded, up to a bound of work. A
// stream with a link whose rate cannot be played, or with more channels
// than can be decoded in time at its rate, or with a link whose decoder
// cannot be set up from its headers, is not decoded at all: it holds no
// sound. So is one whose pages hold more than the reader takes in: a
// packet past kMaxPacketBytes, a comment header declaring more than
// kMaxComments comments, codebooks past kMaxCodebookBytes or
// kMaxCodedEntries (or one that could never be built), or a page inside
// another.
class VorbisSound {
public:
    VorbisSound();
    ~VorbisSound();
    VorbisSound(const VorbisSound&) = delete;
    VorbisSound& operator=(const VorbisSound&) = delete;

    struct Run {
        int link;
        int rate;
        int channels;
        std::size_t sourceStart;   // first source frame, counted over the whole stream
        std::size_t sourceFrames;
        std::size_t start;         // first mixing frame
        std::size_t frames;        // mixing frames
    };

    // How the length is found: from the pages where they allow it, or by
    // decoding everything (what the pages give is checked against it).
    enum class Measure { Fastest, ByDecoding };

    // Goes through the whole stream once, keeping nothing of the sound but
    // its layout (and its decoder, ready at the start, for the first play).
    // Null when the bytes are not Ogg Vorbis.
    static std::shared_ptr<const VorbisSound> scan(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                   Measure measure = Measure::Fastest);

    const std::vector<std::uint8_t>& bytes() const { return *bytes_; }
    // How many of the bytes are read: all of them, or those before the
    // stream past kMaxStreams.
    std::size_t size() const { return size_; }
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

    // The most bytes a packet may hold. The comment header is the largest
    // packet a real file has: tags, and maybe a cover picture, which a
    // picture block's 24-bit length keeps below 16 MiB, 22.4 MB once
    // written out in base64. The library holds a packet whole while it is
    // put together, and the comments it reads from it as much again.
    static constexpr std::size_t kMaxPacketBytes = 24u << 20;
    // The most comments a comment header may declare. A tagger writes one
    // a field, tens of them; the library takes about 44 bytes for each, be
    // it empty, so ten million empty ones took 440 MB.
    static constexpr std::uint32_t kMaxComments = 65536;
    // The most streams a file may chain (or carry side by side): each has
    // headers to read and codebooks to build when the file is opened,
    // about a millisecond's work each. Those after are not read.
    static constexpr std::size_t kMaxStreams = 256;
    // What the codebooks of all the streams read may take, as the decoder
    // holds them (each decoder of the sound holds them all), and the most
    // entries with a code one book may have: building a book takes twelve
    // bytes of the stack an entry. An encoder's books have at most 6,561
    // entries, and a link's books take about a megabyte in all; a book can
    // declare millions of entries in a few bytes. The streams from the one
    // that would pass either are not read.
    static constexpr std::uint64_t kMaxCodebookBytes = 64u << 20;
    static constexpr std::uint64_t kMaxCodedEntries = 65536;
    // The most samples (frames times channels) a damaged stream is decoded
    // for when it is scanned, about half a second's work: twelve minutes of
    // stereo at 44,100 Hz, eleven seconds of 255 channels at 24,000 Hz.
    static constexpr std::size_t kMaxScannedSamples = std::size_t{1} << 26;

    // The size of a packet past kMaxPacketBytes, 0 when none is.
    std::size_t largePacket() const { return largePacket_; }
    // How many comments a comment header declares past kMaxComments, 0
    // when none does.
    std::uint64_t manyComments() const { return manyComments_; }
    // A page lies inside another: where the reader would find a page
    // depends on where it starts to look.
    bool pageInPage() const { return pageInPage_; }
    // How many streams the file holds, and how many of them are read
    // (kMaxStreams at most, fewer where their codebooks would pass
    // kMaxCodebookBytes): those after are cut off with the bytes they
    // start at.
    std::size_t streams() const { return streams_; }
    std::size_t streamsRead() const { return streamsRead_; }
    bool cutAtStreams() const { return streamsRead_ < streams_; }
    // What the first stream's codebooks would take, when that is more than
    // the decoder is given, or one of them could never be built (then
    // nothing is read); 0 bytes when not.
    struct Codebooks {
        std::uint64_t bytes = 0;
        std::uint64_t mostCoded = 0;  // the most entries with a code in one book
        // A book of values on a lattice of no dimension: the decoder would
        // look for how many values it has forever.
        bool endless = false;
    };
    Codebooks largeCodebooks() const { return largeCodebooks_; }
    // A damaged stream's decoding stopped at kMaxScannedSamples: the sound
    // may go on past what is kept.
    bool cutAtWork() const { return cutAtWork_; }

    // The length was counted from the pages, without decoding.
    bool counted() const { return counted_; }

private:
    friend class VorbisStream;
    // The decoder the scan opened, still at the start, handed over once
    // (null when the scan had to decode, or it was taken).
    std::unique_ptr<VorbisFile> takeDecoder() const;

    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::size_t size_ = 0;
    std::vector<Run> runs_;
    std::size_t frames_ = 0;
    bool whole_ = true;
    bool orderly_ = true;
    long unplayableRate_ = 0;
    Layout tooManyChannels_;
    int undecodableLink_ = -1;
    bool cutAtLimit_ = false;
    std::size_t largePacket_ = 0;
    std::uint64_t manyComments_ = 0;
    bool pageInPage_ = false;
    std::size_t streams_ = 0;
    std::size_t streamsRead_ = 0;
    Codebooks largeCodebooks_;
    bool cutAtWork_ = false;
    bool counted_ = false;
    mutable std::atomic<VorbisFile*> decoder_{nullptr};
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
    // Decoders opened over any sound: each reads the headers of every link
    // and builds their codebooks.
    static std::size_t decodersOpened();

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
