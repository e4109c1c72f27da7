#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Ogg Vorbis files damaged on purpose: cut after a number of whole pages,
// or declaring another rate or channel count (the page's checksum made
// anew, so the reader takes it as the file's own), or pages giving other
// positions, or other comments; and copies of one file made into links of
// a chained one.
namespace ogg_test {

using Bytes = std::vector<std::uint8_t>;

// The offset of each page, then the end of the last whole one.
inline std::vector<std::size_t> pageBounds(const Bytes& b) {
    std::vector<std::size_t> bounds{0};
    std::size_t at = 0;
    while (at + 27 <= b.size() && std::memcmp(b.data() + at, "OggS", 4) == 0) {
        const std::size_t segments = b[at + 26];
        if (at + 27 + segments > b.size()) break;
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) size += b[at + 27 + i];
        if (at + size > b.size()) break;
        at += size;
        bounds.push_back(at);
    }
    return bounds;
}

// The first `pages` whole pages and `extra` bytes of the next.
inline Bytes firstPages(const Bytes& b, std::size_t pages, std::size_t extra = 0) {
    const auto bounds = pageBounds(b);
    if (pages >= bounds.size()) throw std::runtime_error("fewer pages than asked for");
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(bounds[pages] + extra));
}

// Ogg's page checksum: CRC-32 with polynomial 0x04C11DB7, unreflected,
// over the page with its checksum field zero.
inline std::uint32_t pageChecksum(const std::uint8_t* page, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ (i >= 22 && i < 26 ? 0 : page[i])) & 0xff];
    return crc;
}

// The first page's checksum made anew after its bytes were changed.
inline Bytes withFirstPageChecked(Bytes b) {
    const auto bounds = pageBounds(b);
    const std::uint32_t crc = pageChecksum(b.data(), bounds[1]);
    for (int i = 0; i < 4; ++i) b[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return b;
}

// The offset of the first stream's identification header.
inline std::size_t idHeader(const Bytes& b) {
    if (pageBounds(b).size() < 2) throw std::runtime_error("no whole first page");
    const std::size_t header = 27 + b[26];
    if (std::memcmp(b.data() + header, "\x01vorbis", 7) != 0) throw std::runtime_error("not a Vorbis stream");
    return header;
}

// The bytes with the first stream's identification header declaring
// `rate` Hz.
inline Bytes withRate(Bytes b, std::uint32_t rate) {
    const std::size_t header = idHeader(b);
    for (int i = 0; i < 4; ++i) b[header + 12 + i] = static_cast<std::uint8_t>(rate >> (8 * i));
    return withFirstPageChecked(std::move(b));
}

// The bytes with the first stream's identification header declaring
// `channels` channels (the sound itself is not made anew: it decodes as
// noise, or not at all).
inline Bytes withChannels(Bytes b, std::uint8_t channels) {
    b[idHeader(b) + 11] = channels;
    return withFirstPageChecked(std::move(b));
}

// The bytes with page `page` giving `granule` as its position (-1: none).
inline Bytes withPosition(Bytes b, std::size_t page, std::int64_t granule) {
    const auto bounds = pageBounds(b);
    if (page + 1 >= bounds.size()) throw std::runtime_error("fewer pages than asked for");
    std::uint8_t* p = b.data() + bounds[page];
    for (int i = 0; i < 8; ++i) p[6 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(granule) >> (8 * i));
    const std::uint32_t crc = pageChecksum(p, bounds[page + 1] - bounds[page]);
    for (int i = 0; i < 4; ++i) p[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return b;
}

// Every page moved to stream `serial`, each checksum made anew: copies of
// one file, each given its own, chain as links of one file do.
inline Bytes withSerial(Bytes b, std::uint32_t serial) {
    const auto bounds = pageBounds(b);
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
        std::uint8_t* page = b.data() + bounds[p];
        for (int i = 0; i < 4; ++i) page[14 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
        const std::uint32_t crc = pageChecksum(page, bounds[p + 1] - bounds[p]);
        for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return b;
}

// The packets that end on the pages from `first` to `last` (not included);
// one that runs on past them is left out.
inline std::vector<Bytes> packetsOf(const Bytes& b, std::size_t first, std::size_t last) {
    const auto bounds = pageBounds(b);
    std::vector<Bytes> packets;
    bool open = false;
    for (std::size_t p = first; p < last; ++p) {
        const std::uint8_t* page = b.data() + bounds[p];
        const std::size_t segments = page[26];
        const std::uint8_t* body = page + 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) {
            if (!open) packets.emplace_back();
            packets.back().insert(packets.back().end(), body, body + page[27 + i]);
            body += page[27 + i];
            open = page[27 + i] == 255;
        }
    }
    if (open) packets.pop_back();
    return packets;
}

// Appends to `out` the pages holding `packets` one after another for
// stream `serial`, numbered from `firstPage`, each giving position
// `granule`; the first begins the stream when `begins`.
inline void appendPages(Bytes& out, const std::vector<Bytes>& packets, std::uint32_t serial, std::uint32_t firstPage,
                        std::int64_t granule, bool begins) {
    std::vector<std::uint8_t> lacing;
    std::size_t total = 0;
    for (const Bytes& packet : packets) {
        for (std::size_t left = packet.size();; left -= 255) {
            lacing.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(left, 255)));
            if (left < 255) break;
        }
        total += packet.size();
    }
    out.reserve(out.size() + total + (lacing.size() / 255 + 1) * (27 + 255));
    std::size_t packet = 0, offset = 0;  // where the next bytes of a packet come from
    for (std::size_t at = 0, page = 0; at < lacing.size(); ++page) {
        const std::size_t segments = std::min<std::size_t>(255, lacing.size() - at);
        const std::size_t start = out.size();
        out.insert(out.end(), {'O', 'g', 'g', 'S', 0});
        out.push_back(static_cast<std::uint8_t>((at > 0 && lacing[at - 1] == 255 ? 1 : 0) | (page == 0 && begins ? 2 : 0)));
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(granule) >> (8 * i)));
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(serial >> (8 * i)));
        const auto number = static_cast<std::uint32_t>(firstPage + page);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        out.insert(out.end(), 4, 0);
        out.push_back(static_cast<std::uint8_t>(segments));
        out.insert(out.end(), lacing.begin() + static_cast<std::ptrdiff_t>(at),
                   lacing.begin() + static_cast<std::ptrdiff_t>(at + segments));
        for (std::size_t i = 0; i < segments; ++i) {
            const auto from = packets[packet].begin() + static_cast<std::ptrdiff_t>(offset);
            out.insert(out.end(), from, from + lacing[at + i]);
            offset += lacing[at + i];
            if (lacing[at + i] < 255) ++packet, offset = 0;
        }
        at += segments;
        const std::uint32_t crc = pageChecksum(out.data() + start, out.size() - start);
        for (int i = 0; i < 4; ++i) out[start + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
}

// A comment header holding `comments` ("NAME=value" each), as tag editors
// write one.
inline Bytes commentHeader(const std::vector<std::string>& comments) {
    Bytes h = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    auto put32 = [&h](std::size_t v) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const std::string vendor = "tests";
    put32(vendor.size());
    h.insert(h.end(), vendor.begin(), vendor.end());
    put32(comments.size());
    for (const std::string& c : comments) {
        put32(c.size());
        h.insert(h.end(), c.begin(), c.end());
    }
    h.push_back(1);
    return h;
}

// A comment header of `size` bytes in all holding one long comment, as a
// cover picture makes one.
inline Bytes commentHeaderOfSize(std::size_t size) {
    const std::string name = "METADATA_BLOCK_PICTURE=";
    Bytes h = commentHeader({name});
    if (size < h.size()) throw std::runtime_error("too small a comment header");
    const std::size_t length = name.size() + size - h.size();
    h.insert(h.end() - 1, size - h.size(), 'A');
    const std::size_t at = 7 + 4 + 5 + 4;  // the comment's length, after the vendor's and the count
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return h;
}

// Bits put one after another as the decoder reads them: from the least
// significant bit of each byte.
struct BitWriter {
    Bytes bytes;
    std::size_t bits = 0;
    BitWriter& put(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i, ++bits) {
            if (bits % 8 == 0) bytes.push_back(0);
            bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (bits % 8));
        }
        return *this;
    }
};

// A setup header of `books` codebooks of `entries` entries each (all of
// them with a code: a whole tree of ordered lengths, a few bytes however
// many entries, and no values), and the least the decoder asks for
// besides: one floor of type 1 without partitions, one residue read by the
// first book, one mapping and one mode. With `flatLattice`, one book more
// of one entry gives it values on a lattice of no dimension.
inline Bytes setupHeader(unsigned books, std::uint32_t entries, bool flatLattice = false) {
    BitWriter w;
    for (char c : std::string("\x05vorbis")) w.put(static_cast<std::uint8_t>(c), 8);
    w.put(books - 1 + (flatLattice ? 1 : 0), 8);
    int length = 0;  // the longest code
    while ((std::uint64_t{1} << length) < entries) ++length;
    // A whole tree: the first entries one bit shorter than the others.
    const std::uint64_t shorter = length == 0 ? 0 : (std::uint64_t{1} << length) - entries;
    auto bitsFor = [](std::uint64_t v) { int n = 0; for (; v; v >>= 1) ++n; return n; };
    for (unsigned book = 0; book < books; ++book) {
        w.put(0x564342, 24).put(1, 16).put(entries, 24).put(1, 1);  // dimension 1, ordered
        const int first = shorter > 0 ? length - 1 : std::max(length, 1);
        w.put(static_cast<std::uint64_t>(first - 1), 5);
        std::uint64_t done = 0;
        for (int l = first; done < entries; ++l) {
            const std::uint64_t n = l == length - 1 ? shorter : entries - done;
            w.put(n, bitsFor(entries - done));
            done += n;
        }
        w.put(0, 4);  // no values
    }
    if (flatLattice)  // one code of one bit, values of a lattice, four bits each, none of them
        w.put(0x564342, 24).put(0, 16).put(1, 24).put(1, 1).put(0, 5).put(1, 1).put(1, 4).put(0, 64).put(3, 4).put(0, 1);
    w.put(0, 6).put(0, 16);                                       // a time, unused
    w.put(0, 6).put(1, 16).put(0, 5).put(0, 2).put(8, 4);           // a floor of type 1
    w.put(0, 6).put(0, 16).put(0, 24).put(0, 24).put(0, 24).put(0, 6).put(0, 8).put(0, 3).put(0, 1);  // a residue
    w.put(0, 6).put(0, 16).put(0, 1).put(0, 1).put(0, 2).put(0, 8).put(0, 8).put(0, 8);  // a mapping
    w.put(0, 6).put(0, 1).put(0, 16).put(0, 16).put(0, 8);          // a mode
    w.put(1, 1);
    return w.bytes;
}

// A single stream whose comment header is `comments` instead of its own
// (and its setup header `setup`, when one is given): its identification
// header on the first page, as before, the comment and setup headers on
// pages after it, and its pages of sound numbered on from there.
inline Bytes withComments(const Bytes& b, Bytes comments, Bytes setup = {}) {
    const auto bounds = pageBounds(b);
    // The pages that hold the three headers.
    std::size_t headerPages = 1;
    while (headerPages + 1 < bounds.size() && packetsOf(b, 0, headerPages).size() < 3) ++headerPages;
    const std::vector<Bytes> headers = packetsOf(b, 0, headerPages);
    if (headers.size() != 3) throw std::runtime_error("the headers do not end a page");
    std::uint32_t serial = 0;
    for (int i = 0; i < 4; ++i) serial |= static_cast<std::uint32_t>(b[14 + i]) << (8 * i);
    Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(bounds[1]));
    std::vector<Bytes> packets;
    packets.push_back(std::move(comments));
    packets.push_back(setup.empty() ? headers[2] : std::move(setup));
    appendPages(out, packets, serial, 1, 0, false);
    const std::size_t pagesBefore = pageBounds(out).size() - 1;
    for (std::size_t p = headerPages; p + 1 < bounds.size(); ++p) {
        const std::size_t start = out.size();
        out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(bounds[p]),
                   b.begin() + static_cast<std::ptrdiff_t>(bounds[p + 1]));
        const auto number = static_cast<std::uint32_t>(pagesBefore + p - headerPages);
        for (int i = 0; i < 4; ++i) out[start + 18 + i] = static_cast<std::uint8_t>(number >> (8 * i));
        const std::uint32_t crc = pageChecksum(out.data() + start, out.size() - start);
        for (int i = 0; i < 4; ++i) out[start + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return out;
}

// A single stream whose setup header is `setup` instead of its own.
inline Bytes withSetup(const Bytes& b, Bytes setup) {
    std::size_t headerPages = 1;
    while (packetsOf(b, 0, headerPages).size() < 2) ++headerPages;
    return withComments(b, packetsOf(b, 0, headerPages)[1], std::move(setup));
}

}  // namespace ogg_test
