#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/MixFormat.h"
#include "platform/audio/VorbisStream.h"

namespace platform {

// A sound ready to play, in the mixing format (MixFormat.h): converted
// when decoded, so every source plays at its right pitch. A short sound is held decoded in `samples`; a long one (music)
// is held encoded in `stream` and decoded as it plays, so it costs its file
// size rather than ten times that.
class AudioBuffer {
public:
    // Sounds up to this length are decoded whole when loaded (about
    // 0.9 MB each); longer ones are decoded as they play.
    static constexpr std::size_t kDecodedLimitFrames = 5 * kMixRate;

    int sampleRate = kMixRate;
    int channels = kMixChannels;
    std::vector<std::int16_t> samples;  // interleaved; empty for a streamed sound
    std::shared_ptr<const VorbisSound> stream;

    bool streamed() const { return stream != nullptr; }
    std::size_t frames() const {
        if (stream) return stream->frames();
        return channels ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
    double lengthMs() const { return sampleRate ? 1000.0 * static_cast<double>(frames()) / sampleRate : 0; }

    // Reads Ogg Vorbis bytes: null, with one line on standard error naming
    // `name`, when they are not a sound. Sounds longer than
    // `decodedLimitFrames` are kept encoded.
    static std::shared_ptr<AudioBuffer> fromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name = "",
                                                  std::size_t decodedLimitFrames = kDecodedLimitFrames);
    // Null for a file that is not there (silently), that is refused for its
    // size or kind (FileBytes) or is not a sound (each with a line on
    // standard error).
    static std::shared_ptr<AudioBuffer> fromFile(const std::string& path);

private:
    static std::shared_ptr<AudioBuffer> fromShared(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                   const std::string& name, std::size_t decodedLimitFrames);
};

}  // namespace platform
