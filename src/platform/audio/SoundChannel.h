#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio/SoundTransform.h"
#include "platform/core/EventDispatcher.h"
#include "platform/core/Lifetime.h"

namespace platform {

class Mixer;

// One playing instance of a sound, handed out by Sound::play. It sends
// "soundComplete" from the game loop after its last play; `stop` silences it
// without that event. The mixer keeps a playing channel alive, so a channel
// plays to its end even when its owner lets go of it. A channel that
// outlives its mixer is silent: it only remembers its position and
// transform.
class SoundChannel : public EventDispatcher {
public:
    SoundChannel(Mixer& mixer, Lifetime::Watch mixerAlive, std::uint64_t voice, double lengthMs)
        : mixer_(mixer), mixerAlive_(std::move(mixerAlive)), voice_(voice), lengthMs_(lengthMs) {}

    // Milliseconds into the sound of the current play; after a stop or the
    // end, where it was then. Setting it while playing moves the play there;
    // on a stopped channel it only changes what is read back.
    double position() const;
    void setPosition(double ms);

    SoundTransform soundTransform() const { return transform_; }
    // Applies the transform's values at once.
    void setSoundTransform(const SoundTransform& transform);

    void stop();
    bool playing() const { return playing_ && mixerAlive_; }

    // Called by the mixer on the game thread when the last play has ended.
    void complete();

private:
    Mixer& mixer_;
    Lifetime::Watch mixerAlive_;
    std::uint64_t voice_;
    double lengthMs_;
    bool playing_ = true;
    double endPosition_ = 0;
    SoundTransform transform_;

    friend class Mixer;
};

using SoundChannelPtr = std::shared_ptr<SoundChannel>;

}  // namespace platform
