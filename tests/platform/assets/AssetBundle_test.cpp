/*
 * Checks how AssetBundle reads zip archives that ZipWriter builds in memory, taking them either
 * from bytes or from a file in a temporary work directory. Paths are listed in archive order,
 * duplicates included. read returns an entry's bytes, an empty result for an unknown name, or a
 * runtime_error. Layout faults, unsupported flags and methods, and streamed entries whose end
 * cannot be found refuse the whole archive when it is opened. Size limits, damaged data and a file
 * cut short after opening are reported only when the entry is read, naming it.
 */
#include "platform/assets/AssetBundle.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "AssetTestSupport.h"

using assets_test::Bytes;
using assets_test::bytesOf;
using assets_test::ZipEntry;
using assets_test::ZipWriter;
using platform::AssetBundle;

namespace {

// Throws for a missing entry so that it cannot pass for an empty one; an empty entry gives the
// empty string.
std::string textOf(const AssetBundle& b, const std::string& name) {
    const auto d = b.read(name);
    if (!d) throw std::runtime_error("no entry " + name);
    return std::string(d->begin(), d->end());
}

TEST(AssetBundle, ReadsWhatOrdinaryToolsWrite) {
    std::string big(200000, 'x');  // inflates over several steps
    // Every seventh byte cycles through the alphabet, so the text is not one repeated byte: at i =
    // 7 the letter is 'h', and at i = 28 (28 % 26 = 2) it is 'c'.
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    // ZipEntry takes the name, the data, the compression method (0 stored, 8 deflated) and the
    // general-purpose flags: 0x0008 puts the sizes in a data descriptor after the data, and 0x0800
    // marks the name as UTF-8.
    Bytes archive = ZipWriter()
                        .add(ZipEntry("library.json", bytesOf("{}")))
                        .add(ZipEntry("data/big.txt", bytesOf(big), 8))
                        .add(ZipEntry("streamed.txt", bytesOf("with descriptor"), 8, 0x0008))
                        .add(ZipEntry("bare.txt", bytesOf("descriptor without signature"), 8, 0x0008).withoutDescriptorSignature())
                        .add(ZipEntry("stored-streamed.txt", bytesOf("stored"), 0, 0x0008))
                        .add(ZipEntry("\xe7\x94\xbb\xe5\x83\x8f/\xe3\x81\x82.txt", bytesOf("utf8"), 0, 0x0800))
                        .add(ZipEntry("empty.txt", Bytes{}))
                        .add(ZipEntry("empty-streamed.txt", Bytes{}, 0, 0x0008).claimingSize(0).withoutDescriptorSignature())
                        .finish();
    AssetBundle b = AssetBundle::fromBytes(archive);
    // Paths keep archive order, including the non-ASCII name given as raw UTF-8 bytes.
    EXPECT_EQ(b.paths, (std::vector<std::string>{"library.json", "data/big.txt", "streamed.txt", "bare.txt",
                                                 "stored-streamed.txt", "\xe7\x94\xbb\xe5\x83\x8f/\xe3\x81\x82.txt",
                                                 "empty.txt", "empty-streamed.txt"}));
    EXPECT_EQ(textOf(b, "library.json"), "{}");
    EXPECT_EQ(textOf(b, "data/big.txt"), big);
    EXPECT_EQ(textOf(b, "streamed.txt"), "with descriptor");
    EXPECT_EQ(textOf(b, "bare.txt"), "descriptor without signature");
    EXPECT_EQ(textOf(b, "stored-streamed.txt"), "stored");
    EXPECT_EQ(textOf(b, "\xe7\x94\xbb\xe5\x83\x8f/\xe3\x81\x82.txt"), "utf8");
    EXPECT_EQ(textOf(b, "empty.txt"), "");
    EXPECT_EQ(textOf(b, "empty-streamed.txt"), "");
}

// Every layout that ordinary tools write, for entries that make reading it
// hard: data that spans several inflate steps, an empty entry, and stored
// data holding descriptor signatures whose sizes or checksums do not fit.
TEST(AssetBundle, ReadsEachLayoutOfOrdinaryTools) {
    using zip_test::ToolLayout;
    std::string big(200000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    // Four bytes, low byte first, as zip records store them: le32(3) is the bytes 3, 0, 0, 0.
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const std::string sig = "PK\x07\x08";
    // A decoy descriptor whose sizes, 3 and 3, match the three bytes before it but whose checksum
    // field is 0 rather than theirs: 3 + 4 + 12 = 19 bytes.
    const std::string wrongCrc = "abc" + sig + le32(0) + le32(3) + le32(3);
    // A decoy whose checksum is that of all 19 bytes of wrongCrc but whose sizes say 9: 16 bytes.
    const std::string wrongSize =
        sig + le32(crc32(0, reinterpret_cast<const Bytef*>(wrongCrc.data()), uInt(wrongCrc.size()))) + le32(9) + le32(9);
    // Both decoys and a four-byte tail, 39 bytes in all, held as one entry; where a layout stores
    // it streamed, each signature inside must be passed over as data.
    const std::string decoys = wrongCrc + wrongSize + "tail";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"library.json", R"({"assets":[]})"}, {"data/big.txt", big}, {"empty.txt", ""}, {"decoys.bin", decoys}};
    for (ToolLayout layout : {ToolLayout::Plain, ToolLayout::Streamed, ToolLayout::StreamedStored, ToolLayout::Zip64,
                              ToolLayout::Zip64Streamed, ToolLayout::Zip64StreamedStored}) {
        SCOPED_TRACE(static_cast<int>(layout));
        ZipWriter writer;
        for (const auto& [name, content] : files) writer.add(zip_test::toolEntry(layout, name, bytesOf(content)));
        const Bytes archive = writer.finish();
        // Held in memory, and read from its file a window at a time.
        TempWorkDir dir;
        TempWorkDir::write("bundle.zip", archive);
        // Each layout is checked twice, from bytes in memory and through loadFromFile, whose
        // optional result is dereferenced because the file was just written.
        for (const AssetBundle& b : {AssetBundle::fromBytes(archive), *AssetBundle::loadFromFile("bundle.zip")}) {
            ASSERT_EQ(b.paths.size(), files.size());
            for (std::size_t i = 0; i < files.size(); ++i) {
                EXPECT_EQ(b.paths[i], files[i].first);
                EXPECT_EQ(textOf(b, files[i].first), files[i].second) << files[i].first;
            }
        }
    }
}

// A Zip64 record may hold only the one size that its header leaves to it.
TEST(AssetBundle, Zip64RecordMayHoldOneSize) {
    // A Zip64 extra record: header id 1, a body length of 8, then one 64-bit size, low byte first.
    auto zip64Record = [](std::uint64_t size) {
        Bytes r = {0x01, 0x00, 0x08, 0x00};
        for (int i = 0; i < 8; ++i) r.push_back(std::uint8_t(size >> (8 * i)));
        return r;
    };
    Bytes archive = ZipWriter()
                        .add(ZipEntry("a.txt", bytesOf("compressed size only")).claimingSize(0xFFFFFFFF).withExtra(zip64Record(20)))
                        .finish();
    EXPECT_EQ(textOf(AssetBundle::fromBytes(archive), "a.txt"), "compressed size only");
}

TEST(AssetBundle, LaterDuplicateWinsAndIsListedTwice) {
    Bytes archive = ZipWriter()
                        .add(ZipEntry("a.txt", bytesOf("first")))
                        .add(ZipEntry("a.txt", bytesOf("second"), 8))
                        .finish();
    // Both copies are listed, but reading the name gives the later copy's data, here a deflated
    // copy over a stored one.
    AssetBundle b = AssetBundle::fromBytes(archive);
    EXPECT_EQ(b.paths, (std::vector<std::string>{"a.txt", "a.txt"}));
    EXPECT_EQ(textOf(b, "a.txt"), "second");
}

TEST(AssetBundle, EmptyArchiveHasNoEntries) {
    AssetBundle b = AssetBundle::fromBytes(ZipWriter().finish(false));
    EXPECT_TRUE(b.paths.empty());
    EXPECT_FALSE(b.contains("library.json"));
}

TEST(AssetBundle, WellFormedExtraFieldsAreSkipped) {
    Bytes extra = {0x55, 0x54, 0x05, 0x00, 1, 2, 3, 4, 5, 0x75, 0x78, 0x00, 0x00};
    // The entry reads as "y" only if each extra record is stepped over by its own stated length.
    AssetBundle b = AssetBundle::fromBytes(ZipWriter().add(ZipEntry("x", bytesOf("y")).withExtra(extra)).finish());
    EXPECT_EQ(textOf(b, "x"), "y");
}

struct RejectCase {
    const char* label;
    Bytes archive;
    const char* error;  // exact reason, or "" for any
};

// Takes its archive by value, so each cut works on its own copy and the source stays whole for the
// next case.
Bytes truncate(Bytes b, std::size_t keep) {
    b.resize(keep);
    return b;
}

std::vector<RejectCase> rejectCases() {
    // One deflated entry named a.txt: its local header takes 30 bytes and its name 5 more, so a
    // cut at 20 falls inside the header, one at 32 inside the name, and one at 36 one byte into
    // the data.
    Bytes one = ZipWriter().add(ZipEntry("a.txt", bytesOf("hello hello hello"), 8)).finish();
    Bytes streamed =
        ZipWriter().add(ZipEntry("a.txt", bytesOf("hello hello"), 8, 0x0008)).finish();
    Bytes streamed64 = ZipWriter().add(ZipEntry("a.txt", bytesOf("hello hello"), 8, 0x0008).asZip64()).finish();
    // A stub ahead of a valid archive, so the offsets the archive records no longer point at its
    // headers.
    Bytes junk = bytesOf("MZ self-extractor stub");
    junk.insert(junk.end(), one.begin(), one.end());
    // Flags appear in messages in decimal: 0x0801 is 2049 and 0x0020 is 32. The extra bytes 1, 0,
    // 9 are shorter than a record's four-byte head, and 1, 0, 9, 0, 1 claims a nine-byte body but
    // holds one. The Zip64 cases give a size of nearly 2^64, and a record that claims 8 bytes but
    // holds 3.
    return {
        {"encrypted", ZipWriter().add(ZipEntry("a", bytesOf("x"), 0, 0x0001)).finish(), "Unsupported flags 1"},
        {"encrypted utf8", ZipWriter().add(ZipEntry("a", bytesOf("x"), 0, 0x0801)).finish(),
         "Unsupported flags 2049"},
        {"patched data", ZipWriter().add(ZipEntry("a", bytesOf("x"), 0, 0x0020)).finish(),
         "Unsupported flags 32"},
        {"bzip2", ZipWriter().add(ZipEntry("a", bytesOf("x"), 12)).finish(), "Unsupported compression 12"},
        {"lzma", ZipWriter().add(ZipEntry("a", bytesOf("x"), 14)).finish(), "Unsupported compression 14"},
        {"junk before the first header", junk, "Invalid Zip Data"},
        {"short extra record", ZipWriter().add(ZipEntry("a", bytesOf("x")).withExtra(Bytes{1, 0, 9})).finish(),
         "Invalid extra fields data"},
        {"extra record longer than the field", ZipWriter().add(ZipEntry("a", bytesOf("x")).withExtra(Bytes{1, 0, 9, 0, 1})).finish(),
         "Invalid extra fields data"},
        {"empty file", {}, ""},
        {"cut inside a header", truncate(one, 20), ""},
        {"cut inside the name", truncate(one, 32), ""},
        {"cut inside the data", truncate(one, 36), ""},
        {"no end record", truncate(one, one.size() - 26), ""},
        {"cut inside a streamed entry", truncate(streamed, 38), ""},
        {"cut inside a data descriptor", truncate(streamed, streamed.size() - 30), ""},
        {"absurd compressed size",
         ZipWriter().add(ZipEntry("a", bytesOf("x")).claimingSize(0xFFFFFFF0)).finish(), ""},
        {"Zip64 size past the end", ZipWriter().add(ZipEntry("a", bytesOf("x")).claimingSize(0xFFFFFFFF).withExtra(
                                        Bytes{1, 0, 8, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})).finish(),
         "Truncated Zip Data"},
        {"Zip64 record cut short", ZipWriter().add(ZipEntry("a", bytesOf("x")).claimingSize(0xFFFFFFFF).withExtra(Bytes{1, 0, 8, 0, 1, 2, 3})).finish(),
         "Invalid extra fields data"},
        {"stored streamed entry with no descriptor to be found",
         ZipWriter().add(ZipEntry("a", bytesOf("some data"), 0, 0x0008).claimingSize(0).withoutDescriptorSignature()).finish(),
         "Invalid Zip Data"},
        {"cut inside a Zip64 data descriptor",
         truncate(streamed64, streamed64.size() - 30), "Truncated Zip Data"},
    };
}

TEST(AssetBundle, RejectsWhatItCannotRead) {
    for (const RejectCase& c : rejectCases()) {
        try {
            AssetBundle::fromBytes(c.archive);
            ADD_FAILURE() << c.label << ": accepted";
        } catch (const std::runtime_error& e) {
            // Exceptions of other types are not caught here and fail the test as errors.
            if (*c.error) {
                EXPECT_EQ(std::string(e.what()), c.error) << c.label;
            }
        }
    }
}

// Entries read stay in the library's caches, so what they inflate to is
// also bounded in all: past that, an entry within its own limit is refused,
// naming it; one that still fits is read.
TEST(AssetBundle, EntriesReadTogetherStayWithinTheArchivesTotal) {
    // Trace: a and b take 100 each, 200 in all; c would make 300, past 250, and is refused; d
    // brings 200 to exactly 250 and is read, so the total may be reached but not passed. The
    // stored b counts as fully as the deflated a.
    const AssetBundle::Limits limits{.entryBytes = 100, .totalBytes = 250};
    const Bytes hundred(100, 7), fifty(50, 7);
    AssetBundle b = AssetBundle::fromBytes(ZipWriter()
                                               .add(ZipEntry("a", hundred, 8))
                                               .add(ZipEntry("b", hundred))
                                               .add(ZipEntry("c", hundred, 8))
                                               .add(ZipEntry("d", fifty, 8))
                                               .finish(),
                                           limits);
    // Set so that errors name the file the archive came from.
    b.source = "lib/test.zip";
    EXPECT_EQ(b.read("a")->size(), 100u);
    EXPECT_EQ(b.read("b")->size(), 100u);
    try {
        b.read("c");
        ADD_FAILURE() << "c: read past the total";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Zip entry \"c\" of lib/test.zip would take the entries read from the "
                                         "archive past 250 bytes in all; it is not read");
    }
    EXPECT_EQ(b.read("d")->size(), 50u);
}

// Zeros shrink about a thousandfold, so small archives can hold entries of
// hundreds of megabytes. Entries are inflated only when read, and one that
// would pass the limit is refused then, naming it; entries nobody reads cost
// nothing, however large. A streamed entry must be inflated to find its end,
// so one past the limit refuses the archive.
TEST(AssetBundle, InflatesAnEntryOnlyWhenReadAndNotPastTheLimit) {
    // 1 << 20 is 1048576 bytes, the 1 MiB of the messages; zeros is one byte more, and belowLimit
    // is 1048576 - 65536 = 983040.
    const AssetBundle::Limits limits{.entryBytes = 1 << 20};
    const Bytes zeros(limits.entryBytes + 1, 0);
    const Bytes belowLimit(limits.entryBytes - 65536, 0);
    Bytes archive = ZipWriter()
                        .add(ZipEntry("sized bomb", zeros, 8))
                        .add(ZipEntry::zeros("unused", std::uint64_t(64) << 20))
                        .add(ZipEntry("stored", zeros))
                        .add(ZipEntry("ok", belowLimit, 8))
                        .add(ZipEntry("ok streamed", belowLimit, 8, 0x0008))
                        .finish();
    AssetBundle b = AssetBundle::fromBytes(archive, limits);
    b.source = "lib/test.zip";
    // The stored entry is refused by its size alone, though nothing has to be inflated to read it.
    for (const char* name : {"sized bomb", "unused", "stored"}) {
        try {
            b.read(name);
            ADD_FAILURE() << name << ": read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Zip entry \"" + std::string(name) + "\" of lib/test.zip is larger than 1 MiB; it is not read");
        }
    }
    EXPECT_EQ(b.read("ok")->size(), belowLimit.size());
    EXPECT_EQ(b.read("ok streamed")->size(), belowLimit.size());
    // An unknown name gives an empty result, not an error.
    EXPECT_FALSE(b.read("missing"));

    try {
        // Here the error comes from fromBytes itself, and the message names no source file, since
        // none is set.
        AssetBundle::fromBytes(ZipWriter().add(ZipEntry("bomb", zeros, 8, 0x0008)).finish(), limits);
        ADD_FAILURE() << "streamed bomb accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Zip entry \"bomb\" inflates to more than 1 MiB");
    }
}

TEST(AssetBundle, DamagedDataIsFoundWhenTheEntryIsRead) {
    // The local header holds the compression method at byte 8; only that copy changes, so the
    // archive still opens and d reads, while c fails when it is read.
    Bytes corrupt = ZipWriter().add(ZipEntry("c", Bytes{0xFF, 0xFF, 0xFF, 0xFF})).add(ZipEntry("d", bytesOf("fine"))).finish();
    corrupt[8] = 8;  // claims DEFLATE over bytes that are none
    Bytes cut = ZipWriter().add(ZipEntry("e", bytesOf(std::string(5000, 'x') + "tail"), 8)).finish();
    AssetBundle b = AssetBundle::fromBytes(corrupt);
    EXPECT_EQ(textOf(b, "d"), "fine");
    EXPECT_THROW(b.read("c"), std::runtime_error);
    // The deflated data of "e" cut in half, its header still claiming the whole.
    const std::size_t data = 30 + 1;
    // The compressed size sits at bytes 18 and 19 of the local header, low byte first; two bytes
    // are enough because 5000 repeated x's plus "tail" deflate far below 65536.
    const std::size_t length = cut[18] | (cut[19] << 8);
    // The second half of the deflated data is removed and the size is rewritten to the half kept,
    // so the archive still opens but the deflate stream stops before it is complete.
    cut.erase(cut.begin() + data + length / 2, cut.begin() + data + length);
    cut[18] = std::uint8_t(length / 2);
    cut[19] = std::uint8_t((length / 2) >> 8);
    try {
        AssetBundle::fromBytes(cut).read("e");
        ADD_FAILURE() << "cut entry read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Zip entry \"e\" is cut short; it is not read");
    }
}

// A bundle's file cut short while the game runs (copied over in place)
// gives entries that cannot be read, each with an error naming it and the
// file, and never a fault that ends the process.
TEST(AssetBundle, AFileCutShortWhileOpenGivesErrorsNotAFault) {
    TempWorkDir dir;
    std::string big(300000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    TempWorkDir::write("cut.zip", ZipWriter()
                                      .add(ZipEntry("first.txt", bytesOf("first"), 8))
                                      .add(ZipEntry("stored.txt", bytesOf(big)))
                                      .add(ZipEntry("deflated.txt", bytesOf(big), 8))
                                      .finish());
    auto bundle = AssetBundle::loadFromFile("cut.zip");
    ASSERT_TRUE(bundle);
    // 100 bytes still hold first.txt, whose 30-byte header, 9-byte name and few deflated bytes
    // come first, but they cut both large entries.
    std::filesystem::resize_file("cut.zip", 100);
    for (const char* name : {"stored.txt", "deflated.txt"}) {
        try {
            bundle->read(name);
            ADD_FAILURE() << name << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Zip entry \"" + std::string(name) +
                                                 "\" of cut.zip cannot be read: the file was cut short or cannot be "
                                                 "read since it was opened");
        }
    }
    EXPECT_EQ(textOf(*bundle, "first.txt"), "first");
}

TEST(AssetBundle, LoadFromFileTellsUnreadableFromInvalid) {
    TempWorkDir dir;
    // A missing file and a folder give no value, as nothing could be read; a file that is read but
    // is no zip throws.
    EXPECT_FALSE(AssetBundle::loadFromFile("missing.zip").has_value());
    std::filesystem::create_directory("folder.zip");
    EXPECT_FALSE(AssetBundle::loadFromFile("folder.zip").has_value());
    TempWorkDir::write("bad.zip", "not a zip at all");
    EXPECT_THROW(AssetBundle::loadFromFile("bad.zip"), std::runtime_error);
    TempWorkDir::write("good.zip", ZipWriter().add(ZipEntry("a", bytesOf("b"))).finish());
    EXPECT_EQ(AssetBundle::loadFromFile("good.zip")->paths.size(), 1u);
}

}  // namespace
