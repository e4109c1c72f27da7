/*
 * Checks AssetManifest parsing and path handling, and the tables AssetLibrary builds from a parsed
 * manifest. resolvePath and staysInside are run over tables of paths. parse is checked for its
 * fields, the two forms of the asset list, its error messages and its speed on many entries. The
 * library's tables show ids, default sizes, merging of duplicate ids, preload totals, and which
 * request types each stored type answers.
 */
#include "platform/assets/AssetManifest.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/assets/AssetLibrary.h"
#include "platform/assets/Assets.h"
#include "support/RuntimeInPlace.h"

using platform::AssetLibrary;
using platform::AssetManifest;

namespace {

// AssetManifest::parse gives no value for empty text; the helper throws then, so a test fails
// instead of reading an empty manifest.
AssetManifest parse(const std::string& text, const std::string& root = "") {
    auto m = AssetManifest::parse(text, root);
    if (!m) throw std::runtime_error("no manifest");
    return *m;
}

// A library of the manifest's entries; with `assets`, its entries may name
// the classes registered there.
AssetLibrary libraryOf(const std::string& text, const std::string& root = "",
                       const platform::Assets* assets = nullptr) {
    AssetLibrary library;
    // Classes must be known before entries are added, because a className not registered with the
    // given assets is not kept.
    if (assets) library.useClassesOf(*assets);
    library.addManifestEntries(parse(text, root));
    return library;
}

struct ResolveCase {
    const char* path;
    const char* resolved;
};

class ResolvePath : public ::testing::TestWithParam<ResolveCase> {};

// Trace of the first case: "manifest" and the ".." after it cancel and the doubled slash becomes
// one, leaving "./data/all.dat"; in "a///b" one pass leaves "a//b".
TEST_P(ResolvePath, Normalizes) { EXPECT_EQ(AssetManifest::resolvePath(GetParam().path), GetParam().resolved); }

// A URL keeps the "//" after its scheme, while a name that merely starts with "http", as in the
// last case, does not.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResolvePath,
    ::testing::Values(ResolveCase{"./manifest/..//data/all.dat", "./data/all.dat"},
                      ResolveCase{"./manifest/data/all.dat", "./manifest/data/all.dat"},
                      ResolveCase{"data/all.dat", "data/all.dat"},  // no "./": left alone
                      ResolveCase{"a/b/../c", "a/c"},  // "../" holds "./"
                      ResolveCase{"../data/x.dat", "../data/x.dat"},
                      ResolveCase{"../../data/./x.dat", "../../data/x.dat"},
                      ResolveCase{"a/../../b/./c", "b/c"},  // ".." past the start is dropped
                      ResolveCase{"data\\img\\0\\title.dat", "data/img/0/title.dat"},
                      ResolveCase{".\\manifest\\..\\data\\a.dat", "./data/a.dat"},
                      ResolveCase{"a///b", "a//b"},  // one pass over "//"
                      ResolveCase{"http://host//a//b", "http://host/a/b"},
                      ResolveCase{"https://host/a/./b/../c", "https://host/a/c"},
                      ResolveCase{"httpdocs//a", "httpdocs/a"}));

struct InsideCase {
    const char* path;
    bool inside;
};

class StaysInside : public ::testing::TestWithParam<InsideCase> {};

// Depth is counted per segment: "data/img/0/../../../../etc/passwd" goes down three and up four,
// ending one above its start, so it is refused. Absolute paths, drive letters and shares are
// refused whatever their depth, while "..x" is an ordinary name.
TEST_P(StaysInside, OnlyRelativePathsThatNeverClimbAboveTheirStart) {
    EXPECT_EQ(AssetManifest::staysInside(GetParam().path), GetParam().inside) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StaysInside,
    ::testing::Values(InsideCase{"data/img/0/mado.pdat", true}, InsideCase{"./data/all.dat", true},
                      InsideCase{"data/img/0/../1/kazari.png", true}, InsideCase{"data/../data/x", true},
                      InsideCase{"", true}, InsideCase{"a/..", true}, InsideCase{"..x/y", true},
                      InsideCase{"../x.png", false}, InsideCase{"..", false}, InsideCase{"./../x", false},
                      InsideCase{"data/img/0/../../../../etc/passwd", false}, InsideCase{"a/../../b", false},
                      InsideCase{"a//../../b", false},  // "a//.." is "a/.."
                      InsideCase{"..\\x.png", false}, InsideCase{"/etc/passwd", false},
                      InsideCase{"\\\\host\\share\\x", false}, InsideCase{"C:/x.png", false},
                      InsideCase{"c:x.png", false}));

TEST(AssetManifest, WorkedExampleThroughTheManifestRoot) {
    const char* text = R"({"rootPath":"../","assets":[{"path":"data/all.dat","type":"TEXT"},
                         {"path":"data/img/0/title.dat","type":"TEXT"}]})";
    // The manifest's folder is joined to rootPath with a slash, giving "./manifest/../"; an
    // entry's path is added to that and resolved, so "./manifest/../data/all.dat" becomes
    // "./data/all.dat".
    AssetManifest m = parse(text, "./manifest");
    EXPECT_EQ(m.rootPath, "./manifest/../");
    AssetLibrary lib = libraryOf(text, "./manifest");
    EXPECT_EQ(lib.paths.at("data/all.dat"), "./data/all.dat");
    EXPECT_EQ(lib.paths.at("data/img/0/title.dat"), "./data/img/0/title.dat");

    // Without rootPath the entries sit under the manifest's folder itself; with no folder either,
    // the path stays as written.
    AssetLibrary withoutRoot = libraryOf(R"({"assets":[{"path":"data/all.dat"}]})", "./manifest");
    EXPECT_EQ(withoutRoot.paths.at("data/all.dat"), "./manifest/data/all.dat");
    AssetLibrary noFolder = libraryOf(R"({"assets":[{"path":"data/all.dat"}]})");
    EXPECT_EQ(noFolder.paths.at("data/all.dat"), "data/all.dat");
}

TEST(AssetManifest, Fields) {
    AssetManifest m = parse(R"({"name":7,"libraryType":"Some.Type","libraryArgs":["a.json","b"],"version":3,
                               "assets":[{"id":"x"}]})");
    // A number given as the name is turned into text.
    EXPECT_EQ(m.name, "7");
    EXPECT_EQ(m.libraryType, "Some.Type");
    EXPECT_EQ(m.libraryArgs, (std::vector<std::string>{"a.json", "b"}));
    EXPECT_EQ(m.version, 2);  // the file's version is not kept
    EXPECT_EQ(m.assets.size(), 1u);
    EXPECT_FALSE(m.rootPath.has_value());

    AssetManifest empty = parse("{}");
    EXPECT_FALSE(empty.name || empty.libraryType);
    EXPECT_TRUE(empty.libraryArgs.empty());
    EXPECT_TRUE(empty.assets.empty());
}

TEST(AssetManifest, AssetListForms) {
    // Version 2 or less: the list is serialized text.
    EXPECT_EQ(parse(R"({"version":2,"assets":"aoy4:pathy1:agh"})").assets[0]["path"], "a");
    // 1.5 counts as version 2 or less, and the list this text holds has no entries.
    EXPECT_EQ(parse(R"({"version":1.5,"assets":"ah"})").assets.size(), 0u);
    // Version 3, null or absent: a plain array, used unchanged.
    for (const char* text : {R"({"version":3,"assets":[{"path":"a"}]})", R"({"version":null,"assets":[{"path":"a"}]})",
                             R"({"assets":[{"path":"a"}]})"})
        EXPECT_EQ(parse(text).assets[0]["path"], "a") << text;
}

TEST(AssetManifest, RejectsWhatIsNoManifest) {
    EXPECT_FALSE(AssetManifest::parse("").has_value());
    struct Case {
        const char* text;
        const char* error;  // "" when only a failure matters
    } cases[] = {
        {R"({"version":2,"assets":[{"path":"a"}]})", "Invalid char [ at position 0"},
        {R"({"version":2,"assets":"y3:abc"})", "Manifest assets are not a list"},
        {R"({"version":2,"assets":"ay1:aR3h"})", "Invalid string reference"},
        {R"({"assets":{"path":"a"}})", "Manifest assets are not a list"},
        {R"({"assets":"aoy4:pathy1:agh"})", "Manifest assets are not a list"},  // a string needs version 2
        {R"({"assets":null})", "Manifest assets are not a list"},
        {"[1,2]", "Manifest is not a JSON object"},
        {"{\"assets\":[", ""},
        {"not json", ""},
    };
    // Each case must throw runtime_error; where a reason is given, the message must match it
    // exactly, as when an array is read as serialized text under version 2.
    for (const auto& c : cases) {
        try {
            AssetManifest::parse(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const std::runtime_error& e) {
            if (*c.error) {
                EXPECT_EQ(std::string(e.what()), c.error) << c.text;
            }
        }
    }
    // 100000 nested brackets must be refused with a runtime_error, like any other bad manifest.
    std::string deep = "{\"assets\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_THROW(AssetManifest::parse(deep), std::runtime_error);
}

// Many entries read in time proportional to their number: a check of the
// nesting that looked at each value again would take minutes here.
TEST(AssetManifest, ManyEntriesParse) {
    std::string text = "{\"rootPath\":\"../\",\"assets\":[";
    for (int i = 0; i < 200'000; ++i) {
        if (i) text += ',';
        text += "{\"id\":\"data/" + std::to_string(i) + ".dat\",\"path\":\"data/" + std::to_string(i) +
                ".dat\",\"type\":\"TEXT\",\"preload\":false}";
    }
    text += "]}";
    auto manifest = AssetManifest::parse(text);
    ASSERT_TRUE(manifest);
    ASSERT_EQ(manifest->assets.size(), 200'000u);
    EXPECT_EQ(manifest->assets.back()["id"], "data/199999.dat");
}

TEST(AssetManifest, EntryTables) {
    // Trace of the sizes: an entry without a size counts 100, 1234.9 becomes 1234 and -3.7 becomes
    // -3, cut toward zero. Only snd is preloaded, so bytesTotal is its 1234. Four entries reach
    // the type table: notype lacks a type, and the last entry lacks both id and path.
    AssetLibrary lib = libraryOf(R"({"assets":[
        {"path":"data/all.dat","type":"TEXT"},
        {"id":"snd","path":"a.ogg","type":"SOUND","size":1234.9,"preload":true},
        {"id":"grp","pathGroup":["x.ogg","y.mp3"],"type":"MUSIC","size":-3.7},
        {"id":"notype","path":"n.bin"},
        {"id":42,"path":"num.bin","type":"BINARY"},
        {"type":"TEXT"}
    ]})");
    EXPECT_EQ(lib.paths.at("data/all.dat"), "data/all.dat");  // id from the path
    EXPECT_EQ(lib.types.at("data/all.dat"), "TEXT");
    EXPECT_EQ(lib.sizes.at("data/all.dat"), 100);
    EXPECT_EQ(lib.sizes.at("snd"), 1234);  // fractions cut
    EXPECT_EQ(lib.sizes.at("grp"), -3);
    // A pathGroup is kept apart from paths, so grp has no single path.
    EXPECT_EQ(lib.pathGroups.at("grp"), (std::vector<std::string>{"x.ogg", "y.mp3"}));
    EXPECT_FALSE(lib.paths.count("grp"));
    EXPECT_FALSE(lib.types.count("notype"));
    EXPECT_FALSE(lib.exists("notype"));  // no type: answers no request
    // A numeric id is kept as its text.
    EXPECT_EQ(lib.paths.at("42"), "num.bin");
    EXPECT_EQ(lib.bytesTotal, 1234);
    EXPECT_EQ(lib.types.size(), 4u);  // the entry with neither id nor path is skipped
}

TEST(AssetManifest, DuplicateIdsMergeEntryByEntry) {
    // Assets::current() needs the runtime in place, which lives until the test ends.
    testsupport::RuntimeInPlace rt;
    platform::Assets& assets = platform::Assets::current();
    assets.registerClass("Known", {});
    AssetLibrary lib = libraryOf(R"({"assets":[
        {"id":"a","path":"first.txt","type":"TEXT","size":10,"preload":true,"className":"Known"},
        {"id":"a","type":"BINARY"},
        {"id":"b","path":"b.txt","type":"TEXT","size":5,"preload":true},
        {"id":"b","size":7,"className":"Unknown"}
    ]})", "", &assets);
    // The later entry's type and size always replace (100 when it gives
    // none); path, preload and class only where it gives them.
    EXPECT_EQ(lib.types.at("a"), "BINARY");
    EXPECT_EQ(lib.sizes.at("a"), 100);
    EXPECT_EQ(lib.paths.at("a"), "first.txt");
    EXPECT_TRUE(lib.preload.at("a"));
    EXPECT_EQ(lib.classTypes.at("a"), "Known");
    // The later b entry gives no type, so b ends with none; its class Unknown is not registered,
    // so no class is kept.
    EXPECT_FALSE(lib.types.count("b"));
    EXPECT_FALSE(lib.classTypes.count("b"));
    // Each preloaded entry counts, with its id's final size.
    EXPECT_EQ(lib.bytesTotal, 100 + 100 + 7 + 7);
}

TEST(AssetManifest, AnswerRule) {
    AssetLibrary lib = libraryOf(R"({"assets":[
        {"id":"t","type":"TEXT"},{"id":"b","type":"BINARY"},{"id":"m","type":"MUSIC"},
        {"id":"s","type":"SOUND"},{"id":"f","type":"FONT"},{"id":"tpl","type":"TEMPLATE"}]})");
    struct Case {
        const char* id;
        const char* type;
        bool found;
    } cases[] = {
        {"t", "TEXT", true},   {"t", "BINARY", true}, {"t", "", true},       {"t", "FONT", false},
        {"b", "TEXT", true},   {"b", "SOUND", false}, {"m", "SOUND", true},  {"s", "MUSIC", true},
        {"m", "TEXT", false},  {"f", "FONT", true},   {"f", "TEXT", false},  {"tpl", "TEMPLATE", true},
        {"tpl", "BINARY", true}, {"missing", "", false},
    };
    // TEXT and BINARY answer each other, TEMPLATE answers itself and BINARY, MUSIC and SOUND
    // answer each other, FONT answers only FONT, and an empty type is answered by TEXT.
    for (const auto& c : cases) EXPECT_EQ(lib.exists(c.id, c.type), c.found) << c.id << " as " << c.type;
}

}  // namespace
