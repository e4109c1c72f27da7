#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/SoundChannel.h"
#include "platform/audio/SoundTransform.h"

namespace platform {

// Mixes up to 32 channels into 44100 Hz interleaved 16-bit stereo.
//
// Two threads meet here: the game thread starts, stops and changes channels;
// whatever produces the output (the sound device's callback, or the game
// loop itself when there is no device) calls `mix`. One lock guards the
// voices. Ends of channels are queued by `mix` and turned into
// "soundComplete" events on the game thread by the loop's update hook, so
// listeners never run on the audio thread.
//
// Without a device the loop's clock drives the mixer: every update mixes
// (silently) the frames elapsed since the one before, so channels end at
// a predictable update.
class Mixer {
public:
    static constexpr int kMaxChannels = 32;
    static constexpr int kRate = 44100;

    static Mixer& instance();

    // Game thread. Null when the buffer is empty or not in the mixing
    // format, or when kMaxChannels channels already play.
    SoundChannelPtr start(std::shared_ptr<const AudioBuffer> buffer, double startMs, int loops,
                          const SoundTransform& transform);
    int playingChannels() const;

    // Any thread: adds the playing channels' next `frames` frames into
    // `out` (2 * frames samples, overwritten). A null `out` only moves the
    // channels on.
    void mix(std::int16_t* out, std::size_t frames);

    // Game thread, once per loop update (registered with the runtime): mixes
    // the elapsed time when no device does, then sends the queued
    // "soundComplete" events.
    void update(double nowMs);
    void deliverCompletions();

    // True while a sound device calls `mix`; the loop then only delivers
    // completions.
    void setDeviceDriven(bool driven);

    // Stops every channel without events and forgets the clock (tests, shutdown).
    void reset();

private:
    friend class SoundChannel;

    Mixer();

    enum class State { Free, Playing, Finished };
    struct Voice {
        State state = State::Free;
        std::uint64_t id = 0;
        std::shared_ptr<const AudioBuffer> buffer;  // set and released on the game thread only
        const std::int16_t* samples = nullptr;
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
    static void applyTransform(Voice& v, const SoundTransform& transform);
    static std::size_t framesOf(double ms);

    mutable std::mutex lock_;
    std::array<Voice, kMaxChannels> voices_;
    std::vector<std::uint64_t> completed_;  // filled by mix, drained by the game thread
    std::uint64_t nextId_ = 1;

    // Game thread only: the channels that still play, kept alive until they
    // end, and the loop's clock when no device drives the mixer.
    std::unordered_map<std::uint64_t, SoundChannelPtr> live_;
    bool deviceDriven_ = false;
    bool clockStarted_ = false;
    long long clockFrames_ = 0;
};

}  // namespace platform
