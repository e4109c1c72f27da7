#include "platform/audio/AudioBuffer.h"

#include <iostream>

#include "platform/core/FileBytes.h"

namespace platform {

std::shared_ptr<AudioBuffer> AudioBuffer::fromShared(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                     const std::string& name, std::size_t decodedLimitFrames) {
    auto sound = VorbisSound::scan(std::move(bytes));
    if (!sound) {
        std::cerr << "Sound \"" << name << "\" is not Ogg Vorbis: it plays nothing" << std::endl;
        return nullptr;
    }
    auto buffer = std::make_shared<AudioBuffer>();
    if (sound->frames() > decodedLimitFrames) {
        buffer->stream = std::move(sound);
    } else if (sound->frames() > 0) {
        VorbisStream(std::move(sound)).decodeAll(buffer->samples);
    }
    return buffer;
}

std::shared_ptr<AudioBuffer> AudioBuffer::fromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name,
                                                    std::size_t decodedLimitFrames) {
    return fromShared(std::make_shared<const std::vector<std::uint8_t>>(bytes), name, decodedLimitFrames);
}

std::shared_ptr<AudioBuffer> AudioBuffer::fromFile(const std::string& path) {
    auto bytes = FileBytes::readOrSay(path, FileKind::Sound);
    if (!bytes) return nullptr;
    return fromShared(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), path,
                      kDecodedLimitFrames);
}

}  // namespace platform
