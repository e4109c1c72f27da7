#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/audio/Sound.h"
#include "platform/audio/SoundChannel.h"
#include "platform/audio/SoundTransform.h"
#include "platform/core/Event.h"
#include "platform/core/Lifetime.h"
#include "sound/SOUND_NOW.h"
#include "sound/SoundAssets.h"

// Plays one piece of background music at a time, 999 times over, at one of
// six volume steps; step 0 (or any step outside 0..5) silences it until
// another step is chosen, which then starts the last music asked for.
class SongPlayer {
public:
    SongPlayer();
    // Takes its sounds from `source` instead of the asset library.
    explicit SongPlayer(SoundAssets::Source source);
    ~SongPlayer();
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    // Switches to `file`, keeps it playing, or starts it again when stopped.
    void BGM(const std::string& file);
    // What BGM does for music other than the loaded one (starts `file` from
    // its beginning, or only loads it while silenced), done even when
    // `file` is the loaded one: what asking for other music and then for
    // `file` leaves.
    void switchTo(const std::string& file);
    // Remembers and fetches the music without playing it.
    void loadSound(const std::string& file);
    // Starts the loaded music from the beginning.
    void soundPlay();
    // Starts it and listens for its end.
    void loopPlay();
    // Stops it and stops listening.
    void loopStop();
    void setVolume(int step);
    void VolumeStop();
    void VolumeReStart();
    void _soundCompleteHandler(platform::Event& event);
    // Like loopStop, but stays listening.
    void soundStop();

    std::string soundfile;
    platform::SoundPtr _sound;
    platform::SoundChannelPtr _soundChannel;  // kept after the channel is stopped
    platform::SoundTransform _soundTransform;
    double _volume = 1.0;  // the value of step 4
    std::array<double, 6> Vols{0.0, 0.3, 0.5, 0.7, 1.0, 1.5};
    SOUND_NOW soundNowF = SOUND_NOW::FIN;
    bool volumeZeroStopF = false;

private:
    void listen();
    void stopListening();

    SoundAssets::Source source_;
    // The channel's listener checks this, so a channel that outlives the
    // player never calls into it.
    platform::Lifetime lifetime_;
};
