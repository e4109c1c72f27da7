/*
 * Builds playable sounds from Ogg Vorbis bytes: the bytes are scanned once, then checked against
 * each limit in turn, and the first limit broken prints its line and leaves the sound silent. Only
 * bytes that are not Ogg Vorbis give null; every other refusal returns an empty buffer. A sound
 * that passes is kept encoded in `stream` when it is longer than the given limit, and is otherwise
 * decoded whole into `samples`. fromBytes and fromFile both hand a shared copy of the bytes to
 * fromShared.
 */
#include "platform/audio/AudioBuffer.h"

#include <cstdio>
#include <iostream>

#include "platform/audio/SampleConverter.h"
#include "platform/core/FileBytes.h"

namespace platform {

std::shared_ptr<AudioBuffer> AudioBuffer::fromShared(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                     const std::string& name, std::size_t decodedLimitFrames) {
    auto sound = VorbisSound::scan(std::move(bytes));
    if (!sound) {
        std::cerr << "Sound \"" << name << "\" is not Ogg Vorbis: it plays nothing" << std::endl;
        return nullptr;
    }
    // A sound that holds nothing to play is kept empty, so the library
    // keeps it and says so once.
    auto buffer = std::make_shared<AudioBuffer>();
    // Each check below gives zero, false or -1 when the sound is fine, and otherwise the value its
    // message names.
    if (std::size_t bytes = sound->largePacket()) {
        std::cerr << "Sound \"" << name << "\" holds a packet of " << bytes << " bytes, more than "
                  << VorbisSound::kMaxPacketBytes << ": it plays nothing" << std::endl;
        return buffer;
    }
    if (std::uint64_t comments = sound->manyComments()) {
        std::cerr << "Sound \"" << name << "\" declares " << comments << " comments, more than "
                  << VorbisSound::kMaxComments << ": it plays nothing" << std::endl;
        return buffer;
    }
    // An endless codebook is named first; otherwise a single codebook over the entry limit is
    // named before the total size.
    if (auto books = sound->largeCodebooks(); books.bytes != 0 || books.endless) {
        std::cerr << "Sound \"" << name << "\" ";
        if (books.endless) {
            std::cerr << "is damaged: a codebook of values has no dimension, which the decoder would build forever, "
                         "so it plays nothing";
        } else if (books.mostCoded > VorbisSound::kMaxCodedEntries) {
            std::cerr << "has a codebook of " << books.mostCoded << " entries, more than "
                      << VorbisSound::kMaxCodedEntries << ": it plays nothing";
        } else {
            std::cerr << "has codebooks that would take " << books.bytes << " bytes, more than "
                      << VorbisSound::kMaxCodebookBytes << ": it plays nothing";
        }
        std::cerr << std::endl;
        return buffer;
    }
    if (sound->pageInPage()) {
        std::cerr << "Sound \"" << name << "\" is damaged: a page lies inside another, so it plays nothing"
                  << std::endl;
        return buffer;
    }
    if (long rate = sound->unplayableRate()) {
        std::cerr << "Sound \"" << name << "\" declares a rate of " << rate << " Hz, outside "
                  << SampleConverter::kMinRate << " to " << SampleConverter::kMaxRate << " Hz: it plays nothing"
                  << std::endl;
        return buffer;
    }
    if (auto layout = sound->tooManyChannels(); layout.channels != 0) {
        std::cerr << "Sound \"" << name << "\" has " << layout.channels << " channels at " << layout.rate
                  << " Hz, more than " << VorbisSound::kMaxSamplesPerSecond
                  << " samples a second to decode: it plays nothing" << std::endl;
        return buffer;
    }
    // Links are counted from zero here and from one in the message, so index 0 prints as link 1.
    if (int link = sound->undecodableLink(); link >= 0) {
        std::cerr << "Sound \"" << name << "\" is damaged: the decoder of its link " << link + 1
                  << " cannot be set up from its headers, so it plays nothing" << std::endl;
        return buffer;
    }
    // A sound with no frames is refused only after the damage checks, and its message tells an
    // empty stream apart from one cut short before any sound.
    if (sound->frames() == 0) {
        std::cerr << "Sound \"" << name << "\" "
                  << (sound->whole() ? "holds no sound" : "is cut short before its first sound") << ": it plays nothing"
                  << std::endl;
        return buffer;
    }
    // Frames are counted at the mixing rate, so 66150 frames print as 1.5 s.
    auto seconds = [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(sound->frames()) / kMixRate);
        return std::string(text);
    };
    // These cuts still play what was read, and only the first reason that applies is printed.
    if (sound->cutAtWork()) {
        std::cerr << "Sound \"" << name << "\" is damaged and too long to check: it plays its first " << seconds()
                  << " s" << std::endl;
    } else if (sound->cutAtLimit()) {
        std::cerr << "Sound \"" << name << "\" is longer than " << VorbisSound::kMaxMinutes
                  << " minutes: it plays its first " << VorbisSound::kMaxMinutes << std::endl;
    } else if (sound->cutAtStreams()) {
        std::cerr << "Sound \"" << name << "\" chains " << sound->streams() << " streams: it plays its first "
                  << sound->streamsRead()
                  << (sound->streamsRead() < VorbisSound::kMaxStreams ? ", the codebooks of the next passing "
                                                                        "what the decoder is given"
                                                                      : "")
                  << std::endl;
    } else if (!sound->whole()) {
        std::cerr << "Sound \"" << name << "\" is cut short: it plays the " << seconds() << " s it holds" << std::endl;
    }
    // With the default limit of 220500 frames, a six-second sound (264600 frames) stays encoded
    // and a four-second one is decoded now.
    if (sound->frames() > decodedLimitFrames) {
        buffer->stream = std::move(sound);
    } else if (sound->frames() > 0) {
        VorbisStream(std::move(sound)).decodeAll(buffer->samples);
    }
    return buffer;
}

std::shared_ptr<AudioBuffer> AudioBuffer::fromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name,
                                                    std::size_t decodedLimitFrames) {
    // The caller's bytes are copied into shared storage, so the sound does not depend on the
    // caller's vector.
    return fromShared(std::make_shared<const std::vector<std::uint8_t>>(bytes), name, decodedLimitFrames);
}

std::shared_ptr<AudioBuffer> AudioBuffer::fromFile(const std::string& path) {
    // No bytes come back for a missing or refused file; otherwise the path names the sound in any
    // message.
    auto bytes = FileBytes::readOrSay(path, FileKind::Sound);
    if (!bytes) return nullptr;
    return fromShared(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), path,
                      kDecodedLimitFrames);
}

}  // namespace platform
