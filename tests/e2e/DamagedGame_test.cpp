#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "SampleGame.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/Utf16.h"
#include "platform/core/JsonText.h"
#include "platform/render/BitmapData.h"
#include "support/AnotherUser.h"
#include "support/OggPages.h"
#include "support/PictureFixtures.h"
#include "support/ZipWriter.h"

// The sample game with one of its files damaged, started and played a short
// way: the loaded stage, the opening, the title with a switch of the picture
// set and back, the story up to a question and its answer, the log with its
// page buttons, the settings board with a click on a box, and a frame drawn.
// Bad data must give a clear error, stall the loading with one line on
// standard error, or play on with a sensible fallback: never crash, hang or
// lose the player's settings.
namespace {

namespace fs = std::filesystem;

enum class Outcome {
    Plays,   // reaches the loaded stage and plays on to a question
    Runs,    // reaches the loaded stage and plays on, the story taking another way
    Stalls,  // stays in the loading scene, with a line on standard error
    Stops,   // the start raises an error whose text is given
};

struct Damage {
    const char* name;  // the test's name
    const char* file;  // relative to the game folder
    std::function<void(const fs::path&)> damage;
    Outcome outcome;
    const char* text = "";  // expected on stderr (Plays, Runs, Stalls) or in the error (Stops)
    bool onlyText = false;  // every line on stderr carries the text
    bool oneLine = false;   // stderr holds one line, and it carries the text
    bool textShows = false;  // the story's first line is drawn with ink
    bool anotherUser = false;  // the game runs as a user who may not read a file of mode 000
    std::function<void()> check = {};  // what else must hold after the play
};

std::string readFile(const fs::path& path) { return GameFolder::read(path); }

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Damage makers.
auto replaceWith(std::string bytes) {
    return [bytes](const fs::path& path) { writeFile(path, bytes); };
}
auto truncateTo(std::size_t size) {
    return [size](const fs::path& path) { writeFile(path, readFile(path).substr(0, size)); };
}
auto cutTo(double fraction) {
    return [fraction](const fs::path& path) {
        const std::string bytes = readFile(path);
        writeFile(path, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction)));
    };
}
auto substitute(std::string from, std::string to) {
    return [from, to](const fs::path& path) {
        std::string text = readFile(path);
        const auto at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error("no \"" + from + "\" in " + path.string());
        writeFile(path, text.replace(at, from.size(), to));
    };
}
void removeFile(const fs::path& path) { fs::remove(path); }
// Mode 000, in a game folder that another user may otherwise use.
void unreadable(const fs::path& path) {
    writeFile(path, "{\"sound\":1}");
    fs::permissions(path, fs::perms::none);
    fs::permissions(path.parent_path(), fs::perms::all);
    fs::permissions(".", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}
void folderInstead(const fs::path& path) {
    fs::remove(path);
    fs::create_directory(path);
}

// The story's first line becomes `line`, so the story ends or jumps at its
// first click; `damage` then spoils what that reaches.
auto withFirstLine(std::string line, std::function<void(const fs::path&)> damage) {
    return [line, damage](const fs::path& path) {
        const fs::path story = "data/all.dat";
        std::string text = readFile(story);
        text.replace(text.find("intro="), 6, "intro=" + line + "\n\n");
        writeFile(story, text);
        damage(path);
    };
}

// The story written again in UTF-16, little- or big-endian, with or without
// its byte-order mark.
auto inUtf16(bool bigEndian, bool mark) {
    return [bigEndian, mark](const fs::path& path) {
        std::string out;
        for (char16_t unit : (mark ? u"\uFEFF" : u"") + platform::Utf16::fromUtf8(readFile(path))) {
            const char high = char(unit >> 8), low = char(unit & 0xFF);
            out += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        writeFile(path, out);
    };
}

// The story is left out of the preloading; `damage` then spoils it.
auto notPreloaded(std::function<void(const fs::path&)> damage) {
    return [damage](const fs::path& path) {
        const fs::path manifest = "manifest/default.json";
        const std::string entry = "\"id\": \"data/all.dat\",\n   \"path\": \"data/all.dat\",\n   \"type\": \"TEXT\",\n";
        std::string text = readFile(manifest);
        const auto at = text.find(entry + "   \"preload\": true");
        if (at == std::string::npos) throw std::runtime_error("data/all.dat is not preloaded in " + manifest.string());
        writeFile(manifest, text.replace(at + entry.size(), 20, "   \"preload\": false"));
        damage(path);
    };
}

// The bundle zipped again in another tool's layout, each entry's name and
// bytes first passed through `change`.
using EntryChange = std::function<void(std::string& name, std::string& bytes)>;
auto rebundle(zip_test::ToolLayout layout, EntryChange change = {}) {
    return [layout, change](const fs::path& path) {
        const std::string archive = readFile(path);
        const auto bundle = platform::AssetBundle::fromBytes(zip_test::Bytes(archive.begin(), archive.end()));
        zip_test::ZipWriter writer;
        for (std::string name : bundle.paths) {
            const auto data = bundle.read(name);
            std::string bytes(data->begin(), data->end());
            if (change) change(name, bytes);
            writer.add(zip_test::toolEntry(layout, name, zip_test::Bytes(bytes.begin(), bytes.end())));
        }
        const zip_test::Bytes out = writer.finish();
        writeFile(path, std::string(out.begin(), out.end()));
    };
}
// `from` replaced by what `to` makes in the animation data of a bundle,
// made only when the damage is done: every test program that starts
// registers every case.
auto inAnimationData(std::string from, std::function<std::string()> to) {
    return rebundle(zip_test::ToolLayout::Plain, [from, to](std::string& name, std::string& bytes) {
        if (name == "library.json" || !name.ends_with(".json")) return;
        const auto at = bytes.find(from);
        if (at == std::string::npos) throw std::runtime_error("no \"" + from + "\" in " + name);
        bytes.replace(at, from.size(), to());
    });
}
auto inAnimationData(std::string from, std::string to) {
    return inAnimationData(std::move(from), [to] { return to; });
}

// The sound file passed through `change` (tests/support/OggPages.h).
auto inSound(std::function<ogg_test::Bytes(const ogg_test::Bytes&)> change) {
    return [change](const fs::path& path) {
        const std::string bytes = readFile(path);
        const ogg_test::Bytes out = change(ogg_test::Bytes(bytes.begin(), bytes.end()));
        writeFile(path, std::string(out.begin(), out.end()));
    };
}

std::string junk(std::size_t size) {
    std::string bytes(size, '\0');
    unsigned state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

// A PNG whose header declares width by height pixels, with a correct
// checksum, followed by a few bytes of image data that cannot fill it.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
    const fixtures::Bytes png = fixtures::pngDeclaring(width, height);
    return std::string(png.begin(), png.end());
}

// A file of `size` bytes that takes no room on the disk.
void sparse(const fs::path& path, std::uintmax_t size) {
    writeFile(path, "");
    fs::resize_file(path, size);
}
auto sparseOf(std::uintmax_t size) {
    return [size](const fs::path& path) { sparse(path, size); };
}
auto linkTo(std::string target) {
    return [target](const fs::path& path) {
        fs::remove(path);
        fs::create_symlink(target, path);
    };
}
void pipeInstead(const fs::path& path) {
    fs::remove(path);
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}
auto replaceWithBytes(fixtures::Bytes bytes) { return replaceWith(std::string(bytes.begin(), bytes.end())); }

// The bundle zipped again, with the entries `extra` makes added after its own.
auto rebundleAdding(std::function<std::vector<zip_test::ZipEntry>()> extra, EntryChange change = {}) {
    return [extra, change](const fs::path& path) {
        rebundle(zip_test::ToolLayout::Plain, change)(path);
        std::string archive = readFile(path);
        zip_test::ZipWriter writer;
        writer.raw(zip_test::Bytes(archive.begin(), archive.end() - 26));  // its entries, not its end records
        for (const auto& e : extra()) writer.add(e);
        const zip_test::Bytes out = writer.finish();
        writeFile(path, std::string(out.begin(), out.end()));
    };
}

// The largest picture there may be (4095 by 4097, 64 MiB of pixels) as the
// back picture, the character and both pictures of a fade: every slot holds
// one, and the fade two.
void largestPictureEverywhere(const fs::path& path) {
    constexpr std::uint32_t kWidth = 4095, kHeight = 4097;
    std::string row(1 + 4 * kWidth, '\0');  // filter byte, then opaque pixels shading from left to right
    for (std::uint32_t x = 0; x < kWidth; ++x) row[1 + 4 * x] = char(x), row[1 + 4 * x + 3] = char(0xFF);
    std::string raw;
    raw.reserve(row.size() * kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y) raw += row;
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    fixtures::Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
              Z_BEST_SPEED);
    packed.resize(packedSize);
    fixtures::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, header;
    fixtures::put32(header, kWidth);
    fixtures::put32(header, kHeight);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    fixtures::pngChunk(png, "IHDR", header);
    fixtures::pngChunk(png, "IDAT", packed);
    fixtures::pngChunk(png, "IEND", {});
    writeFile(path, std::string(png.begin(), png.end()));
    substitute("intro=", "intro=>move:hall:hall\n\n")("data/all.dat");
    substitute("intro_img=mado", "intro_img=hall")("data/all.dat");
}

// The stage font damaged: the story's text is drawn with a system font
// instead, and one line on stderr says so.
Damage stageFont(const char* name, std::function<void(const fs::path&)> damage, const char* problem) {
    return {name, "data/inkLine.ttf", std::move(damage), Outcome::Plays, problem, true, true, true};
}

// The font's outlines (its "glyf" table) overwritten where they lie, the
// rest kept: it opens as a font, and no letter of it loads.
void damageOutlines(const fs::path& path) {
    std::string font = readFile(path);
    auto number = [&font](std::size_t at, int bytes) {
        std::size_t n = 0;
        for (int i = 0; i < bytes; ++i) n = n << 8 | static_cast<unsigned char>(font.at(at + i));
        return n;
    };
    for (std::size_t table = 0, tables = number(4, 2); table < tables; ++table) {
        const std::size_t entry = 12 + 16 * table;
        if (font.compare(entry, 4, "glyf") != 0) continue;
        font.replace(number(entry + 8, 4), number(entry + 12, 4), number(entry + 12, 4), '\x7F');
        writeFile(path, font);
        return;
    }
    throw std::runtime_error("no outlines in " + path.string());
}

const std::string kSettings = "Save/SettingSave.dat";

// The first event's first line, where an inserted line is read at once.
const std::string kFirstLine = "intro=>bgm:bgm1\n\n";

const std::vector<Damage> kCases = {
    // The layout.
    {"LayoutInvalidJson", "data/9mado.dat", replaceWith("{\"width\": 800,"), Outcome::Stops, "not valid JSON"},
    {"LayoutEmpty", "data/9mado.dat", replaceWith(""), Outcome::Stops, "not valid JSON"},
    {"LayoutArray", "data/9mado.dat", replaceWith("[800, 600]"), Outcome::Stalls, "lacks the required member"},
    {"LayoutWithoutTextX", "data/9mado.dat", substitute("\"text_x\": 55,", ""), Outcome::Stalls,
     "lacks the required member \"text_x\""},
    {"LayoutNumbersAsStrings", "data/9mado.dat", substitute("\"text_size\": 20", "\"text_size\": \"twenty\""),
     Outcome::Plays},
    {"LayoutNegativeSizes", "data/9mado.dat",
     substitute("\"image_width\": 300,\n  \"image_height\": 420", "\"image_width\": -300,\n  \"image_height\": -420"),
     Outcome::Plays},
    {"LayoutNegativeTextBox", "data/9mado.dat",
     substitute("\"text_width\": 680,\n  \"text_height\": 130", "\"text_width\": -680,\n  \"text_height\": -1"),
     Outcome::Plays},
    {"LayoutHugeTextBox", "data/9mado.dat",
     substitute("\"text_width\": 680,\n  \"text_height\": 130", "\"text_width\": 1e300,\n  \"text_height\": 2e9"),
     Outcome::Plays},
    {"LayoutHugeTextSize", "data/9mado.dat", substitute("\"text_size\": 20", "\"text_size\": 99999999"),
     Outcome::Plays},
    {"LayoutHugeDesign", "data/9mado.dat", substitute("\"width\": 800", "\"width\": 1e12"), Outcome::Stops,
     "is larger than"},
    {"LayoutNegativeDesign", "data/9mado.dat", substitute("\"width\": 800", "\"width\": -800"), Outcome::Stops,
     "data/9mado.dat: the design size -800 by 600 has no area"},
    {"LayoutZeroDesignHeight", "data/9mado.dat", substitute("\"height\": 600", "\"height\": 0"), Outcome::Stops,
     "data/9mado.dat: the design size 800 by 0 has no area"},
    // A picture slot wider than a picture may be, its height left out.
    {"LayoutBackPictureSlotTooWide", "data/9mado.dat", substitute("\"back_image_width\": 800", "\"back_image_width\": 80380"),
     Outcome::Stops, "data/9mado.dat: the picture slot back_image_width by back_image_height, 80380 by 600, is larger"},
    {"LayoutCharacterSlotTooLarge", "data/9mado.dat",
     substitute("\"image_width\": 300,\n  \"image_height\": 420", "\"image_width\": 8000,\n  \"image_height\": 8000"),
     Outcome::Stops, "data/9mado.dat: the picture slot image_width by image_height, 8000 by 8000, is larger"},
    {"LayoutManyAnswerButtons", "data/9mado.dat", substitute("\"qst_max\": 4", "\"qst_max\": 2000000000"),
     Outcome::Plays, "answer buttons"},
    {"LayoutNegativeAnswerButtons", "data/9mado.dat", substitute("\"qst_max\": 4", "\"qst_max\": -4"), Outcome::Plays},
    {"LayoutNumberTooLarge", "data/9mado.dat", substitute("\"width\": 800", "\"width\": 1e999"), Outcome::Stops,
     "data/9mado.dat is not valid JSON"},
    {"LayoutNestedTooDeep", "data/9mado.dat",
     substitute("\"width\": 800", "\"width\": 800, \"deep\": " + std::string(100'000, '[') + std::string(100'000, ']')),
     Outcome::Stops, "data/9mado.dat is not valid JSON"},

    // The story.
    {"StoryEmpty", "data/all.dat", replaceWith(""), Outcome::Plays, "story file data/all.dat holds no event", true, true},
    {"StoryJunk", "data/all.dat", replaceWith(junk(4000)), Outcome::Plays},
    {"StoryOnlyCommands", "data/all.dat",
     replaceWith("intro=>kazari\n\n>bgm:bgm1\n\n>img:data/img/0/mado_wave.png\n\n>event&spring=>jdg:5"),
     Outcome::Plays},
    {"StoryMoveWithoutArguments", "data/all.dat",
     substitute(kFirstLine, kFirstLine + ">move\n\n>move:\n\n>backmove::\n\n"), Outcome::Plays},
    {"StoryJudgeWithJunk", "data/all.dat", substitute(">jdg:30", ">jdg:0x\xff\xfe junk 99999999999999999999999"),
     Outcome::Plays},
    {"StoryJudgeFirst", "data/all.dat", substitute(kFirstLine, kFirstLine + ">jdg:-99999999999999999999\n\n"),
     Outcome::Runs},
    {"StoryHugeLine", "data/all.dat", substitute(kFirstLine, kFirstLine + std::string(300'000, 'x') + "\n\n"),
     Outcome::Plays},
    {"StoryInvalidUtf8", "data/all.dat",
     substitute(kFirstLine, kFirstLine + "lone \xed\xa0\x80 surrogate, \xff\xfe stray, cut \xe3\x81\n\n\xe3"),
     Outcome::Plays},
    {"StoryManyRepeatedIds", "data/all.dat",
     [](const fs::path& path) {
         std::string text = readFile(path);
         for (int i = 0; i < 20000; ++i) text += "&intro=x&intro_img=y";
         writeFile(path, text);
     },
     Outcome::Plays},
    {"StoryWithoutAnswers", "data/all.dat", substitute("&qst=春,夏,秋,冬", ""), Outcome::Plays},
    {"StoryFiftyAnswers", "data/all.dat",
     substitute("&qst=春,夏,秋,冬",
                "&qst=春,夏,秋,冬,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,A,B,C,D,E,F,G,H,I,J,K,L,M,N,"
                "O,P,Q,R,S,T"),
     Outcome::Plays},
    {"StoryAnimationJunk", "data/all.dat",
     substitute(kFirstLine, kFirstLine + ">imgAnime:{\"delay\":0,\"repeatCount\":-5,\"colorList\":[[1],[]]}\n\n"
                                         ">imgAnimeStart\n\n>backimgAnime:[[[\n\n>backimgAnimeStart\n\n"),
     Outcome::Plays},
    {"StoryAnimationWithoutColours", "data/all.dat",
     substitute(kFirstLine,
                kFirstLine +
                    ">imgAnime:{\"delay\":1,\"repeatCount\":3,\"repeatType\":\"LOOP\",\"colorList\":[]}\n\n"
                    ">imgAnimeStart\n\n>backimgAnime:{\"delay\":1,\"repeatType\":\"FIN\",\"colorList\":[[\"a\"],{}]}"
                    "\n\n>backimgAnimeStart\n\n"),
     Outcome::Plays},
    {"StoryWithByteOrderMarkAndCrLf", "data/all.dat",
     [](const fs::path& path) {
         std::string text = readFile(path), out = "\xEF\xBB\xBF";
         for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
         writeFile(path, out);
     },
     Outcome::Plays},
    {"StoryMissingPictures", "data/all.dat", substitute("&intro_img=mado", "&intro_img=../../nothing/here"),
     Outcome::Plays},
    // Not preloaded, so the story is read only when the stage is assembled
    // (preloaded, it stalls the loading as ManifestAssetMissingOnDisk does).
    {"StoryMissing", "data/all.dat", notPreloaded(removeFile), Outcome::Plays,
     "story file data/all.dat cannot be read", true, true},
    {"StoryIsAFolder", "data/all.dat", notPreloaded(folderInstead), Outcome::Plays,
     "story file data/all.dat cannot be read", true, true},
    {"StoryInUtf16", "data/all.dat", inUtf16(false, true), Outcome::Plays,
     "story file data/all.dat is not UTF-8 text (it looks like UTF-16", true, true},
    {"StoryInUtf16BigEndianWithoutMark", "data/all.dat", inUtf16(true, false), Outcome::Plays,
     "story file data/all.dat is not UTF-8 text (it looks like UTF-16", true, true},
    // A UTF-8 story with one NUL in it is no UTF-16: the line says where the NUL is.
    {"StoryWithAStrayNul", "data/all.dat", substitute("An old hall.", std::string("An old hall.\0", 13)),
     Outcome::Plays, "story file data/all.dat is not UTF-8 text (a NUL byte at byte ", true, true},

    // The decoration files.
    {"DecorationInvalidJson", "data/item.dat", replaceWith("{\"kazari_max\": "), Outcome::Stops, "not valid JSON"},
    {"DecorationHugeCountNoDelay", "data/item.dat",
     replaceWith("{\"kazari_max\": 2000000000, \"delay\": 0, \"filename\": \"mote.png\"}"), Outcome::Plays, "copies"},
    {"DecorationNegativeSizes", "data/item.dat",
     substitute("\"itemScreenWidth\": \"%stage_width%\"", "\"itemScreenWidth\": -800"), Outcome::Plays},
    {"DecorationHugeSizes", "data/item.dat",
     substitute("\"itemScreenWidth\": \"%stage_width%\"", "\"itemScreenWidth\": 99999999999"), Outcome::Stops,
     "too large"},
    {"DecorationDelayZero", "data/item.dat", substitute("\"delay\": 40", "\"delay\": 0"), Outcome::Plays},
    {"DecorationNegativeDelay", "data/item.dat", substitute("\"delay\": 40", "\"delay\": -1e300"), Outcome::Plays},
    {"DecorationHugeRandom", "data/item.dat", substitute("\"yp_random\": 3", "\"yp_random\": -2147483648"),
     Outcome::Plays},
    {"DecorationPictureIsAFolder", "data/item.dat", substitute("\"kazari.png\"", "\"\""), Outcome::Plays},
    {"SecondDecorationInvalid", "data/item2.dat", replaceWith("]["), Outcome::Stops, "not valid JSON"},
    {"DecorationNumberTooLarge", "data/item.dat", substitute("\"kazari_max\": 14", "\"kazari_max\": 1e999"),
     Outcome::Stops, "data/item.dat is not valid JSON"},

    // The settings boards.
    {"BoardInvalidJson", "data/settingBoard.dat", replaceWith("{\"textSpeed\": {"), Outcome::Stops, "not valid JSON"},
    {"BoardNumberTooLarge", "data/settingBoard.dat", substitute("\"x\": 204", "\"x\": 1e999"), Outcome::Stops,
     "data/settingBoard.dat is not valid JSON"},
    // Each choice is a button of its own: a list of a million choices in a
    // few megabytes would take gigabytes.
    {"BoardManyChoices", "data/settingBoard.dat",
     [](const fs::path& path) {
         std::string boxes;
         for (int i = 6; i < 5000; ++i) boxes += ",\"" + std::to_string(i) + "\":{\"x\":1,\"y\":2}";
         substitute("\"5\": {\"x\": 260, \"y\": 52}", "\"5\": {\"x\": 260, \"y\": 52}" + boxes)(path);
     },
     Outcome::Plays, "settings board list data/settingBoard.dat holds more than 1000 click boxes; the board makes the first 1000",
     true, true},
    {"BoardOutsideCanvas", "data/settingBoard.dat",
     substitute("\"3\": {\"x\": 204, \"y\": 16}", "\"3\": {\"x\": 2000000000, \"y\": -2000000000}"), Outcome::Plays},
    {"BoardNegativeSizes", "data/settingBoard_image.dat",
     substitute("\"width\": 30, \"height\": 30}\n  }", "\"width\": -30, \"height\": 1e300}\n  }"), Outcome::Plays},
    {"BoardChoicesNotNumbers", "data/settingBoard_image.dat",
     substitute("\"1\": {\"x\": 166", "\"99999999999_x\": {\"x\": 166"), Outcome::Plays},
    {"BoardWrongTypes", "data/settingBoard_image.dat", replaceWith("{\"e\": [1, 2, {\"x\": \"a\"}], \"sound\": 5}"),
     Outcome::Plays},

    // The picture-sequence lists.
    {"OpeningMissingPictures", "data/img/0/opening.dat", replaceWith("img=nothing&img=sub/none.png&img"),
     Outcome::Plays},
    {"OpeningUnknownSteps", "data/img/0/opening.dat", replaceWith("zzz=1&step=2&movie1=x&=&&&img_anime=[["),
     Outcome::Plays},
    {"OpeningUnknownMovie", "data/img/0/opening.dat", replaceWith("movie=NoSuchLibrary&img=op_sky"), Outcome::Plays},
    {"TitleJunk", "data/img/0/title.dat", replaceWith(junk(2000)), Outcome::Plays},
    {"GoodEndingUnknownMovie", "data/img/0/goodend.dat",
     withFirstLine(">end", replaceWith("movie=NoSuchLibrary&img=nothing&img_anime={\"delay\":0,\"repeatCount\":1e12}")),
     Outcome::Runs},
    {"GoodEndingJunk", "data/img/0/goodend.dat", withFirstLine(">end", replaceWith(junk(3000))), Outcome::Runs},
    {"BadEndingMissing", "data/img/0/badend.dat", withFirstLine(">badend", replaceWith("")), Outcome::Runs},

    // Pictures.
    {"PictureTruncated", "data/img/0/stage_back.png", truncateTo(100), Outcome::Plays},
    {"PictureHugeDeclaredSize", "data/img/0/stageButton.png", replaceWith(pngDeclaring(60000, 60000)), Outcome::Plays},
    {"PictureHugeDeclaredCharacter", "data/img/0/mado.pdat", replaceWith(pngDeclaring(1u << 30, 4)), Outcome::Plays},
    {"PictureIsAFolder", "data/img/0/kazari.png", folderInstead, Outcome::Plays},
    {"PictureEmpty", "data/img/0/QstButton.png", replaceWith(""), Outcome::Plays},
    {"PictureJunkLogBack", "data/img/0/logBack.png", replaceWith(junk(5000)), Outcome::Plays},
    // Other formats, each declaring a picture of gibibytes in a few bytes.
    {"PictureSvgBomb", "data/img/0/stage_back.png",
     replaceWith("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"23200\" height=\"23200\">"
                 "<rect width=\"9\" height=\"9\" fill=\"#c33\"/></svg>\n"),
     Outcome::Plays, "picture data/img/0/stage_back.png ", true},
    {"PicturePnmBomb", "data/img/0/stage_kazari.png",
     replaceWith("P6\n# a picture of 2.6 GiB\n30000 30000\n255\n\x7f\x7f\x7f"), Outcome::Plays,
     "picture data/img/0/stage_kazari.png ", true},
    {"PictureXpmBomb", "data/img/0/settingBoard.png",
     replaceWith("/* XPM */\nstatic char*x[]={\"15000 15000 1 1\",\" c #f00\",\" \"};\n"), Outcome::Plays,
     "picture data/img/0/settingBoard.png ", true},

    // Pictures that would take much memory from a small file: refused by
    // the size their header declares (8191 a side, 16,777,215 pixels in
    // all), or, for a progressive JPEG, by what its decoder would hold.
    {"PictureBmpDeclaringAHugeSize", "data/img/0/mado.pdat", replaceWithBytes(fixtures::bmpRleDeclaring(16384, 4096)),
     Outcome::Plays, "picture data/img/0/mado.pdat shows as nothing: its header declares 16384 by 4096 pixels", true},
    {"PictureProgressiveJpegDeclaringAHugeSize", "data/img/0/hall.pdat",
     replaceWithBytes(fixtures::jpegDeclaring(16384, 4096, true, true)), Outcome::Plays,
     "picture data/img/0/hall.pdat shows as nothing: its header declares 16384 by 4096 pixels", true},
    {"PictureProgressiveJpegPastItsDecodersMemory", "data/img/0/hall.pdat",
     replaceWithBytes(fixtures::jpegDeclaring(8191, 2047, true, true)), Outcome::Plays,
     "picture data/img/0/hall.pdat shows as nothing: its decoding would need more than 64 MiB", true},
    // Progressive JPEGs made to keep the decoder busy: a scan given again,
    // and a scan given whole again and again, each a pass over every block.
    {"PictureProgressiveJpegRepeatingItsLastScan", "data/img/0/hall.pdat",
     replaceWithBytes(fixtures::withLastScanRepeated(
         fixtures::jpegOf({64, 64, JCS_RGB, JCS_YCbCr, false, fixtures::noise(64 * 64 * 3), true}), 1)),
     Outcome::Plays,
     "picture data/img/0/hall.pdat shows as nothing: it is damaged (Inconsistent progression sequence", true},
    {"PictureJpegPassingTooOftenOverItsBlocks", "data/img/0/hall.pdat",
     [](const fs::path& path) { replaceWithBytes(fixtures::jpegPassingOverItsBlocks(95))(path); }, Outcome::Plays,
     "picture data/img/0/hall.pdat shows as nothing: its decoding would take too long", true},
    // 16-bit samples take two bytes: its rows would take twice those of the
    // largest picture.
    {"PictureSixteenBitPngPastItsWork", "data/img/0/mado.pdat", replaceWithBytes(fixtures::pngDeclaring(4095, 4097, 16)),
     Outcome::Plays, "picture data/img/0/mado.pdat shows as nothing: its decoding would take too long", true},
    {"PicturePngTooLargeInThreeSlots", "data/img/0/hall.pdat", withFirstLine(">move:hall:hall", [](const fs::path& p) {
         replaceWith(pngDeclaring(8192, 8192))(p);
         substitute("intro_img=mado", "intro_img=hall")("data/all.dat");
     }),
     Outcome::Plays, "picture data/img/0/hall.pdat shows as nothing: its header declares 8192 by 8192 pixels", true},
    {"PictureOfTheLargestSizeInThreeSlots", "data/img/0/hall.pdat", largestPictureEverywhere, Outcome::Plays},
    // Files that are no pictures to read: larger than a picture may be (a
    // sparse file of 1000 MB, read no further than its size), a file of the
    // system that says it is empty but never ends, a pipe.
    {"PictureSparseHuge", "data/img/0/mado.pdat", sparseOf(1'000'000'000), Outcome::Plays,
     "picture data/img/0/mado.pdat cannot be read (it is 1000000000 bytes, more than the 64 MiB a picture may have)",
     true},
    {"PictureLinkToAFileWithNoEnd", "data/img/0/mado.pdat", linkTo("/proc/self/pagemap"), Outcome::Plays,
     "picture data/img/0/mado.pdat cannot be read (it holds more than the 0 bytes its size says", true},
    {"PictureIsAPipe", "data/img/0/hall.pdat", pipeInstead, Outcome::Plays,
     "picture data/img/0/hall.pdat cannot be read (it is not a regular file)", true},
    // Picture paths that leave the game folder are not read, and the
    // missing-file placeholder stands in.
    {"StoryPictureByAbsolutePath", "data/all.dat", substitute(kFirstLine, kFirstLine + ">img:/etc/passwd\n\n"),
     Outcome::Plays, "picture /etc/passwd lies outside the game folder; it is not read", true},
    {"StoryBackPictureClimbingOut", "data/all.dat",
     substitute(kFirstLine, kFirstLine + ">backimg:../game/data/img/0/hall.pdat\n\n"), Outcome::Plays,
     "picture ../game/data/img/0/hall.pdat lies outside the game folder; it is not read", true},
    {"StoryPictureNameClimbingOut", "data/all.dat", substitute("&intro_img=mado", "&intro_img=../../../../x"),
     Outcome::Plays, "picture data/img/0/../../../../x.pdat lies outside the game folder; it is not read", true},
    {"DecorationPictureClimbingOut", "data/item.dat", substitute("\"kazari.png\"", "\"../../../../etc/hosts\""),
     Outcome::Plays, "picture data/img/0/../../../../etc/hosts lies outside the game folder; it is not read", true},

    // Sounds.
    {"MusicTruncated", "data/audio/bgm1.ogg", truncateTo(200), Outcome::Plays, "bgm1.ogg\" is not Ogg Vorbis"},
    {"MusicJunk", "data/audio/title.ogg", replaceWith(junk(3000)), Outcome::Plays},
    {"EffectEmpty", "data/audio/goodse.ogg", replaceWith(""), Outcome::Plays, "goodse.ogg\" is not Ogg Vorbis"},
    {"EffectJunk", "data/audio/badse.ogg", replaceWith(junk(3000)), Outcome::Plays},
    // Headers whole, sound cut: what is there plays, and the line says how much.
    {"MusicCutAfterItsHeaders", "data/audio/bgm1.ogg",
     inSound([](const ogg_test::Bytes& b) { return ogg_test::firstPages(b, 2); }), Outcome::Plays,
     "bgm1.ogg\" is cut short before its first sound: it plays nothing"},
    {"MusicCutHalfWay", "data/audio/bgm1.ogg",
     inSound([](const ogg_test::Bytes& b) { return ogg_test::Bytes(b.begin(), b.begin() + b.size() / 2); }),
     Outcome::Plays,
     "bgm1.ogg\" is cut short: it plays the 2.3 s it holds"},
    {"EffectCutInItsFirstPageOfSound", "data/audio/goodse.ogg",
     inSound([](const ogg_test::Bytes& b) { return ogg_test::firstPages(b, 2, 900); }), Outcome::Plays,
     "goodse.ogg\" is cut short before its first sound: it plays nothing"},
    {"MusicAtOneHertz", "data/audio/bgm1.ogg", inSound([](const ogg_test::Bytes& b) { return ogg_test::withRate(b, 1); }),
     Outcome::Plays, "bgm1.ogg\" declares a rate of 1 Hz, outside 3000 to 768000 Hz: it plays nothing"},
    {"EffectAtTheLargestRate", "data/audio/goodse.ogg",
     inSound([](const ogg_test::Bytes& b) { return ogg_test::withRate(b, 2147483647); }), Outcome::Plays,
     "goodse.ogg\" declares a rate of 2147483647 Hz, outside 3000 to 768000 Hz: it plays nothing"},

    // Its first link's codebooks cannot be set up: reading on after the
    // library's failed set-up divided by zero.
    {"MusicWithAnUndecodableLink", "data/audio/bgm1.ogg",
     replaceWith(readFile(std::string(NINE_SOURCE_DIR) + "/tests/platform/audio/data/undecodable_link.ogg")),
     Outcome::Plays, "bgm1.ogg\" is damaged: the decoder of its link 1 cannot be set up from its headers"},

    // What the library would take in is bounded before it reads any of it:
    // comments (each costs it about 44 bytes, however short), a packet
    // (held whole while put together), a page inside another (which a
    // reader looking from elsewhere would find), streams (each with
    // codebooks to build).
    {"MusicWithManyComments", "data/audio/bgm1.ogg", inSound([](const ogg_test::Bytes& b) {
         return ogg_test::withComments(b, ogg_test::commentHeader(std::vector<std::string>(100'000, "a=")));
     }),
     Outcome::Plays, "bgm1.ogg\" declares 100000 comments, more than 65536: it plays nothing", true, true},
    {"MusicWithAHugeComment", "data/audio/bgm1.ogg",
     inSound([](const ogg_test::Bytes& b) { return ogg_test::withComments(b, ogg_test::commentHeaderOfSize(30'000'000)); }),
     Outcome::Plays, "bgm1.ogg\" holds a packet of 30000000 bytes, more than 25165824: it plays nothing", true, true},
    {"MusicWithAPageInItsComments", "data/audio/bgm1.ogg", inSound([](const ogg_test::Bytes& b) {
         const std::string page(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(ogg_test::pageBounds(b)[1]));
         return ogg_test::withComments(b, ogg_test::commentHeader({"x=" + page}));
     }),
     Outcome::Plays, "bgm1.ogg\" is damaged: a page lies inside another, so it plays nothing", true, true},
    {"MusicChainingManyStreams", "data/audio/bgm1.ogg", inSound([](const ogg_test::Bytes& b) {
         // Links of a quarter of a second, so that the chain stays below
         // fifteen minutes.
         const auto quick = ogg_test::withRate(b, 768000);
         ogg_test::Bytes chain;
         for (std::uint32_t i = 0; i < 300; ++i) {
             const auto link = ogg_test::withSerial(quick, 1000 + i);
             chain.insert(chain.end(), link.begin(), link.end());
         }
         return chain;
     }),
     Outcome::Plays, "bgm1.ogg\" chains 300 streams: it plays its first 256", true, true},
    // A book declaring millions of entries in a few bytes (the decoder
    // built it on the stack, past its end), and one the decoder would build
    // forever.
    {"MusicWithAHugeCodebook", "data/audio/bgm1.ogg",
     inSound([](const ogg_test::Bytes& b) { return ogg_test::withSetup(b, ogg_test::setupHeader(1, 1u << 22)); }),
     Outcome::Plays, "bgm1.ogg\" has a codebook of 4194304 entries, more than 65536: it plays nothing", true, true},
    {"MusicWithACodebookOfNoDimension", "data/audio/bgm1.ogg",
     inSound([](const ogg_test::Bytes& b) { return ogg_test::withSetup(b, ogg_test::setupHeader(1, 2, true)); }),
     Outcome::Plays,
     "bgm1.ogg\" is damaged: a codebook of values has no dimension, which the decoder would build forever", true,
     true},

    {"MusicSparseHuge", "data/audio/bgm1.ogg", sparseOf(1'000'000'000), Outcome::Plays,
     "./data/audio/bgm1.ogg is not read: it is 1000000000 bytes, more than the 64 MiB a sound may have", true},

    // The font.
    stageFont("FontJunk", replaceWith(junk(10000)), "font ./data/inkLine.ttf is no font; "),
    stageFont("FontCutToHalf", cutTo(0.5), "font ./data/inkLine.ttf draws no letters"),
    stageFont("FontCutToNineTenths", cutTo(0.9), "font ./data/inkLine.ttf draws no letters"),
    stageFont("FontOutlinesDamaged", damageOutlines, "font ./data/inkLine.ttf draws no letters"),
    stageFont("FontMissing", removeFile, "font ./data/inkLine.ttf cannot be read; "),
    stageFont("FontIsAFolder", folderInstead, "font ./data/inkLine.ttf cannot be read (it is a folder); "),
    stageFont("FontSparseHuge", sparseOf(1'000'000'000),
              "font ./data/inkLine.ttf cannot be read (it is 1000000000 bytes, more than the 256 MiB a font may have); "),
    stageFont("FontIsAPicture", [](const fs::path& path) { fs::copy_file("data/img/0/Bar.png", path,
                                                                        fs::copy_options::overwrite_existing); },
              "font ./data/inkLine.ttf is no font; "),

    // The manifest.
    {"ManifestInvalidJson", "manifest/default.json", truncateTo(200), Outcome::Stalls, "default"},
    {"ManifestJunk", "manifest/default.json", replaceWith(junk(500)), Outcome::Stalls, "default"},
    {"ManifestWithoutStory", "manifest/default.json",
     substitute("\"id\": \"data/all.dat\"", "\"id\": \"data/story.dat\""), Outcome::Plays},
    {"ManifestAssetsNotAList", "manifest/default.json", replaceWith("{\"name\": \"default\", \"assets\": 5}"),
     Outcome::Stalls, "default"},
    {"ManifestWithoutLayout", "manifest/default.json",
     substitute("\"id\": \"data/9mado.dat\"", "\"id\": \"data/other.dat\""), Outcome::Stops, "is missing"},
    {"ManifestAssetMissingOnDisk", "data/item2.dat", removeFile, Outcome::Stalls, "item2.dat"},
    {"ManifestAssetSparseHuge", "data/item2.dat", sparseOf(1'000'000'000), Outcome::Stalls,
     "Cannot read \"./data/item2.dat\" (it is 1000000000 bytes, more than the 16 MiB a text file may have)"},

    // The bundles.
    {"LoadingBundleTruncated", "lib/loading.zip", truncateTo(300), Outcome::Stalls, "loading"},
    {"EndingBundleJunk", "lib/goodend.zip", replaceWith(junk(4000)), Outcome::Stalls, "goodend"},
    {"EndingBundleEmpty", "lib/goodend.zip", replaceWith(""), Outcome::Stalls, "goodend"},
    {"LoadingAnimationNumberTooLarge", "lib/loading.zip", inAnimationData("\"frameRate\":24", "\"frameRate\":1e999"),
     Outcome::Stalls, "\"loading.json\": not valid JSON"},
    // Two million empty frames in a few kilobytes of bundle would take
    // gigabytes once read.
    {"LoadingAnimationOfTooManyValues", "lib/loading.zip",
     inAnimationData("\"frameRate\":24",
                     [] {
                         std::string frames = "\"frameRate\":24,\"padding\":[{}";
                         for (std::size_t i = 0; i < platform::kMaxJsonValues; ++i) frames += ",{}";
                         return frames + "]";
                     }),
     Outcome::Stalls, "\"loading.json\": not valid JSON: holds more than 2097152 values"},
    {"EndingAnimationInvalidJson", "lib/goodend.zip", inAnimationData("\"frameRate\":24", "\"frameRate\":"),
     Outcome::Stalls, "\"goodend.json\": not valid JSON"},
    {"EndingAnimationNumberTooLarge", "lib/goodend.zip", inAnimationData("\"frameRate\":24", "\"frameRate\":-1e999"),
     Outcome::Stalls, "\"goodend.json\": not valid JSON"},
    {"EndingBundleZippedFromItsFolder", "lib/goodend.zip",
     rebundle(zip_test::ToolLayout::Plain, [](std::string& name, std::string&) { name = "goodend/" + name; }),
     Outcome::Plays, "\"goodend\" (./lib/goodend.zip) has no library.json at its top"},
    {"LoadingBundleZip64ToAPipe", "lib/loading.zip", rebundle(zip_test::ToolLayout::Zip64Streamed), Outcome::Plays},
    // Entries are inflated when they are read: two that nobody reads cost
    // nothing, however large; a data file past the limit is refused.
    {"EndingBundleWithHugeUnusedEntries", "lib/goodend.zip",
     rebundleAdding([] {
         return std::vector{zip_test::ZipEntry::zeros("unused1.bin", std::uint64_t(250) << 20),
                            zip_test::ZipEntry::zeros("unused2.bin", std::uint64_t(250) << 20)};
     }),
     Outcome::Plays},
    {"EndingAnimationDataOfSpaces", "lib/goodend.zip",
     rebundleAdding([] { return std::vector{zip_test::ZipEntry::zeros("goodend.json", std::uint64_t(250) << 20, ' ')}; },
                    [](std::string& name, std::string&) {
                        if (name == "goodend.json") name = "old-goodend.json";
                    }),
     Outcome::Stalls, "Zip entry \"goodend.json\" of ./lib/goodend.zip is larger than 64 MiB; it is not read"},
    {"EndingBundleSparseHuge", "lib/goodend.zip", sparseOf(1'000'000'000), Outcome::Stalls,
     "it is 1000000000 bytes, more than the 256 MiB a bundle may have"},
    {"EndingBundleDataFileOutside", "lib/goodend.zip",
     rebundle(zip_test::ToolLayout::Plain,
              [](std::string& name, std::string& bytes) {
                  if (name != "library.json") return;
                  const auto at = bytes.find("\"goodend.json\"");
                  if (at == std::string::npos) throw std::runtime_error("no data file in library.json");
                  bytes.replace(at, 14, "\"../data/all.dat\"");
              }),
     Outcome::Stalls, "Cannot read the animation data \"../data/all.dat\": it lies outside the game folder"},
    {"EndingBundleStoredToAPipe", "lib/goodend.zip", rebundle(zip_test::ToolLayout::StreamedStored), Outcome::Plays},

    // The settings file.
    {"SettingsJunk", "Save/SettingSave.dat", replaceWith(junk(300)), Outcome::Plays, "damaged"},
    {"SettingsArray", "Save/SettingSave.dat", replaceWith("[1, 2, 3]"), Outcome::Plays},
    {"SettingsHugeNumbers", "Save/SettingSave.dat",
     replaceWith("{\"e\":0,\"sound\":1e300,\"textSpeed\":99999999999999999999}"), Outcome::Plays},
    {"SettingsNegativePictureSet", "Save/SettingSave.dat", replaceWith("{\"e\":-1,\"sound\":-7,\"textSpeed\":-3}"),
     Outcome::Plays},
    {"SettingsUnknownPictureSet", "Save/SettingSave.dat", replaceWith("{\"e\":7,\"sound\":2,\"textSpeed\":1}"),
     Outcome::Plays},
    {"SettingsFileIsAFolder", "Save/SettingSave.dat", folderInstead, Outcome::Plays,
     "Save/SettingSave.dat cannot be read (a folder); kept as Save/SettingSave.dat.bad,", true, true},
    {"SettingsUnreadable", "Save/SettingSave.dat", unreadable, Outcome::Plays,
     "Save/SettingSave.dat cannot be read (Permission denied); kept as Save/SettingSave.dat.bad,", true, true, false,
     true,
     [] {
         // The file kept aside keeps its mode 000: any user but root must
         // make it readable to read it back.
         fs::permissions("Save/SettingSave.dat.bad", fs::perms::owner_read, fs::perm_options::add);
         EXPECT_EQ(readFile("Save/SettingSave.dat.bad"), "{\"sound\":1}");
     }},
    {"SettingsDamagedAfterAnother", "Save/SettingSave.dat",
     [](const fs::path& path) {
         writeFile(path.string() + ".bad", "{\"earlier\":");
         writeFile(path, "{\"later\":");
     },
     Outcome::Plays, "kept as Save/SettingSave.dat.bad.1,", true, true, false, false,
     [] {
         EXPECT_EQ(readFile("Save/SettingSave.dat.bad"), "{\"earlier\":");
         EXPECT_EQ(readFile("Save/SettingSave.dat.bad.1"), "{\"later\":");
     }},
    {"SettingsStaleTemporaryFiles", "Save/SettingSave.dat",
     [](const fs::path& path) {
         for (const char* end : {".x7Qm2PzA.tmp", ".Ab3dEf7h.tmp", ".backup01"}) writeFile(path.string() + end, "{");
     },
     Outcome::Plays, "", false, false, false, false,
     [] {
         EXPECT_FALSE(fs::exists("Save/SettingSave.dat.x7Qm2PzA.tmp"));
         EXPECT_FALSE(fs::exists("Save/SettingSave.dat.Ab3dEf7h.tmp"));
         EXPECT_EQ(readFile("Save/SettingSave.dat.backup01"), "{");
     }},
    {"SettingsFolderIsAFile", "Save",
     [](const fs::path& path) {
         fs::remove_all(path);
         writeFile(path, "{}");
     },
     Outcome::Plays, "file Save stood where a folder of that name is made; it is kept as Save_", true, true, false,
     false, [] { EXPECT_EQ(readFile("Save_"), "{}"); }},
    {"SettingsStrings", "Save/SettingSave.dat", replaceWith("{\"e\":\"1\",\"sound\":null,\"textSpeed\":{}}"),
     Outcome::Plays},
};

bool usedBySetSwitch(const std::string& file) {
    return file.rfind("data/img/", 0) == 0 || file.rfind("data/settingBoard", 0) == 0;
}

class DamagedGame : public SampleGame, public testing::WithParamInterface<Damage> {
protected:
    void SetUp() override {}  // the damage comes first

    // Starts the program as SampleGame::boot does, but lets the start fail.
    // Returns the error text of a failed start ("" when it went on).
    std::string start() {
        shutdown();
        harness = std::make_unique<platform::Harness>(ApplicationMain::windowAttributes());
        try {
            game_boot::startProgram(*harness, preloading, game, 100);
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
        return "";
    }

    bool asked = false;       // a question was put
    bool boardShown = false;  // the settings board opened
    int firstLineInk = -1;    // inked pixels of the story's first line (-1: none shown)

    // A short way into the game, leniently: a damaged game may not offer
    // every step, but none of them may crash. The picture-set switch
    // reloads every picture, so it is made only where the damage is in what
    // the switch reads.
    void playAWay(bool switchSets) {
        stageClick();  // opening
        stageClick();  // title
        // Choosing a picture set in the title restarts the opening.
        for (int set : {1, 0}) {
            if (!switchSets || scene() != STAGE_F::TITLE) break;
            const auto& board = *game->mySettingImageBoard;
            click(board.x() + (set == 0 ? 120 : 166) + 15, board.y() + 13 + 15);
            if (scene() == STAGE_F::OPENING) stageClick();
        }
        stageClick();  // the story
        stageClick();  // its first line whole
        harness->renderFrame();
        if (scene() == STAGE_F::EVENT && !shownText().empty()) {
            const platform::BitmapData& line = *story().myTextF->rasterized();
            firstLineInk = 0;
            for (int y = 0; y < line.height(); ++y)
                for (int x = 0; x < line.width(); ++x) firstLineInk += (line.getPixel32(x, y) >> 24) != 0;
        }
        for (int i = 0; i < 100 && scene() == STAGE_F::EVENT && !asking(); ++i) click(kStageX, kStageY, 20);
        asked = scene() == STAGE_F::EVENT && asking();
        if (asked) answer(1);
        stageClick();
        click(kLogButtonX, kLogButtonY, 20);  // the log
        harness->renderFrame();
        click(725, 587, 20);  // its previous page
        click(785, 587, 20);  // closed
        click(kSettingButtonX, kSettingButtonY, 20);
        boardShown = game->mySettingBoard->visible;
        const auto& board = *game->mySettingBoard;
        click(board.x() + 176 + 9, board.y() + 52 + 9, 20);  // the volume box "2"
        click(kSettingButtonX, kSettingButtonY, 20);
        advance(100);
        harness->renderFrame();
    }
};

TEST_P(DamagedGame, GivesAClearErrorOrPlaysOn) {
    const Damage& d = GetParam();
    if (fs::path(d.file).parent_path() == "Save" || std::string(d.file) == "Save") fs::create_directories("Save");
    if (std::string(d.file) == kSettings) writeFile(d.file, "");
    ASSERT_NO_THROW(d.damage(d.file));

    std::optional<AnotherUser> other;
    if (d.anotherUser) {
        other.emplace();
        if (AnotherUser::canRead(d.file)) GTEST_SKIP() << "no way to be another user here";
    }
    testing::internal::CaptureStderr();
    std::string error = start();
    const bool plays = d.outcome == Outcome::Plays || d.outcome == Outcome::Runs;
    if (error.empty() && plays && game && scene() == STAGE_F::LOADING_OK) playAWay(usedBySetSwitch(d.file));
    const std::string err = testing::internal::GetCapturedStderr();
    other.reset();
    if (d.check) d.check();

    switch (d.outcome) {
        case Outcome::Plays:
        case Outcome::Runs:
            ASSERT_EQ(error, "") << err;
            EXPECT_EQ(asked, d.outcome == Outcome::Plays);
            ASSERT_TRUE(game) << err;
            EXPECT_NE(scene(), STAGE_F::LOADING) << err;
            EXPECT_NE(err.find(d.text), std::string::npos) << err;
            if (d.onlyText) {
                std::istringstream lines(err);
                for (std::string line; std::getline(lines, line);)
                    EXPECT_NE(line.find(d.text), std::string::npos) << err;
            }
            if (d.oneLine) {
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            }
            if (d.textShows) {
                EXPECT_GT(firstLineInk, 100) << "the story's first line shows nothing";
            }
            if (boardShown && !fs::is_directory(kSettings)) {
                // The volume box clicked last is saved with the other settings.
                auto saved = nlohmann::json::parse(readFile(kSettings), nullptr, false);
                ASSERT_TRUE(saved.is_object()) << readFile(kSettings);
                EXPECT_EQ(saved.value("sound", -1), 2) << saved.dump();
                EXPECT_TRUE(saved.contains("e") && saved.contains("textSpeed")) << saved.dump();
            }
            break;
        case Outcome::Stalls:
            ASSERT_EQ(error, "") << err;
            EXPECT_TRUE(!game || scene() == STAGE_F::LOADING);
            // One line says what is wrong.
            EXPECT_NE(err.find(d.text), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            break;
        case Outcome::Stops:
            EXPECT_NE(error.find(d.text), std::string::npos) << "error: " << error << "\nstderr: " << err;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedGame, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
