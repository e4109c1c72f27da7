// Sounds ("data/audio/*.ogg"): Ogg Vorbis, chained or not, read as the asset
// library reads them and played as the mixer plays music, through the
// streaming decoder and its rate converter: from the start, from the middle
// (a seek) and up to the end, then from the start again as a loop does (which
// must play what the first play did), then decoded whole as a short effect is.
// A sound measured from its pages must measure as decoding it does.
// Half the mutations keep the pages' checksums true, so that the fuzzer's
// changes to what a page holds are read rather than dropped with the page.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/VorbisStream.h"

#include "../tests/support/OggPages.h"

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

// Makes the checksum of every whole page anew, so that what a mutation
// changed in a page (a rate, a channel count, a position, a serial number)
// reaches the decoder instead of the page being dropped as corrupt.
void checkPages(std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + 27 <= size;) {
        if (std::memcmp(data + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const std::size_t segments = data[at + 26];
        std::size_t length = 27 + segments;
        if (at + length > size) return;
        for (std::size_t i = 0; i < segments; ++i) length += data[at + 27 + i];
        if (at + length > size) return;
        const std::uint32_t crc = ogg_test::pageChecksum(data + at, length);
        for (int i = 0; i < 4; ++i) data[at + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        at += length;
    }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// Half the mutated inputs get their pages' checksums made anew.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 2 == 0) checkPages(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What a damaged sound says on standard error is not a finding.
    static const bool quiet = (std::cerr.setstate(std::ios::badbit), true);
    (void)quiet;
    auto buffer = platform::AudioBuffer::fromBytes(std::vector<std::uint8_t>(data, data + size), "sound", 0);
    if (!buffer || !buffer->stream) return 0;
    if (buffer->stream->counted()) {
        auto decoded = platform::VorbisSound::scan(
            std::make_shared<const std::vector<std::uint8_t>>(buffer->stream->bytes()),
            platform::VorbisSound::Measure::ByDecoding);
        if (!decoded || decoded->frames() != buffer->frames() || decoded->orderly() != buffer->stream->orderly() ||
            decoded->runs().size() != buffer->stream->runs().size())
            __builtin_trap();
        for (std::size_t r = 0; r < decoded->runs().size(); ++r) {
            const auto &a = decoded->runs()[r], &b = buffer->stream->runs()[r];
            if (a.link != b.link || a.rate != b.rate || a.channels != b.channels || a.sourceStart != b.sourceStart ||
                a.sourceFrames != b.sourceFrames)
                __builtin_trap();
        }
    }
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
