#include "platform/audio/VorbisStream.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "platform/audio/SampleConverter.h"

namespace platform {

namespace {

// Reads Ogg data straight from memory, so the asset library's bytes never
// touch a temporary file.
struct MemoryStream {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

std::size_t readMemory(void* dest, std::size_t size, std::size_t count, void* source) {
    auto* s = static_cast<MemoryStream*>(source);
    if (size == 0) return 0;
    std::size_t want = size * count;
    std::size_t n = std::min(want, s->size - s->pos);
    std::memcpy(dest, s->data + s->pos, n);
    s->pos += n;
    return n / size;
}

int seekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(s->pos)
                                                                     : static_cast<ogg_int64_t>(s->size);
    ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(s->size)) return -1;
    s->pos = static_cast<std::size_t>(target);
    return 0;
}

long tellMemory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

// A comment header's count of comments, read from the bytes of a packet
// as they pass, a piece at a time: "\x03vorbis", the vendor's length and
// text, then the count.
class CommentCount {
public:
    void feed(const std::uint8_t* data, std::size_t n) {
        static constexpr std::uint8_t kStart[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
        while (n > 0 && !other_) {
            if (at_ < 7) {
                if (*data != kStart[at_]) other_ = true;
            } else if (at_ < 11) {
                vendor_ |= std::uint64_t{*data} << (8 * (at_ - 7));
            } else if (at_ < 11 + vendor_) {
                const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(n, 11 + vendor_ - at_));
                at_ += skip;
                data += skip;
                n -= skip;
                continue;
            } else if (at_ < 15 + vendor_) {
                count_ |= std::uint64_t{*data} << (8 * (at_ - 11 - vendor_));
                if (at_ == 14 + vendor_) counted_ = true;
            } else {
                return;
            }
            ++at_;
            ++data;
            --n;
        }
    }
    // The count a comment header declares; 0 for any other packet, or one
    // that ends before its count.
    std::uint64_t count() const { return counted_ && !other_ ? count_ : 0; }

private:
    std::uint64_t at_ = 0;
    std::uint64_t vendor_ = 0;
    std::uint64_t count_ = 0;
    bool counted_ = false;
    bool other_ = false;
};

// Reads bits as the decoder does (least significant first): past the end,
// every read gives -1.
class BitReader {
public:
    explicit BitReader(const std::vector<std::uint8_t>& data) : data_(data) {}
    long read(int bits) {
        if (failed_ || bits < 0 || bits > 32 || static_cast<std::uint64_t>(bits) > left()) {
            failed_ = true;
            return -1;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bits; ++i, ++at_) v |= std::uint64_t{(data_[at_ >> 3] >> (at_ & 7)) & 1u} << i;
        return static_cast<long>(v);
    }
    // Moves on by `bits` as that many reads of one bit would.
    void skip(std::uint64_t bits) {
        if (failed_ || bits > left()) {
            failed_ = true;
            return;
        }
        at_ += bits;
    }
    // Whole bytes not yet begun, as the decoder counts what is left.
    std::uint64_t bytesLeft() const { return failed_ ? 0 : data_.size() - (at_ + 7) / 8; }

private:
    std::uint64_t left() const { return data_.size() * 8 - at_; }
    const std::vector<std::uint8_t>& data_;
    std::uint64_t at_ = 0;
    bool failed_ = false;
};

int ilog(std::uint64_t v) { return v == 0 ? 0 : std::bit_width(v); }

// The values a lattice codebook of `entries` entries in `dim` dimensions
// holds: the largest count whose power `dim` is at most `entries`, found as
// the decoder finds it.
long latticeValues(long entries, long dim) {
    if (entries < 1) return 0;
    long vals = static_cast<long>(std::floor(std::pow(static_cast<float>(entries), 1.f / static_cast<float>(dim))));
    if (vals < 1) vals = 1;
    for (;;) {
        long acc = 1, acc1 = 1;
        long i = 0;
        for (; i < dim; ++i) {
            if (entries / vals < acc) break;
            acc *= vals;
            acc1 = LONG_MAX / (vals + 1) < acc1 ? LONG_MAX : acc1 * (vals + 1);
        }
        if (i >= dim && acc <= entries && acc1 > entries) return vals;
        if (i < dim || acc > entries) {
            --vals;
        } else {
            ++vals;
        }
    }
}

// What the decoder takes for the codebooks of a setup header, read the way
// it reads them: each book's lengths (a byte an entry) and quantized values
// while the header is read, then for decoding, for each entry with a code,
// its code, index and length (and its vector of values in a book that
// has them), with twelve bytes an entry more on the stack while the book
// is built. An ordered book declares all its lengths in a few bits: 2^22
// entries in 13 bytes overran the stack.
using CodebookCost = VorbisSound::Codebooks;

CodebookCost codebookCost(const std::vector<std::uint8_t>& setup) {
    CodebookCost cost;
    BitReader b(setup);
    b.skip(56);  // "\x05vorbis"
    const long books = b.read(8);
    for (long book = 0; book <= books; ++book) {
        if (b.read(24) != 0x564342) break;
        const long dim = b.read(16);
        const long entries = b.read(24);
        if (dim < 0 || entries < 0 || ilog(static_cast<std::uint64_t>(dim)) + ilog(static_cast<std::uint64_t>(entries)) > 24)
            break;
        long coded = 0;
        const long ordered = b.read(1);
        if (ordered == 0) {
            const long sparse = b.read(1);
            if (sparse < 0 || static_cast<std::uint64_t>((entries * (sparse ? 1 : 5) + 7) >> 3) > b.bytesLeft()) break;
            cost.bytes += static_cast<std::uint64_t>(entries);
            if (cost.bytes > VorbisSound::kMaxCodebookBytes) return cost;
            bool whole = true;
            for (long i = 0; i < entries && whole; ++i) {
                if (sparse && b.read(1) == 0) continue;
                whole = b.read(5) >= 0;
                ++coded;
            }
            if (!whole) break;
        } else if (ordered == 1) {
            long length = b.read(5) + 1;
            if (length == 0) break;
            cost.bytes += static_cast<std::uint64_t>(entries);
            bool whole = true;
            for (long i = 0; i < entries && whole;) {
                const long num = b.read(ilog(static_cast<std::uint64_t>(entries - i)));
                whole = num >= 0 && length <= 32 && num <= entries - i && (num == 0 || ((num - 1) >> (length - 1)) <= 1);
                i += num;
                ++length;
            }
            if (!whole) break;
            coded = entries;
        } else {
            break;
        }
        const long lookup = b.read(4);
        if (lookup == 1 || lookup == 2) {
            b.skip(64);
            const long quant = b.read(4) + 1;
            if (b.read(1) < 0) break;
            // The decoder looks for a lattice of no dimension's values
            // forever, once a code is to be given one.
            if (lookup == 1 && dim == 0 && coded > 0) {
                cost.endless = true;
                return cost;
            }
            const long values = lookup == 1 ? (dim == 0 ? 0 : latticeValues(entries, dim)) : entries * dim;
            if (static_cast<std::uint64_t>((values * quant + 7) >> 3) > b.bytesLeft()) break;
            cost.bytes += 8 * static_cast<std::uint64_t>(values);
            b.skip(static_cast<std::uint64_t>(values * quant));
        } else if (lookup != 0) {
            break;
        }
        cost.bytes += static_cast<std::uint64_t>(coded) * (9 + (lookup ? 4 * static_cast<std::uint64_t>(dim) : 0));
        cost.mostCoded = std::max(cost.mostCoded, static_cast<std::uint64_t>(coded));
        if (cost.bytes > VorbisSound::kMaxCodebookBytes) break;
    }
    return cost;
}

// A packet of one stream being put together from its pages. Every page
// adds to it, whatever its number or flags say: where the library drops or
// skips part of a packet, it only gets smaller, and the headers, whose
// comment counts and codebooks matter, reach the library only from a
// stream read without a gap. A setup header is kept whole, to be read.
struct PacketTrack {
    std::size_t begun = 0;  // the offset of the page that began the stream
    std::size_t bytes = 0;
    CommentCount comments;
    std::vector<std::uint8_t> setup;
    bool maybeSetup = true;
};

// Keeps the bytes of a packet that begins as a setup header does.
void keepSetup(PacketTrack& track, const std::uint8_t* data, std::size_t n) {
    static constexpr std::uint8_t kStart[] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    for (; n > 0 && track.maybeSetup && track.setup.size() < 7; ++data, --n) {
        track.maybeSetup = *data == kStart[track.setup.size()];
        track.setup.push_back(*data);
    }
    if (n == 0 || !track.maybeSetup) return;
    // One that large is refused for its size anyway.
    if (track.setup.size() + n > VorbisSound::kMaxPacketBytes) {
        track.maybeSetup = false;
        return;
    }
    track.setup.insert(track.setup.end(), data, data + n);
}

// What the pages of an Ogg stream look like, read a piece at a time so
// that only about a page is copied.
struct PageWalk {
    struct Seen {
        // The bytes end as a whole stream does: on a page that closes its
        // stream, with no page cut off after it (junk too short to be a
        // page is let be).
        bool whole = false;
        // Nothing but the pages of one stream after another, each page
        // where its stream's count puts it: no junk, no page lost or out
        // of place, no page of another stream in between.
        bool orderly = true;
        // The largest packet a stream that was begun holds, and the most
        // comments a packet of one declares.
        std::size_t largestPacket = 0;
        std::uint64_t mostComments = 0;
        // What looks like the start of a page lies inside a page.
        bool pageInPage = false;
        // What the codebooks of the streams take (CodebookCost), and the
        // most entries with a code in one book.
        std::uint64_t codebookBytes = 0;
        std::uint64_t mostCoded = 0;
    } seen;
    // The streams begun (each page that begins one), and those that begin
    // before `end`, where reading stops: at the stream past
    // VorbisSound::kMaxStreams, or the one whose codebooks would take more
    // than the decoder is given. Each begins with what was seen before it.
    std::size_t streams = 0;
    std::vector<std::pair<std::size_t, Seen>> begun;
    std::size_t end = 0;
    // What the codebooks of the stream cut off for them would take.
    std::optional<CodebookCost> codebooksCut;

    std::size_t streamsRead() const {
        return static_cast<std::size_t>(
            std::count_if(begun.begin(), begun.end(), [&](const auto& b) { return b.first < end; }));
    }
    // Reading stops where the stream begun at `offset` begins.
    void cutAt(std::size_t offset) {
        end = offset;
        for (const auto& [at, before] : begun)
            if (at == offset) seen = before;
    }
};

// Whether a page holds, after its own start, what a reader looking for
// pages from anywhere in it would take for the start of one: "OggS",
// version 0 and header flags that exist. A page of another's bytes could
// be read in place of those around it, so the stream would be one thing
// read from its start and another read from elsewhere, as the library's
// seeking does. In a real file the nine bytes come by chance once in 2^45.
bool holdsPageStart(const std::uint8_t* page, std::size_t size) {
    for (std::size_t at = 1; at + 6 <= size;) {
        const void* found = memmem(page + at, size - at, "OggS", 4);
        if (!found) return false;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - page);
        if (at + 6 <= size && page[at + 4] == 0 && page[at + 5] < 8) return true;
        ++at;
    }
    return false;
}

// Puts the packets of one page together, noting how large they grow, what
// the comment headers among them declare and what the codebooks of the
// setup headers would take; a stream whose codebooks would pass what the
// decoder is given is cut off.
void trackPackets(PacketTrack& track, const ogg_page& page, PageWalk& walk) {
    const int segments = page.header[26];
    const std::uint8_t* body = page.body;
    for (int s = 0; s < segments; ++s) {
        const int v = page.header[27 + s];
        track.comments.feed(body, static_cast<std::size_t>(v));
        keepSetup(track, body, static_cast<std::size_t>(v));
        body += v;
        track.bytes += static_cast<std::size_t>(v);
        walk.seen.largestPacket = std::max(walk.seen.largestPacket, track.bytes);
        if (v == 255) continue;
        walk.seen.mostComments = std::max(walk.seen.mostComments, track.comments.count());
        if (track.maybeSetup && track.setup.size() >= 7) {
            const CodebookCost cost = codebookCost(track.setup);
            if (walk.seen.codebookBytes + cost.bytes > VorbisSound::kMaxCodebookBytes ||
                cost.mostCoded > VorbisSound::kMaxCodedEntries || cost.endless) {
                walk.codebooksCut = cost;
                walk.cutAt(track.begun);
                return;
            }
            walk.seen.codebookBytes += cost.bytes;
            walk.seen.mostCoded = std::max(walk.seen.mostCoded, cost.mostCoded);
        }
        track.bytes = 0;
        track.comments = {};
        track.setup = {};
        track.maybeSetup = true;
    }
}

PageWalk walkPages(const std::vector<std::uint8_t>& bytes) {
    PageWalk walk;
    walk.end = bytes.size();
    PageWalk::Seen& seen = walk.seen;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    constexpr std::size_t kPiece = 1 << 16;
    bool open = false;  // a stream has begun and not yet closed
    long serial = 0, next = 0;
    // Only streams that were begun are followed: the library reads no
    // other's packets.
    std::unordered_map<int, PacketTrack> tracks;
    std::size_t fed = 0;  // bytes given to the sync
    std::size_t at = 0;   // the offset of the first byte the sync has not passed
    ogg_page page;
    for (;;) {
        const long r = ogg_sync_pageseek(&sync, &page);
        if (r == 0) {
            if (fed == bytes.size()) break;
            const std::size_t n = std::min(kPiece, bytes.size() - fed);
            char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
            if (!buffer) break;
            std::memcpy(buffer, bytes.data() + fed, n);
            ogg_sync_wrote(&sync, static_cast<long>(n));
            fed += n;
            continue;
        }
        const std::size_t offset = at;
        at += static_cast<std::size_t>(r < 0 ? -r : r);
        if (r > 0 && ogg_page_bos(&page)) ++walk.streams;
        // Past where reading stops, only the streams are counted.
        if (offset >= walk.end) continue;
        if (r < 0) {
            // Junk skipped on the way to the next page.
            seen.orderly = false;
            continue;
        }
        if (ogg_page_bos(&page)) {
            walk.begun.emplace_back(offset, seen);
            if (walk.begun.size() > VorbisSound::kMaxStreams) {
                walk.cutAt(offset);
                continue;
            }
            if (open) seen.orderly = false;
            open = true;
            serial = ogg_page_serialno(&page);
            PacketTrack& track = tracks[ogg_page_serialno(&page)];
            track = {};
            track.begun = offset;
        } else if (!open || ogg_page_serialno(&page) != serial || ogg_page_pageno(&page) != next) {
            seen.orderly = false;
        }
        if (holdsPageStart(bytes.data() + offset, static_cast<std::size_t>(r))) seen.pageInPage = true;
        next = ogg_page_pageno(&page) + 1;
        seen.whole = ogg_page_eos(&page) != 0;
        if (seen.whole) open = false;
        if (auto track = tracks.find(ogg_page_serialno(&page)); track != tracks.end())
            trackPackets(track->second, page, walk);
    }
    const long left = sync.fill - sync.returned;
    if (walk.end == bytes.size() && left >= 4 && std::memcmp(sync.data + sync.returned, "OggS", 4) == 0)
        seen.whole = false;
    ogg_sync_clear(&sync);
    return walk;
}

// Sound longer than this (in mixing frames) is cut: Vorbis packs silence
// so tightly that a small hostile file could otherwise play for days.
constexpr std::size_t kMaxMixFrames = std::size_t{VorbisSound::kMaxMinutes} * 60 * kMixRate;

constexpr int kBigEndian = std::endian::native == std::endian::big ? 1 : 0;

std::atomic<std::size_t> opened{0};

struct ClearVorbisFile {
    void operator()(OggVorbis_File* vf) const {
        ov_clear(vf);
        delete vf;
    }
};

// Follows one link's audio packets as the decoder takes them in, counting
// the frames each gives by the sizes of the blocks (the first gives none,
// each after it a quarter of its own and of the one before) without
// decoding it. The position the pages give must agree with the count all
// along; the last block is cut to the position of the page that closes
// the stream, as the decoder cuts it.
class BlockCount {
public:
    explicit BlockCount(vorbis_info* info)
        : ready_(vorbis_synthesis_init(&dsp_, info) == 0),
          sizes_{vorbis_info_blocksize(info, 0), vorbis_info_blocksize(info, 1)} {
        if (ready_) vorbis_block_init(&dsp_, &block_);
    }
    ~BlockCount() {
        if (!ready_) return;
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
    }
    BlockCount(const BlockCount&) = delete;
    BlockCount& operator=(const BlockCount&) = delete;

    // False where decoding could give other than the count: a packet the
    // decoder passes over, or a position that disagrees.
    bool take(ogg_packet& packet) {
        // The decoder's own check of a packet, without its decoding.
        if (!ready_ || vorbis_synthesis_trackonly(&block_, &packet) != 0) return false;
        const int size = block_.W ? 1 : 0;
        const std::int64_t before = frames_;
        if (last_ >= 0) frames_ += sizes_[last_] / 4 + sizes_[size] / 4;
        last_ = size;
        if (packet.e_o_s) {
            if (packet.granulepos < before || packet.granulepos > frames_) return false;
            frames_ = packet.granulepos;
        } else if (packet.granulepos != -1 && packet.granulepos != frames_) {
            return false;
        }
        return true;
    }
    std::size_t frames() const { return static_cast<std::size_t>(frames_); }

private:
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    bool ready_;
    std::array<long, 2> sizes_;
    int last_ = -1;  // the size of the block before, -1 before the first
    std::int64_t frames_ = 0;
};

// The source frames that convert to at most `mixFrames` mixing frames.
std::size_t sourceFramesWithin(std::size_t mixFrames, int rate) {
    auto n = static_cast<std::size_t>(static_cast<unsigned long long>(mixFrames) * static_cast<unsigned>(rate) /
                                      kMixRate);
    while (SampleConverter::convertedLength(n + 1, rate) <= mixFrames) ++n;
    while (n > 0 && SampleConverter::convertedLength(n, rate) > mixFrames) --n;
    return n;
}

// Puts a sound's stretches together from the frames its links give, in
// order, keeping no more than fifteen minutes of mixing frames.
class RunBuilder {
public:
    explicit RunBuilder(std::vector<VorbisSound::Run>& runs) : runs_(runs) {}

    // Adds what `link` gives next; returns how many of the frames are kept
    // (fewer once the limit is reached).
    std::size_t add(int link, int rate, int channels, std::size_t frames) {
        if (full_) return 0;
        if (runs_.empty() || runs_.back().link != link) {
            if (!runs_.empty()) mixed_ += SampleConverter::convertedLength(runs_.back().sourceFrames, runs_.back().rate);
            room_ = sourceFramesWithin(kMaxMixFrames - std::min(mixed_, kMaxMixFrames), rate);
            if (room_ == 0) {
                full_ = true;
                return 0;
            }
            runs_.push_back(VorbisSound::Run{link, rate, channels, source_, 0, 0, 0});
        }
        VorbisSound::Run& run = runs_.back();
        const std::size_t kept = std::min(frames, room_ - run.sourceFrames);
        run.sourceFrames += kept;
        source_ += kept;
        full_ = run.sourceFrames == room_;
        return kept;
    }
    // Nothing more is kept.
    bool full() const { return full_; }

    // Places the stretches one after another; returns the sound's length
    // in mixing frames.
    std::size_t finish() {
        std::size_t start = 0;
        for (VorbisSound::Run& run : runs_) {
            run.start = start;
            run.frames = SampleConverter::convertedLength(run.sourceFrames, run.rate);
            start += run.frames;
        }
        return start;
    }

private:
    std::vector<VorbisSound::Run>& runs_;
    std::size_t source_ = 0;  // source frames kept
    std::size_t mixed_ = 0;   // mixing frames of the stretches before the last
    std::size_t room_ = 0;    // source frames the last stretch may hold
    bool full_ = false;
};

}  // namespace

// One open decoder over encoded bytes that outlive it. The decoder's state
// is released by ov_clear whichever way the owner goes.
class VorbisFile {
public:
    struct Chunk {
        const std::int16_t* samples;  // interleaved, `channels` a frame
        std::size_t frames;
        int link;
        int rate;
        int channels;
    };

    // Reads the first `size` bytes. Null when they are not Ogg Vorbis.
    static std::unique_ptr<VorbisFile> open(const std::vector<std::uint8_t>& bytes, std::size_t size) {
        if (size == 0) return nullptr;
        ++opened;
        std::unique_ptr<VorbisFile> file(new VorbisFile(bytes.data(), size));
        auto vf = std::make_unique<OggVorbis_File>();
        ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
        // On failure the library has already cleared what it set up.
        if (ov_open_callbacks(&file->stream_, vf.get(), nullptr, 0, callbacks) != 0) return nullptr;
        file->vf_.reset(vf.release());
        // Nothing reads the comments, which may take megabytes.
        OggVorbis_File* v = file->vf_.get();
        for (long link = 0; v->vc && link < (v->seekable ? v->links : 1); ++link) {
            vorbis_comment_clear(&v->vc[link]);
            vorbis_comment_init(&v->vc[link]);
        }
        file->undecodableLink_ = file->findUndecodableLink();
        if (file->undecodableLink_ >= 0) return file;
        // After opening a chained file, libvorbisfile's read position sits
        // past the first link's audio; going back to the start recovers it.
        if (ov_seekable(v) && ov_streams(v) > 1) ov_pcm_seek(v, 0);
        return file;
    }

    // The next piece of decoded sound; false at the end, or where damage
    // stops the decoder. A gap in the data is stepped over.
    bool read(Chunk& chunk) {
        for (;;) {
            int link = 0;
            long got = ov_read(vf_.get(), data_.data(), static_cast<int>(data_.size()), kBigEndian, 2, 1, &link);
            if (got == OV_HOLE) continue;
            if (got <= 0) return false;
            vorbis_info* info = ov_info(vf_.get(), link);
            if (!info || info->channels <= 0 || info->rate <= 0 || info->rate > INT_MAX) return false;
            const auto channels = static_cast<std::size_t>(info->channels);
            std::size_t frames = static_cast<std::size_t>(got) / sizeof(std::int16_t) / channels;
            read_ += frames;
            const std::size_t dropped = std::min(skip_, frames);
            skip_ -= dropped;
            frames -= dropped;
            if (frames == 0) continue;
            chunk.samples = reinterpret_cast<const std::int16_t*>(data_.data()) + dropped * channels;
            chunk.channels = info->channels;
            chunk.frames = frames;
            chunk.link = link;
            chunk.rate = static_cast<int>(info->rate);
            return true;
        }
    }

    vorbis_info* info(int link) const { return ov_info(vf_.get(), link); }

    // The first rate a link declares that cannot be played, 0 when all can.
    long unplayableRate() const {
        for (long link = 0; link < ov_streams(vf_.get()); ++link) {
            vorbis_info* info = ov_info(vf_.get(), static_cast<int>(link));
            if (info && !SampleConverter::playable(info->rate)) return info->rate;
        }
        return 0;
    }

    // The first link whose decoder cannot be set up from its headers, -1
    // when every link's can (found when the file was opened).
    int undecodableLink() const { return undecodableLink_; }

    // The first link with more channels than its rate leaves room for.
    VorbisSound::Layout tooManyChannels() const {
        for (long link = 0; link < ov_streams(vf_.get()); ++link) {
            vorbis_info* info = ov_info(vf_.get(), static_cast<int>(link));
            if (info && info->channels > 0 && info->rate > VorbisSound::kMaxSamplesPerSecond / info->channels)
                return {info->channels, info->rate};
        }
        return {};
    }

    // Moves to a source frame counted over the whole stream by the
    // library's own seeking, which finds its way by the pages' positions.
    bool seek(std::size_t frame) {
        skip_ = 0;
        return ov_pcm_seek(vf_.get(), static_cast<ogg_int64_t>(frame)) == 0;
    }
    // Moves to a source frame not yet read by decoding up to it: slower,
    // but it goes where reading from the start goes whatever the pages
    // hold, where the library's seeking can be led astray by damaged pages
    // (and by some, read memory it does not own).
    void skipTo(std::size_t frame) { skip_ = frame - std::min(frame, read_); }

    // The library's own count of the frames read (which it takes from the
    // pages' positions, as its seeking does) agrees with the frames read
    // since opening: its seeking lands where reading from the start would.
    bool inStep() const { return ov_pcm_tell(vf_.get()) == static_cast<ogg_int64_t>(read_); }

    // The frames each link gives, counted from the pages and the sizes of
    // the blocks, without decoding: exactly what decoding gives, for a
    // stream put together as encoders write one. Nothing (the stream has
    // to be decoded to be known) where anything is otherwise: a page lost,
    // out of place or of a stream the decoder does not read, a packet it
    // passes over or one begun on the headers' last page, a page that ends
    // a packet but gives no position, a position other than the count (a
    // stream that does not start at 0 included). The headers, which the
    // library has read, are only counted.
    std::optional<std::vector<std::size_t>> countFrames() const {
        OggVorbis_File* vf = vf_.get();
        if (!ov_seekable(vf)) return std::nullopt;
        const long links = ov_streams(vf);
        std::vector<std::size_t> frames;
        std::unique_ptr<BlockCount> count;  // of the link being read
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        ogg_stream_state os;
        ogg_stream_init(&os, 0);
        struct Clear {
            ogg_sync_state& sync;
            ogg_stream_state& os;
            ~Clear() {
                ogg_sync_clear(&sync);
                ogg_stream_clear(&os);
            }
        } clear{sync, os};
        long link = -1;
        bool closed = true;     // the link's last packet was read
        bool partial = false;   // a packet runs on to the next page
        long nextPage = 0;
        int headers = 0;
        std::size_t fed = 0;
        ogg_page page;
        for (;;) {
            const int r = ogg_sync_pageout(&sync, &page);
            // Junk between pages: after a link's end the decoder skips it
            // as the count does, but inside a link it may lose what follows.
            if (r < 0) {
                if (!closed) return std::nullopt;
                continue;
            }
            if (r == 0) {
                if (fed == stream_.size) break;
                const std::size_t n = std::min<std::size_t>(1 << 16, stream_.size - fed);
                char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
                if (!buffer) return std::nullopt;
                std::memcpy(buffer, stream_.data + fed, n);
                ogg_sync_wrote(&sync, static_cast<long>(n));
                fed += n;
                continue;
            }
            const int serial = ogg_page_serialno(&page);
            if (ogg_page_bos(&page)) {
                if (!closed) return std::nullopt;
                if (link >= 0) frames.push_back(count->frames());
                if (++link >= links || serial != ov_serialnumber(vf, static_cast<int>(link))) return std::nullopt;
                ogg_stream_reset_serialno(&os, serial);
                count = std::make_unique<BlockCount>(ov_info(vf, static_cast<int>(link)));
                closed = false;
                partial = false;
                nextPage = 0;
                headers = 0;
            } else if (link < 0 || closed || serial != ov_serialnumber(vf, static_cast<int>(link))) {
                return std::nullopt;
            }
            if (ogg_page_pageno(&page) != nextPage++ || (ogg_page_continued(&page) != 0) != partial) return std::nullopt;
            const int segments = page.header[26];
            if (segments > 0) partial = page.header[26 + segments] == 255;
            if (headers < 3) {
                // The headers, which the library has read: only counted
                // here. The first audio must begin on a page of its own,
                // where the library starts reading the first link.
                for (int i = 0; i < segments; ++i) {
                    if (page.header[27 + i] == 255) continue;
                    if (++headers == 3 && i + 1 < segments) return std::nullopt;
                }
                if (headers == 3 && partial) return std::nullopt;
                continue;
            }
            if (ogg_stream_pagein(&os, &page) != 0) return std::nullopt;
            bool audio = false;
            ogg_packet packet;
            for (int got; (got = ogg_stream_packetout(&os, &packet)) != 0;) {
                if (got < 0 || closed || !count->take(packet)) return std::nullopt;
                audio = true;
                closed = packet.e_o_s != 0;
            }
            if ((audio && ogg_page_granulepos(&page) == -1) || (ogg_page_eos(&page) && !closed)) return std::nullopt;
        }
        if (link < 0 || link + 1 != links) return std::nullopt;
        frames.push_back(count->frames());
        for (long l = 0; l < links; ++l)
            if (ov_pcm_total(vf, static_cast<int>(l)) != static_cast<ogg_int64_t>(frames[static_cast<std::size_t>(l)]))
                return std::nullopt;
        return frames;
    }

private:
    VorbisFile(const std::uint8_t* data, std::size_t size) : stream_{data, size} {}

    // Sets each link's decoder up once, before anything is read. A link
    // whose set-up fails must never reach the library's reading: the failed
    // set-up leaves its codebooks half built, and the next one (the first
    // read, or a seek) then decodes with empty codebooks and divides by
    // zero. A set-up that works builds the tables the link's reading would
    // build anyway, and the library keeps them for it.
    int findUndecodableLink() const {
        for (long link = 0; link < ov_streams(vf_.get()); ++link) {
            vorbis_info* info = ov_info(vf_.get(), static_cast<int>(link));
            // A link whose headers could not be read holds no set-up: the
            // library passes over it.
            if (!info || !info->codec_setup) continue;
            vorbis_dsp_state dsp;
            if (vorbis_synthesis_init(&dsp, info) != 0) return static_cast<int>(link);
            vorbis_dsp_clear(&dsp);
        }
        return -1;
    }

    MemoryStream stream_;
    std::unique_ptr<OggVorbis_File, ClearVorbisFile> vf_;
    std::size_t read_ = 0;  // frames decoded since opening (those after a seek not counted)
    std::size_t skip_ = 0;  // frames still to drop before a chunk is given
    int undecodableLink_ = -1;
    alignas(std::int16_t) std::array<char, 8192> data_;
};

VorbisSound::VorbisSound() = default;

VorbisSound::~VorbisSound() { delete decoder_.exchange(nullptr); }

std::unique_ptr<VorbisFile> VorbisSound::takeDecoder() const {
    return std::unique_ptr<VorbisFile>(decoder_.exchange(nullptr));
}

std::shared_ptr<const VorbisSound> VorbisSound::scan(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                     Measure measure) {
    if (!bytes) return nullptr;
    auto sound = std::make_shared<VorbisSound>();
    // What the library would be given is looked at before it reads any of
    // it.
    const PageWalk walk = walkPages(*bytes);
    const PageWalk::Seen& seen = walk.seen;
    sound->size_ = walk.end;
    sound->streams_ = walk.streams;
    sound->streamsRead_ = walk.streamsRead();
    if (seen.largestPacket > kMaxPacketBytes) sound->largePacket_ = seen.largestPacket;
    if (seen.mostComments > kMaxComments) sound->manyComments_ = seen.mostComments;
    sound->pageInPage_ = seen.pageInPage;
    if (walk.codebooksCut && sound->streamsRead_ == 0) sound->largeCodebooks_ = *walk.codebooksCut;
    sound->bytes_ = std::move(bytes);
    if (sound->largePacket_ != 0 || sound->manyComments_ != 0 || sound->pageInPage_ ||
        sound->largeCodebooks_.bytes != 0 || sound->largeCodebooks_.endless)
        return sound;

    auto file = VorbisFile::open(*sound->bytes_, sound->size_);
    if (!file) return nullptr;
    sound->whole_ = seen.whole;
    sound->orderly_ = seen.whole && seen.orderly;
    sound->unplayableRate_ = file->unplayableRate();
    if (sound->unplayableRate_ == 0) sound->tooManyChannels_ = file->tooManyChannels();
    if (sound->unplayableRate_ != 0 || sound->tooManyChannels_.channels != 0) return sound;
    sound->undecodableLink_ = file->undecodableLink();
    if (sound->undecodableLink_ >= 0) return sound;

    RunBuilder runs(sound->runs_);
    if (auto counted = measure == Measure::Fastest ? file->countFrames() : std::nullopt) {
        for (std::size_t link = 0; link < counted->size(); ++link) {
            const std::size_t frames = (*counted)[link];
            if (frames == 0) continue;
            vorbis_info* info = file->info(static_cast<int>(link));
            if (runs.add(static_cast<int>(link), static_cast<int>(info->rate), info->channels, frames) < frames)
                sound->cutAtLimit_ = true;
        }
        sound->frames_ = runs.finish();
        sound->counted_ = true;
        // Nothing of it was read: the first play goes on from here.
        sound->decoder_ = file.release();
        return sound;
    }

    std::size_t samples = 0;
    VorbisFile::Chunk chunk{};
    while (file->read(chunk)) {
        // Pages whose positions disagree with the sound they hold (none
        // given, or wrong) would lead the library's seeking astray.
        if (!file->inStep()) sound->orderly_ = false;
        const std::size_t kept = runs.add(chunk.link, chunk.rate, chunk.channels, chunk.frames);
        if (runs.full()) {
            // Cut only when there was more to come.
            sound->cutAtLimit_ = kept < chunk.frames || file->read(chunk);
            break;
        }
        samples += chunk.frames * static_cast<std::size_t>(chunk.channels);
        if (measure == Measure::Fastest && samples >= kMaxScannedSamples) {
            sound->cutAtWork_ = file->read(chunk);
            break;
        }
    }
    sound->frames_ = runs.finish();
    return sound;
}

VorbisStream::VorbisStream(std::shared_ptr<const VorbisSound> sound) : sound_(std::move(sound)) {
    buffer_.reserve(kBufferFrames * kMixChannels);
    seek(0);
}

VorbisStream::~VorbisStream() { delete spare_.exchange(nullptr); }

namespace {
std::atomic<std::size_t> setUpWhileReading{0};
}  // namespace

std::size_t VorbisStream::decodersSetUpWhileReading() { return setUpWhileReading; }

std::size_t VorbisStream::decodersOpened() { return opened; }

void VorbisStream::prepare() {
    if (sound_->orderly() || spare_.load() != nullptr) return;
    auto file = VorbisFile::open(sound_->bytes(), sound_->size());
    VorbisFile* none = nullptr;
    if (file && spare_.compare_exchange_strong(none, file.get())) file.release();
}

std::unique_ptr<VorbisFile> VorbisStream::startDecoder() {
    if (VorbisFile* spare = spare_.exchange(nullptr)) {
        spareTaken_ = true;
        return std::unique_ptr<VorbisFile>(spare);
    }
    // The first play of a sound takes the decoder its scan opened.
    if (auto first = sound_->takeDecoder()) {
        started_ = true;
        return first;
    }
    if (started_) ++setUpWhileReading;
    started_ = true;
    return VorbisFile::open(sound_->bytes(), sound_->size());
}

void VorbisStream::startRun(std::size_t run, std::size_t offset) {
    run_ = run;
    const auto& runs = sound_->runs();
    if (run >= runs.size()) return;
    const VorbisSound::Run& r = runs[run];
    offset = std::min(offset, r.frames);
    auto sourceOffset = static_cast<std::size_t>(static_cast<unsigned long long>(offset) *
                                                 static_cast<unsigned long long>(r.rate) / kMixRate);
    // The converter is kept from one stretch (or one play) to the next when
    // the format stays, so a sound that loops allocates nothing more.
    if (converter_ && converter_->channels() == r.channels && converter_->rate() == r.rate) {
        converter_->restart(r.frames - offset);
    } else {
        converter_ = std::make_unique<SampleConverter>(r.channels, r.rate, r.frames - offset);
    }
    sourceLeft_ = r.sourceFrames - std::min(sourceOffset, r.sourceFrames);
}

void VorbisStream::seek(std::size_t pos) {
    decodePos_ = pos;
    exhausted_ = false;
    const auto& runs = sound_->runs();
    // A stream in good order keeps its decoder and is moved by the
    // library's seeking, back to the start too (a loop costs a seek, not
    // the decoder's whole set-up on the audio thread). Any other is decoded
    // from its start up to there, on a decoder set up afresh (the spare
    // made ready by `prepare`, when there is one): the library's seeking,
    // even back to the start, is led astray by damaged pages.
    const bool decodeUpTo = !sound_->orderly();
    if (file_ && !decodeUpTo && pos == 0 && !file_->seek(0)) file_.reset();
    if (!file_ || decodeUpTo) {
        file_ = startDecoder();
        if (!file_) exhausted_ = true;
    }
    if (runs.empty()) return;
    // The stretch holding `pos` (past the end: the last one, which then
    // gives nothing).
    std::size_t run = 0;
    while (run + 1 < runs.size() && pos >= runs[run].start + runs[run].frames) ++run;
    const VorbisSound::Run& r = runs[run];
    std::size_t offset = std::min(pos - std::min(pos, r.start), r.frames);
    if (pos == 0) {
        startRun(run, 0);
        return;
    }

    // Decoding starts a little before `pos`, at a source frame that falls
    // on a whole mixing frame, and what comes before `pos` is dropped: the
    // converter is then settled and in step, and plays as it would have
    // from the beginning. A rate with no such frame nearby starts right
    // at `pos`, up to a fraction of a frame out of step.
    using Wide = unsigned long long;
    const Wide rate = static_cast<Wide>(r.rate), ours = kMixRate;
    const Wide step = rate / std::gcd(rate, ours);  // source frames between whole mixing frames
    const Wide warmUp = SampleConverter::reach(r.rate);
    Wide source = static_cast<Wide>(offset) * rate / ours;
    std::size_t startOffset = offset;
    if (step <= 4096) {
        source = (source > warmUp ? source - warmUp : 0) / step * step;
        startOffset = static_cast<std::size_t>(source * ours / rate);
    }
    const std::size_t target = r.sourceStart + static_cast<std::size_t>(std::min<Wide>(source, r.sourceFrames));
    if (file_ && decodeUpTo) {
        file_->skipTo(target);
    } else if (file_ && !file_->seek(target)) {
        exhausted_ = true;
    }
    startRun(run, startOffset);
    decodePos_ = r.start + startOffset;
    while (decodePos_ < pos) {
        buffer_.clear();
        if (decodeInto(buffer_, std::min(kBufferFrames, pos - decodePos_)) == 0) break;
    }
    buffer_.clear();
}

void VorbisStream::readMore() {
    VorbisFile::Chunk chunk{};
    if (!file_ || !file_->read(chunk)) {
        exhausted_ = true;
        return;
    }
    const VorbisSound::Run& run = sound_->runs()[run_];
    if (chunk.link != run.link || chunk.channels != run.channels || chunk.rate != run.rate) {
        // Not where the first pass found this stretch (a seek landed
        // elsewhere in a damaged stream): silence rather than a wrong sound.
        exhausted_ = true;
        return;
    }
    std::size_t n = std::min(chunk.frames, sourceLeft_);
    converter_->push(chunk.samples, n);
    sourceLeft_ -= n;
}

std::size_t VorbisStream::decodeInto(std::vector<std::int16_t>& out, std::size_t wanted) {
    std::size_t total = sound_->frames();
    wanted = std::min(wanted, total - std::min(total, decodePos_));
    std::size_t got = 0;
    while (got < wanted) {
        if (!converter_ || run_ >= sound_->runs().size()) {
            // Past the last stretch (cannot happen below the length).
            out.resize(out.size() + (wanted - got) * kMixChannels, 0);
            got = wanted;
            break;
        }
        if (converter_->done()) {
            startRun(run_ + 1, 0);
            continue;
        }
        std::size_t n = converter_->pull(out, wanted - got);
        got += n;
        if (n > 0) continue;
        if (exhausted_ || sourceLeft_ == 0) {
            converter_->endInput();
        } else {
            readMore();
        }
    }
    decodePos_ += got;
    return got;
}

const std::int16_t* VorbisStream::framesAt(std::size_t pos, std::size_t& count) {
    std::size_t buffered = buffer_.size() / kMixChannels;
    if (pos < bufferStart_ || pos >= bufferStart_ + buffered) {
        if (pos != decodePos_) seek(pos);
        buffer_.clear();
        bufferStart_ = pos;
        buffered = decodeInto(buffer_, kBufferFrames);
    }
    if (buffered == 0) {
        // Asked past the end: silence.
        static const std::array<std::int16_t, 2 * 256> kSilence{};
        count = std::min<std::size_t>(count, 256);
        return kSilence.data();
    }
    std::size_t offset = pos - bufferStart_;
    count = std::min(count, buffered - offset);
    return buffer_.data() + offset * kMixChannels;
}

void VorbisStream::decodeAll(std::vector<std::int16_t>& out) {
    if (decodePos_ != 0) seek(0);
    std::size_t total = sound_->frames();
    out.reserve(out.size() + total * kMixChannels);
    decodeInto(out, total);
}

}  // namespace platform
