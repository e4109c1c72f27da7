#pragma once
#include <array>
#include <string>

#include "platform/audio/Sound.h"
#include "platform/audio/SoundChannel.h"
#include "platform/audio/SoundTransform.h"
#include "sound/SoundAssets.h"

// Plays short sound effects once each, overlapping, at one of six volume
// steps; while step 0 (or a step outside 0..5) is set, effects are dropped.
class SePlayer {
public:
    SePlayer();
    // Takes its sounds from `source` instead of the asset library.
    explicit SePlayer(SoundAssets::Source source);

    // Plays the effect once, unless muted (then it is not even fetched).
    void SE(const std::string& file);
    void loadSound(const std::string& file);
    // Starts the loaded effect; an earlier one plays on.
    void play();
    void setVolume(int step);
    // Stops the effect started last.
    void stop();
    void VolumeStop();
    void VolumeReStart();

    platform::SoundPtr _sound;
    platform::SoundChannelPtr _soundChannel;  // the effect started last
    platform::SoundTransform _soundTransform;
    double _volume = 1.0;  // the value of step 4
    std::array<double, 6> Vols{0.0, 0.3, 0.5, 0.7, 1.0, 1.5};
    bool volumeZeroStopF = false;

private:
    SoundAssets::Source source_;
};
