/*
 * Fetches an effect through the source function and plays it once on a new channel, remembering
 * only the last channel. setVolume maps a step through Vols and applies it to that channel. The
 * mute flag gates both fetching and playing.
 */
#include "sound/SePlayer.h"

#include <utility>

SePlayer::SePlayer() : SePlayer(SoundAssets::getSound) {}

SePlayer::SePlayer(SoundAssets::Source source) : source_(std::move(source)) {}

void SePlayer::SE(const std::string& file) {
    if (volumeZeroStopF) return;
    loadSound(file);
    play();
}

void SePlayer::loadSound(const std::string& file) {
    _sound = SoundAssets::fetch(source_, file);
}

void SePlayer::play() {
    if (volumeZeroStopF || !_sound) return;
    _soundTransform.volume = _volume;
    // Null when all channels are busy: the effect is skipped.
    _soundChannel = _sound->play(0, 1, _soundTransform);
}

void SePlayer::setVolume(int step) {
    // Step 2 gives 0.5; step 0, or a step outside 0..5, gives 0.0, which mutes and stops the last
    // effect.
    double v = step >= 0 && step <= 5 ? Vols[static_cast<std::size_t>(step)] : 0.0;
    _volume = v;
    if (v == 0.0) {
        volumeZeroStopF = true;
        if (_soundChannel) _soundChannel->stop();
        return;
    }
    if (_soundChannel) {
        // Only the last channel is retuned; effects started earlier keep their volume.
        _soundTransform.volume = v;
        _soundChannel->setSoundTransform(_soundTransform);
    }
    volumeZeroStopF = false;  // dropped effects stay dropped
}

void SePlayer::stop() {
    if (_soundChannel) _soundChannel->stop();
}

// A later nonzero setVolume also clears this flag, undoing VolumeStop just as VolumeReStart does.
void SePlayer::VolumeStop() {
    volumeZeroStopF = true;
    stop();
}

void SePlayer::VolumeReStart() { volumeZeroStopF = false; }
