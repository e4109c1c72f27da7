/*
 * Keeps one piece of background music looping on a platform sound channel and decides whether a
 * request switches, restarts or only loads it. A request goes from BGM through switchTo to
 * loadSound, which fetches through source_, then to loopPlay, which starts a channel at _volume
 * and listens for its end. volumeZeroStopF is shared by every path: while it is set, plays are
 * refused and only loads happen. setVolume clears it through VolumeReStart, which starts the last
 * loaded music from the beginning.
 */
#include "sound/SongPlayer.h"

#include <utility>

SongPlayer::SongPlayer() : SongPlayer(SoundAssets::getSound) {}

SongPlayer::SongPlayer(SoundAssets::Source source) : source_(std::move(source)) {}

SongPlayer::~SongPlayer() {
    // The music belongs to the player: it does not play on without it.
    if (_soundChannel) _soundChannel->stop();
}

void SongPlayer::BGM(const std::string& file) {
    if (file != soundfile) {
        switchTo(file);
        return;
    }
    // The same music is started again only when it is stopped and not silenced; while it plays,
    // the call does nothing.
    if (!volumeZeroStopF && soundNowF == SOUND_NOW::FIN) loopPlay();
}

void SongPlayer::switchTo(const std::string& file) {
    if (volumeZeroStopF) {
        loadSound(file);  // starts when the volume comes back
        return;
    }
    // Stopping before the load matters: the old channel is still the one held, so its sound is
    // stopped and its listener removed before soundPlay replaces it.
    loopStop();
    loadSound(file);
    loopPlay();
}

void SongPlayer::loadSound(const std::string& file) {
    soundfile = file;
    _sound = SoundAssets::fetch(source_, file);
}

void SongPlayer::soundPlay() {
    // A null sound, from a source that has none, leaves the state as it is.
    if (volumeZeroStopF || !_sound) return;
    _soundTransform.volume = _volume;
    try {
        platform::SoundChannelPtr channel = _sound->play(0, 999, _soundTransform);
        _soundChannel = std::move(channel);
        soundNowF = SOUND_NOW::PLAY;  // also when no channel was free
    } catch (...) {
        // Music that fails to start leaves the player as it was.
        SoundAssets::sayFailure(soundfile, "cannot start");
    }
}

void SongPlayer::loopPlay() {
    if (volumeZeroStopF) return;
    soundPlay();
    listen();
}

void SongPlayer::loopStop() {
    soundStop();
    stopListening();
}

void SongPlayer::setVolume(int step) {
    // Steps outside 0..5 become 0.0; step 7 silences, while step 3 gives 0.7.
    double v = step >= 0 && step <= 5 ? Vols[static_cast<std::size_t>(step)] : 0.0;
    _volume = v;
    if (v == 0.0) {
        VolumeStop();
        return;
    }
    // A live channel only has its volume changed, without restarting.
    if (_soundChannel) {
        _soundTransform.volume = v;
        _soundChannel->setSoundTransform(_soundTransform);
    }
    if (volumeZeroStopF) VolumeReStart();
}

void SongPlayer::VolumeStop() {
    volumeZeroStopF = true;
    loopStop();
}

void SongPlayer::VolumeReStart() {
    volumeZeroStopF = false;
    soundPlay();
    listen();
}

void SongPlayer::_soundCompleteHandler(platform::Event&) {
    // One more run of 999 plays; the new channel is not listened to, so
    // the music ends after it.
    soundPlay();
}

void SongPlayer::soundStop() {
    if (!_soundChannel) return;
    _soundChannel->stop();
    _soundChannel->setPosition(0);
    soundNowF = SOUND_NOW::FIN;
}

void SongPlayer::listen() {
    if (!_soundChannel) return;
    // The key from keyOf lets stopListening remove this listener by player and method; the
    // lifetime watch blocks calls after the player is gone.
    _soundChannel->addEventListener(platform::EventType::SOUND_COMPLETE,
                                    platform::EventDispatcher::keyOf(this, &SongPlayer::_soundCompleteHandler),
                                    [this, alive = lifetime_.watch()](platform::Event& e) {
                                        if (alive) _soundCompleteHandler(e);
                                    });
}

void SongPlayer::stopListening() {
    if (_soundChannel) _soundChannel->removeEventListener(platform::EventType::SOUND_COMPLETE, this,
                                                         &SongPlayer::_soundCompleteHandler);
}
