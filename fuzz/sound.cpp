// Sounds ("data/audio/*.ogg"): Ogg Vorbis, chained or not, read as the asset
// library reads them and played as the mixer plays music, through the
// streaming decoder and its rate converter: from the start, from the middle
// (a seek) and up to the end, then from the start again as a loop does (which
// must play what the first play did), then decoded whole as a short effect is.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/VorbisStream.h"

namespace {

// Each play pulls half a second, a device block at a time, so a sound of
// fifteen minutes costs no more than a short one.
constexpr std::size_t kPlayed = 22050;
constexpr std::size_t kBlock = 1024;

void play(platform::VorbisStream& stream, std::size_t from, std::size_t length) {
    const std::size_t end = std::min(length, from + kPlayed);
    for (std::size_t pos = from; pos < end;) {
        std::size_t count = std::min(kBlock, end - pos);
        const std::size_t asked = count;
        const std::int16_t* frames = stream.framesAt(pos, count);
        // At least one frame comes back and never more than asked; every
        // sample can be read.
        if (count == 0 || count > asked) __builtin_trap();
        volatile std::int16_t last = frames[platform::kMixChannels * count - 1];
        (void)last;
        pos += count;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What a damaged sound says on standard error is not a finding.
    static const bool quiet = (std::cerr.setstate(std::ios::badbit), true);
    (void)quiet;
    auto buffer = platform::AudioBuffer::fromBytes(std::vector<std::uint8_t>(data, data + size), "sound", 0);
    if (!buffer || !buffer->stream) return 0;
    const std::size_t length = buffer->frames();
    platform::VorbisStream stream(buffer->stream);
    stream.prepare();  // as the mixer does: a damaged stream goes back on a spare decoder
    std::size_t firstCount = std::min(kBlock, length);
    const std::int16_t* firstFrames = stream.framesAt(0, firstCount);
    const std::vector<std::int16_t> first(firstFrames, firstFrames + platform::kMixChannels * firstCount);
    play(stream, 0, length);
    play(stream, length / 2, length);
    play(stream, length - std::min<std::size_t>(length, kBlock), length);
    // Back at the start, as a loop goes, the same sound plays again.
    std::size_t againCount = firstCount;
    const std::int16_t* again = stream.framesAt(0, againCount);
    if (againCount != firstCount || !std::equal(first.begin(), first.end(), again)) __builtin_trap();
    if (length <= platform::AudioBuffer::kDecodedLimitFrames) {
        // A whole decoding gives exactly the length the first pass found.
        std::vector<std::int16_t> all;
        platform::VorbisStream(buffer->stream).decodeAll(all);
        if (all.size() != platform::kMixChannels * length) __builtin_trap();
    }
    return 0;
}
