#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/SoundChannel.h"
#include "platform/audio/SoundTransform.h"
#include "platform/audio/VorbisStream.h"
#include "platform/core/Lifetime.h"

namespace platform {

// Mixes up to 32 channels into the mixing format (MixFormat.h), and
// queues the ends of channels.
//
// Two threads meet here: the game thread starts, stops and changes channels;
// the audio output (a sound device's callback, or the game loop itself for
// the silent output) calls `mix`. One lock guards the voices. Ends of
// channels are queued by `mix` and turned into "soundComplete" events by
// `deliverCompletions` on the game thread, so listeners never run on the
// audio thread.
//
// A decoded sound is mixed from its samples; a streamed one gets a decoder
// of its own for each channel, which decodes as `mix` pulls.
class Mixer {
public:
    static constexpr int kMaxChannels = 32;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Game thread. Null when the buffer is empty or not in the mixing
    // format, or when kMaxChannels channels already play.
    SoundChannelPtr start(std::shared_ptr<const AudioBuffer> buffer, double startMs, int loops,
                          const SoundTransform& transform);
    int playingChannels() const;

    // Any thread: adds the playing channels' next `frames` frames into
    // `out` (2 * frames samples, overwritten). A null `out` only moves the
    // channels on (nothing is decoded).
    void mix(std::int16_t* out, std::size_t frames);

    // Game thread: sends the queued "soundComplete" events, and sets up
    // afresh the spare decoders that damaged streams used to go back
    // (VorbisStream::prepare).
    void deliverCompletions();
    // Called by `mix`, on its thread and under the mixer's lock, when a
    // channel ends or a stream used its spare decoder: it may only signal
    // the game thread (which then delivers the end, or makes the spare
    // anew). Set before any output pulls.
    void setEndSignal(std::function<void()> signal) { endSignal_ = std::move(signal); }

    // Stops every channel without events (tests, and between runs).
    void reset();

    // For what holds on to the mixer and may outlive it (sounds, channels).
    Lifetime::Watch lifetime() const { return lifetime_.watch(); }

private:
    friend class SoundChannel;

    enum class State { Free, Playing, Finished };
    // What a voice plays: set and released on the game thread only (and
    // freed outside the lock), read while mixing.
    struct Source {
        std::shared_ptr<const AudioBuffer> buffer;
        std::unique_ptr<VorbisStream> stream;
    };
    struct Voice {
        State state = State::Free;
        std::uint64_t id = 0;
        Source source;
        const std::int16_t* samples = nullptr;  // a decoded sound's samples
        std::size_t length = 0;  // frames
        std::size_t startFrame = 0;
        std::size_t pos = 0;
        int playsLeft = 1;
        float gainLeft = 1;
        float gainRight = 1;
    };

    // Channel operations, by voice id; each does nothing for a voice that
    // has ended or been stopped.
    void stopVoice(std::uint64_t id);
    bool voicePosition(std::uint64_t id, double& ms) const;
    void setVoicePosition(std::uint64_t id, double ms);
    void setVoiceTransform(std::uint64_t id, const SoundTransform& transform);

    Voice* findLocked(std::uint64_t id);
    const Voice* findLocked(std::uint64_t id) const;
    void mixVoiceLocked(Voice& v, float* acc, std::size_t frames);
    void endOfPlayLocked(Voice& v);
    void prepareStreams();
    static void applyTransform(Voice& v, const SoundTransform& transform);
    static std::size_t framesOf(double ms);

    mutable std::mutex lock_;
    std::array<Voice, kMaxChannels> voices_;
    std::vector<std::uint64_t> completed_;  // filled by mix, drained by the game thread
    std::function<void()> endSignal_;
    std::uint64_t nextId_ = 1;
    bool sparesWanted_ = false;  // a stream used its spare decoder

    // Game thread only: the channels that still play, kept alive until they
    // end.
    std::unordered_map<std::uint64_t, SoundChannelPtr> live_;
    // Last, so channels see the mixer gone before anything of it is.
    Lifetime lifetime_;
};

}  // namespace platform
