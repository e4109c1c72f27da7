#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Event.h"

namespace platform {

namespace {
constexpr std::size_t kChunk = 256;  // frames mixed per pass, small enough for the stack
constexpr double kMaxVolume = 1.5;
}  // namespace

Mixer::Mixer() { completed_.reserve(4 * kMaxChannels); }

Mixer::~Mixer() {
    // Channels that outlive the mixer find it gone from here on.
    lifetime_.end();
}

std::size_t Mixer::framesOf(double ms) {
    if (!(ms > 0)) return 0;  // negative and NaN start at the beginning
    double frames = std::round(ms * kMixRate / 1000.0);
    if (frames >= 1e15) return static_cast<std::size_t>(1e15);
    return static_cast<std::size_t>(frames);
}

void Mixer::applyTransform(Voice& v, const SoundTransform& transform) {
    double volume = std::isnan(transform.volume) ? 0 : std::clamp(transform.volume, 0.0, kMaxVolume);
    double pan = std::isnan(transform.pan) ? 0 : std::clamp(transform.pan, -1.0, 1.0);
    v.gainLeft = static_cast<float>(volume * std::min(1.0, 1.0 - pan));
    v.gainRight = static_cast<float>(volume * std::min(1.0, 1.0 + pan));
}

SoundChannelPtr Mixer::start(std::shared_ptr<const AudioBuffer> buffer, double startMs, int loops,
                             const SoundTransform& transform) {
    if (!buffer || buffer->channels != kMixChannels || buffer->sampleRate != kMixRate || buffer->frames() == 0) return nullptr;
    std::size_t length = buffer->frames();
    std::size_t startFrame = std::min(framesOf(startMs), length);
    // A streamed sound opens its decoder and decodes its first stretch
    // here, not on the audio thread.
    std::unique_ptr<VorbisStream> stream;
    if (buffer->stream) {
        if (playingChannels() >= kMaxChannels) return nullptr;  // no decoder for a refused channel
        stream = std::make_unique<VorbisStream>(buffer->stream);
        std::size_t first = 1;
        if (startFrame < length) stream->framesAt(startFrame, first);
        // A damaged stream's decoder for going back, set up here too.
        stream->spareTaken();
        stream->prepare();
    }
    Source released;  // freed after the lock, not while the output waits
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto slot = std::find_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) { return v.state != State::Playing; });
        if (slot == voices_.end()) return nullptr;
        Voice& v = *slot;
        released = std::move(v.source);
        id = nextId_++;
        v.state = State::Playing;
        v.id = id;
        v.samples = buffer->samples.data();
        v.length = length;
        v.startFrame = startFrame;
        v.pos = startFrame;
        v.playsLeft = std::max(1, loops);
        v.source = Source{buffer, std::move(stream)};
        applyTransform(v, transform);
    }
    auto channel = std::make_shared<SoundChannel>(*this, lifetime(), id, buffer->lengthMs());
    channel->transform_ = transform;
    live_[id] = channel;
    return channel;
}

int Mixer::playingChannels() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.state == State::Playing; }));
}

Mixer::Voice* Mixer::findLocked(std::uint64_t id) {
    for (Voice& v : voices_)
        if (v.state != State::Free && v.id == id) return &v;
    return nullptr;
}

const Mixer::Voice* Mixer::findLocked(std::uint64_t id) const {
    return const_cast<Mixer*>(this)->findLocked(id);
}

void Mixer::stopVoice(std::uint64_t id) {
    Source released;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (Voice* v = findLocked(id)) {
            v->state = State::Free;
            released = std::move(v->source);
        }
    }
    // A channel stopped after its end was queued but before it was
    // delivered gets no "soundComplete": dropping it here makes the
    // delivery skip it.
    auto it = live_.find(id);
    if (it != live_.end()) {
        SoundChannelPtr keep = std::move(it->second);
        live_.erase(it);
    }
}

bool Mixer::voicePosition(std::uint64_t id, double& ms) const {
    std::lock_guard<std::mutex> guard(lock_);
    const Voice* v = findLocked(id);
    if (!v) return false;
    ms = 1000.0 * static_cast<double>(v->pos) / kMixRate;
    return true;
}

void Mixer::setVoicePosition(std::uint64_t id, double ms) {
    std::lock_guard<std::mutex> guard(lock_);
    Voice* v = findLocked(id);
    if (v && v->state == State::Playing) v->pos = std::min(framesOf(ms), v->length);
}

void Mixer::setVoiceTransform(std::uint64_t id, const SoundTransform& transform) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Voice* v = findLocked(id)) applyTransform(*v, transform);
}

void Mixer::endOfPlayLocked(Voice& v) {
    if (--v.playsLeft > 0 && v.startFrame < v.length) {
        v.pos = v.startFrame;
        return;
    }
    v.state = State::Finished;
    completed_.push_back(v.id);
    if (endSignal_) endSignal_();
}

void Mixer::mixVoiceLocked(Voice& v, float* acc, std::size_t frames) {
    if (v.pos >= v.length) endOfPlayLocked(v);  // a play that starts at or past the end is empty
    std::size_t done = 0;
    while (v.state == State::Playing && done < frames) {
        std::size_t n = std::min(v.length - v.pos, frames - done);
        if (acc) {
            // A stream gives what it has decoded in a row, maybe less than n.
            const std::int16_t* s = v.source.stream ? v.source.stream->framesAt(v.pos, n) : v.samples + 2 * v.pos;
            float* a = acc + 2 * done;
            const float gl = v.gainLeft, gr = v.gainRight;
            for (std::size_t i = 0; i < n; ++i) {
                a[2 * i] += static_cast<float>(s[2 * i]) * gl;
                a[2 * i + 1] += static_cast<float>(s[2 * i + 1]) * gr;
            }
        }
        v.pos += n;
        done += n;
        if (v.pos >= v.length) endOfPlayLocked(v);
    }
    if (v.source.stream && v.source.stream->spareTaken()) {
        sparesWanted_ = true;
        if (endSignal_) endSignal_();
    }
}

void Mixer::mix(std::int16_t* out, std::size_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!out) {
        for (Voice& v : voices_)
            if (v.state == State::Playing) mixVoiceLocked(v, nullptr, frames);
        return;
    }
    float acc[2 * kChunk];
    for (std::size_t done = 0; done < frames;) {
        std::size_t n = std::min(kChunk, frames - done);
        std::fill(acc, acc + 2 * n, 0.0f);
        for (Voice& v : voices_)
            if (v.state == State::Playing) mixVoiceLocked(v, acc, n);
        // Clip rather than wrap: a loud sum stays at full scale.
        std::int16_t* o = out + 2 * done;
        for (std::size_t i = 0; i < 2 * n; ++i)
            o[i] = static_cast<std::int16_t>(std::lrint(std::clamp(acc[i], -32768.0f, 32767.0f)));
        done += n;
    }
}

void Mixer::prepareStreams() {
    std::vector<VorbisStream*> streams;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!sparesWanted_) return;
        sparesWanted_ = false;
        for (Voice& v : voices_)
            if (v.state == State::Playing && v.source.stream) streams.push_back(v.source.stream.get());
    }
    // Outside the lock, so the output does not wait for it; the streams
    // are freed on this thread only, so they are all still there.
    for (VorbisStream* stream : streams) stream->prepare();
}

void Mixer::deliverCompletions() {
    prepareStreams();
    std::vector<std::uint64_t> ids;
    std::vector<Source> released;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (completed_.empty()) return;
        // Copied, not swapped, so the queue keeps its room and the audio
        // thread never allocates.
        ids.assign(completed_.begin(), completed_.end());
        completed_.clear();
        for (Voice& v : voices_) {
            if (v.state != State::Finished) continue;
            v.state = State::Free;
            released.push_back(std::move(v.source));
        }
    }
    // Listeners may start or stop channels meanwhile: the ids are our own copy.
    for (std::uint64_t id : ids) {
        auto it = live_.find(id);
        if (it == live_.end()) continue;
        SoundChannelPtr channel = std::move(it->second);
        live_.erase(it);
        channel->complete();
        Event event(EventType::SOUND_COMPLETE);
        channel->dispatchEvent(event);
    }
}

void Mixer::reset() {
    std::vector<Source> released;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (Voice& v : voices_) {
            v.state = State::Free;
            released.push_back(std::move(v.source));
        }
        completed_.clear();
    }
    live_.clear();
}

}  // namespace platform
