/*
 * Tests drive the asset system through its public calls: a name is mapped to a manifest or a
 * bundle, loadLibrary returns a future, and its listeners fire only when the runtime's loop is
 * updated. The loaded library is then queried by bare id, by "library:id" or by path. Each test
 * writes its files into the fixture's temporary working directory, loads, pumps once and checks
 * the recorded events, cached data, stderr lines and error text. ProbeLibrary and Throwing stand
 * in for library types named by a manifest's libraryType, reporting what the loader does around a
 * custom library.
 */
#include "platform/assets/Assets.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "AssetTestSupport.h"
#include "platform/assets/AssetBundle.h"
#include "platform/core/FileBytes.h"
#include "platform/audio/AudioBuffer.h"
#include "platform/display/MovieClip.h"
#include "platform/text/Font.h"

using assets_test::AssetsFixture;
using assets_test::Bytes;
using assets_test::bytesOf;
using assets_test::Outcome;
using assets_test::ZipEntry;
using assets_test::ZipWriter;
using platform::AssetLibrary;
using platform::AssetLibraryPtr;
using platform::Assets;
using platform::LibraryFuture;

namespace {

// A library class that shows what the loader does around it.
class ProbeLibrary : public AssetLibrary {
public:
    // Keeps the libraryArgs the factory received, in order, so a test can compare them with the
    // manifest's list.
    explicit ProbeLibrary(std::vector<std::string> args) : args(std::move(args)) {}
    std::vector<std::string> args;
    // Set inside load: whether the asset table already answered with this very object when load
    // ran.
    bool inTableWhenLoading = false;
    // When true, load keeps the callback in pending instead of finishing, so a test decides when
    // the library completes.
    bool finishLater = false;
    std::function<void(const std::optional<std::string>&)> pending;
    // Every symbol string getMovieClip received, showing how the asset system split the requested
    // id.
    std::vector<std::string> symbols;

    void load(std::function<void(const std::optional<std::string>& error)> done) override {
        // The first argument is used as the library's name in the table, and the empty name when
        // there are none; comparing raw pointers shows whether the loader entered the library
        // before calling load.
        inTableWhenLoading = Assets::current().getLibrary(args.empty() ? "" : args[0]).get() == this;
        if (finishLater)
            pending = std::move(done);
        else
            AssetLibrary::load(std::move(done));
    }
    // Always answers null, so its only effect is the record in symbols.
    std::shared_ptr<platform::MovieClip> getMovieClip(const std::string& symbol) override {
        symbols.push_back(symbol);
        return nullptr;
    }
};

// Globals because the factory lambda captures nothing: lastProbe is the most recent instance built
// and probesFinishLater is copied into each new one; tests that change them reset them afterwards.
std::shared_ptr<ProbeLibrary> lastProbe;
bool probesFinishLater = false;

void registerProbe() {
    // A manifest whose libraryType is this name gets a ProbeLibrary built from its libraryArgs.
    Assets::current().registerLibraryType("test.ProbeLibrary", [](const std::vector<std::string>& args) {
        lastProbe = std::make_shared<ProbeLibrary>(args);
        lastProbe->finishLater = probesFinishLater;
        return lastProbe;
    });
}

// Only the two preloaded entries carry sizes, 10 and 30, which gives the bytesTotal of 40 and the
// progress steps 10/40 and 40/40 checked below. Entries without an id are found by their path;
// "missing" names a file never written, and "tpl" reuses the path of all.dat under another type.
const char* kManifest = R"({"name":"default","rootPath":"../","assets":[
    {"path":"data/all.dat","type":"TEXT"},
    {"path":"data/9mado.dat","type":"BINARY"},
    {"id":"pre","path":"data/pre.txt","type":"TEXT","size":10,"preload":true},
    {"id":"pre2","path":"data/pre2.bin","type":"BINARY","size":30,"preload":true},
    {"path":"data/audio/bgm.ogg","type":"MUSIC"},
    {"id":"tpl","path":"data/all.dat","type":"TEMPLATE"},
    {"id":"missing","path":"data/none.txt","type":"TEXT"}
]})";

class AssetsTest : public AssetsFixture {
protected:
    // Writes the manifest and every file it lists except the music and the missing one, then maps
    // the name "default" to the manifest.
    void writeGame() {
        TempWorkDir::write("manifest/default.json", kManifest);
        TempWorkDir::write("data/all.dat", "script v1");
        TempWorkDir::write("data/9mado.dat", "{\"width\":800}");
        TempWorkDir::write("data/pre.txt", "preloaded");
        TempWorkDir::write("data/pre2.bin", Bytes{0, 1, 2});
        Assets::current().setLibraryPath("default", "./manifest/default.json");
    }
    // Expects one pump to finish the load; otherwise throws with the reported error so the test
    // stops with a reason.
    AssetLibraryPtr loadDefault() {
        Outcome o;
        o.listen(Assets::current().loadLibrary("default"));
        pump();
        if (!o.library) throw std::runtime_error("default did not load: " + o.error);
        return o.library;
    }
};

// One progress event per preloaded asset in manifest order, each giving bytes so far over the
// total, then completion.
TEST_F(AssetsTest, ManifestLibraryCompletesFromTheLoopWithProgress) {
    writeGame();
    Outcome o;
    LibraryFuture future = Assets::current().loadLibrary("default");
    o.listen(future);
    // A listener attached after loadLibrary returns still sees every event, because delivery waits
    // for the loop.
    EXPECT_TRUE(o.events.empty());  // never inside the call
    EXPECT_NE(Assets::current().getLibrary("default"), nullptr);  // entered at once
    pump();
    EXPECT_EQ(o.events, (std::vector<std::string>{"progress 10/40", "progress 40/40", "complete"}));
    EXPECT_EQ(o.library, Assets::current().getLibrary("default"));
    EXPECT_EQ(o.library->bytesTotal, 40);
    EXPECT_EQ(o.library->cachedText.at("pre"), "preloaded");
    EXPECT_EQ(o.library->cachedBytes.at("pre2"), (Bytes{0, 1, 2}));
}

// A library already in the table and done loading completes during listen, with no pump.
TEST_F(AssetsTest, AlreadyLoadedLibraryCompletesAtOnce) {
    writeGame();
    AssetLibraryPtr first = loadDefault();
    Outcome again;
    again.listen(Assets::current().loadLibrary("default"));
    EXPECT_EQ(again.events, std::vector<std::string>{"complete"});
    EXPECT_EQ(again.library, first);
}

// A second request while the first is pending gets the same future, so both listeners receive the
// one library.
TEST_F(AssetsTest, LoadStillRunningSharesItsFuture) {
    writeGame();
    Outcome a, b;
    a.listen(Assets::current().loadLibrary("default"));
    b.listen(Assets::current().loadLibrary("default"));
    EXPECT_TRUE(b.events.empty());
    pump();
    EXPECT_EQ(a.library, b.library);
    ASSERT_NE(a.library, nullptr);
}

// An id without a colon is looked up in the library named default; "name:" in front picks the
// library. A lookup that cannot be answered gives an empty result rather than throwing, except the
// TEMPLATE request below.
TEST_F(AssetsTest, RequestsByIdAndType) {
    writeGame();
    loadDefault();
    EXPECT_EQ(Assets::current().getText("data/all.dat"), "script v1");
    EXPECT_EQ(Assets::current().getText("default:data/all.dat"), "script v1");
    EXPECT_EQ(Assets::current().getText("data/9mado.dat"), "{\"width\":800}");  // BINARY served as text
    EXPECT_EQ(Assets::current().getBytes("data/all.dat"), bytesOf("script v1"));  // bytes requests take any type
    EXPECT_FALSE(Assets::current().getText("data/audio/bgm.ogg"));
    EXPECT_TRUE(Assets::current().exists("data/audio/bgm.ogg", "SOUND"));  // MUSIC answers sound requests
    EXPECT_FALSE(Assets::current().getText("missing"));  // listed, file absent
    EXPECT_FALSE(Assets::current().getText("unlisted.dat"));
    EXPECT_FALSE(Assets::current().getText("other:data/all.dat"));  // library not loaded
    EXPECT_FALSE(Assets::current().getFont("data/all.dat"));

    // A TEMPLATE request is the one case here that throws, with the id in the message.
    try {
        Assets::current().getAsset("tpl", "TEMPLATE");
        ADD_FAILURE() << "template request answered";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Not sure how to get template: tpl");
    }
    // getAsset returns a variant: the string alternative for text, monostate when the asset cannot
    // be given as the asked type.
    EXPECT_EQ(std::get<std::string>(Assets::current().getAsset("data/9mado.dat", "TEXT")), "{\"width\":800}");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(Assets::current().getAsset("data/all.dat", "FONT")));
}

// Windows editors start a text with a byte-order mark; it is no part of the
// text (it would cling to the first key of the script). One is dropped, from
// files and bundle entries alike; bytes stay as they are.
TEST_F(AssetsTest, ALeadingByteOrderMarkIsNoPartOfTheText) {
    // The UTF-8 encoding of the byte-order mark, three bytes.
    const std::string bom = "\xEF\xBB\xBF";
    writeGame();
    TempWorkDir::write("data/pre.txt", bom + "preloaded");
    TempWorkDir::write("data/all.dat", bom + "intro=x");
    // Two marks in a row: only the first is dropped, as checked below.
    TempWorkDir::write("data/9mado.dat", bom + bom + "{}");
    loadDefault();
    EXPECT_EQ(Assets::current().getText("pre"), "preloaded");
    EXPECT_EQ(Assets::current().getText("data/all.dat"), "intro=x");
    // Bytes requests keep the mark, so the text and byte views of one file differ by those three
    // bytes.
    EXPECT_EQ(Assets::current().getBytes("data/all.dat"), bytesOf(bom + "intro=x"));
    EXPECT_EQ(Assets::current().getText("data/9mado.dat"), bom + "{}") << "only one mark is dropped";

    // The bundle's own library.json also starts with a mark, so the manifest reader must drop it
    // as well or the load would fail.
    const std::string description = R"({"assets":[{"id":"t","path":"t.txt","type":"TEXT"}]})";
    TempWorkDir::write("lib/b.zip", ZipWriter()
                                    .add(ZipEntry("library.json", bytesOf(bom + description), 8))
                                    .add(ZipEntry("t.txt", bytesOf(bom + "inside"), 8))
                                    .finish());
    Assets::current().setBundlePath("b", "lib/b.zip");
    Outcome o;
    o.listen(Assets::current().loadLibrary("b"));
    pump();
    ASSERT_TRUE(o.library) << o.error;
    EXPECT_EQ(Assets::current().getText("b:t"), "inside");
}

// Files are read only up to the limit of their kind: a text file larger
// than that fails the preloading that needs it, and one asked for later
// gives nothing; each is named, with the reason, in one line.
TEST_F(AssetsTest, ATextFilePastItsLimitIsNotReadAndIsNamed) {
    writeGame();
    // One byte past the text limit; the expected message puts the file at 16777217 bytes, which is
    // 16 MiB (16777216) plus one.
    std::filesystem::resize_file("data/pre.txt", platform::FileBytes::kTextBytes + 1);
    testing::internal::CaptureStderr();
    Outcome o;
    o.listen(Assets::current().loadLibrary("default"));
    pump();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.error, "Error loading asset \"pre\": Cannot read \"./data/pre.txt\" (it is 16777217 bytes, more than "
                       "the 16 MiB a text file may have)");
    // The failure is logged once, in one line, as well as reported through the future.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // Unloading lets the next load reread the manifest; pre.txt is restored first so preloading
    // succeeds again.
    Assets::current().unloadLibrary("default");
    TempWorkDir::write("data/pre.txt", "preloaded");
    loadDefault();
    std::filesystem::resize_file("data/all.dat", platform::FileBytes::kTextBytes + 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Assets::current().getText("data/all.dat"));
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "./data/all.dat is not read: it is 16777217 bytes, more than the 16 MiB a text file may have\n");

    // A binary asset is read as text under the limit of text, and as bytes
    // under its own.
    std::filesystem::resize_file("data/9mado.dat", platform::FileBytes::kTextBytes + 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Assets::current().getText("data/9mado.dat"));
    // The same file read as bytes is still under the binary limit, so all 16777217 bytes come
    // back.
    EXPECT_EQ(Assets::current().getBytes("data/9mado.dat").value_or(Bytes{}).size(), platform::FileBytes::kTextBytes + 1);
    // Now 67108865 bytes, 64 MiB plus one, past the binary limit as well.
    std::filesystem::resize_file("data/9mado.dat", platform::FileBytes::kBinaryBytes + 1);
    EXPECT_FALSE(Assets::current().getBytes("data/9mado.dat"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "./data/9mado.dat is not read: it is 16777217 bytes, more than the 16 MiB a text file may have\n"
              "./data/9mado.dat is not read: it is 67108865 bytes, more than the 64 MiB a binary file may have\n");
}

// A bundle's entries are inflated when they are asked for: entries nobody
// asks for cost nothing however large, and one past the limit is not read,
// named with its bundle in one line, once; a request that takes the reason
// itself gets it instead of that line.
TEST_F(AssetsTest, BundleEntriesAreInflatedOnlyWhenAskedForAndNotPastTheLimit) {
    // big and story each exceed the entry limit by one byte; unused and the unlisted entry are
    // twice the limit but never requested, so the load succeeding shows nothing is inflated at
    // load time.
    const std::string description = R"({"assets":[{"id":"big","path":"big.txt","type":"TEXT"},
        {"id":"story","path":"story.txt","type":"TEXT"},
        {"id":"small","path":"small.txt","type":"TEXT"},{"id":"unused","path":"unused.bin"}]})";
    TempWorkDir::write("lib/goodend.zip",
                   ZipWriter()
                       .add(ZipEntry("library.json", bytesOf(description), 8))
                       .add(ZipEntry::zeros("big.txt", platform::AssetBundle::kEntryBytes + 1))
                       .add(ZipEntry::zeros("story.txt", platform::AssetBundle::kEntryBytes + 1))
                       .add(ZipEntry("small.txt", bytesOf("small"), 8))
                       .add(ZipEntry::zeros("unused.bin", platform::AssetBundle::kEntryBytes * 2))
                       .add(ZipEntry::zeros("unlisted.bin", platform::AssetBundle::kEntryBytes * 2))
                       .finish());
    Assets::current().setBundlePath("goodend", "lib/goodend.zip");
    testing::internal::CaptureStderr();
    Outcome o;
    o.listen(Assets::current().loadLibrary("goodend"));
    pump();
    ASSERT_TRUE(o.library) << o.error;
    EXPECT_EQ(Assets::current().getText("goodend:small"), "small");
    // Asked twice on purpose: the captured log must still hold one line for big.
    EXPECT_FALSE(Assets::current().getText("goodend:big"));
    EXPECT_FALSE(Assets::current().getText("goodend:big"));
    // With OnRefusal::Give the refusal comes back in the result's error instead of on stderr, so
    // the log holds no line for story.
    auto story = Assets::current().getText("goodend:story", platform::OnRefusal::Give);
    EXPECT_FALSE(story);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Zip entry \"big.txt\" of lib/goodend.zip is larger than 64 MiB; it is not read\n");
    EXPECT_EQ(story.error(), "Zip entry \"story.txt\" of lib/goodend.zip is larger than 64 MiB; it is not read");
}

// Only preloaded assets are cached: the others are read from disk again at every request.
TEST_F(AssetsTest, FilesThatAreNotPreloadedAreReadAtEachRequest) {
    writeGame();
    loadDefault();
    EXPECT_EQ(Assets::current().getText("data/all.dat"), "script v1");
    TempWorkDir::write("data/all.dat", "script v2");
    EXPECT_EQ(Assets::current().getText("data/all.dat"), "script v2");
    TempWorkDir::write("data/pre.txt", "changed");
    EXPECT_EQ(Assets::current().getText("pre"), "preloaded");  // preloaded: cached
}

TEST_F(AssetsTest, SoundsDecodeFromFileAndAreKept) {
    // NINE_SOURCE_DIR locates the sample in the source tree; without the file the test is skipped
    // rather than failed.
    std::filesystem::path ogg = std::filesystem::path(NINE_SOURCE_DIR) / "tests/platform/audio/data/mono_22050_440hz.ogg";
    if (!std::filesystem::exists(ogg)) GTEST_SKIP() << "no sample sound";
    writeGame();
    std::filesystem::create_directories("data/audio");
    std::filesystem::copy_file(ogg, "data/audio/bgm.ogg");
    loadDefault();
    auto sound = Assets::current().getAudioBuffer("data/audio/bgm.ogg");
    ASSERT_NE(sound, nullptr);
    EXPECT_GT(sound->frames(), 0u);
    EXPECT_EQ(Assets::current().getAudioBuffer("data/audio/bgm.ogg"), sound);  // cached
    // Passing false yields a buffer other than the cached one.
    EXPECT_NE(Assets::current().getAudioBuffer("data/audio/bgm.ogg", false), sound);
    EXPECT_EQ(std::get<std::shared_ptr<platform::AudioBuffer>>(Assets::current().getAsset("data/audio/bgm.ogg", "SOUND")),
              sound);
}

// An asset with a className and no path is answered by the factory registered under that class
// name, not read from disk.
TEST_F(AssetsTest, FontClassNamedInTheManifest) {
    auto font = std::make_shared<platform::Font>();
    font->fontName = "InkLineFont";
    platform::AssetClass fontClass;
    fontClass.font = [font] { return font; };
    Assets::current().registerClass("__ASSET__data_inkline_ttf", fontClass);
    TempWorkDir::write("manifest/default.json",
                   R"({"assets":[{"id":"data/inkLine.ttf","type":"FONT","className":"__ASSET__data_inkline_ttf"}]})");
    Assets::current().setLibraryPath("default", "manifest/default.json");
    loadDefault();
    EXPECT_EQ(Assets::current().getFont("data/inkLine.ttf"), font);
}

// One load that must fail: how to set it up, which name to load and what error the future must
// give.
struct FailureCase {
    const char* label;
    std::function<void()> setup;
    const char* library;
    const char* error;  // the whole error, or its start when it ends in "*"
};

// The manifest and bundle helpers return closures, so the files are written and the name mapped
// only when the case runs, inside its own fresh runtime.
std::vector<FailureCase> failureCases() {
    auto manifest = [](const char* text) {
        return [text] {
            TempWorkDir::write("manifest/default.json", text);
            Assets::current().setLibraryPath("default", "./manifest/default.json");
        };
    };
    auto bundle = [](Bytes archive) {
        return [archive] {
            TempWorkDir::write("lib/goodend.zip", archive);
            Assets::current().setBundlePath("goodend", "./lib/goodend.zip");
        };
    };
    // A manifest or bundle that is absent or not a file reports that no library has the ID;
    // unparsable manifests, unreadable zips and unknown library types each have their own message.
    return {
        {"missing manifest", [] { Assets::current().setLibraryPath("default", "./manifest/default.json"); }, "default",
         "There is no asset library with an ID of \"default\""},
        {"unregistered name, no such file", [] {}, "nowhere", "There is no asset library with an ID of \"nowhere\""},
        {"manifest is a folder",
         [] {
             // A folder with a manifest's name counts as missing, not as unparsable.
             std::filesystem::create_directories("m.json");
             Assets::current().setLibraryPath("default", "m.json");
         },
         "default", "There is no asset library with an ID of \"default\""},
        {"empty manifest", manifest(""), "default", "Cannot parse asset manifest for library \"default\""},
        {"manifest not JSON", manifest("{oops"), "default", "Cannot parse asset manifest for library \"default\""},
        {"version 2 with an array", manifest(R"({"version":2,"assets":[]})"), "default",
         "Cannot parse asset manifest for library \"default\""},
        {"assets not a list", manifest(R"({"assets":7})"), "default", "Cannot parse asset manifest for library \"default\""},
        {"unknown library type", manifest(R"({"libraryType":"no.Such"})"), "default", "Cannot open library \"default\""},
        {"preloaded file missing", manifest(R"({"assets":[{"id":"x","path":"gone.txt","type":"TEXT","preload":true}]})"),
         "default", "Error loading asset \"x\": *"},
        {"missing bundle", [] { Assets::current().setBundlePath("goodend", "./lib/goodend.zip"); }, "goodend",
         "There is no asset library with an ID of \"goodend\""},
        {"bundle with junk", bundle(bytesOf("PK but not really")), "goodend", "Cannot load bundle for library \"goodend\""},
        {"truncated bundle", bundle(Bytes{0x50, 0x4B, 0x03, 0x04, 0x14}), "goodend", "Cannot load bundle for library \"goodend\""},
        {"encrypted bundle", bundle(ZipWriter().add(ZipEntry("a", bytesOf("x"), 0, 1)).finish()), "goodend",
         "Cannot load bundle for library \"goodend\""},
        {"bundle naming an unknown type",
         bundle(ZipWriter().add(ZipEntry("library.json", bytesOf(R"({"libraryType":"no.Such"})"))).finish()),
         "goodend", "Cannot open library \"goodend\""},
        {"bundle manifest not JSON", bundle(ZipWriter().add(ZipEntry("library.json", bytesOf("{"))).finish()),
         "goodend", "Cannot open library \"goodend\""},
    };
}

// Each case gets a fresh runtime, so the asset system starts empty and pump updates that runtime's
// loop.
TEST_F(AssetsTest, FailuresArriveFromTheLoopWithTheirTextAndOneLogLine) {
    for (const FailureCase& c : failureCases()) {
        testsupport::RuntimeInPlace fresh;
        c.setup();
        Outcome o;
        ::testing::internal::CaptureStderr();
        o.listen(Assets::current().loadLibrary(c.library));
        EXPECT_TRUE(o.events.empty()) << c.label;
        pump();
        std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(o.events, std::vector<std::string>{"error"}) << c.label;
        std::string expected = c.error;
        // A trailing "*" marks a prefix: only that many characters of the error are compared,
        // since the rest comes from the file reader.
        if (!expected.empty() && expected.back() == '*')
            EXPECT_EQ(o.error.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << c.label;
        else
            EXPECT_EQ(o.error, expected) << c.label;
        // Exactly one log line per failure, naming the library in quotes and holding the whole
        // error text.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.label << ": " << log;
        EXPECT_NE(log.find(std::string("\"") + c.library + "\""), std::string::npos) << log;
        EXPECT_NE(log.find(o.error), std::string::npos) << log;
    }
}

// The first load fails because no manifest exists yet, so the name never entered the table and the
// next request reads the file anew.
TEST_F(AssetsTest, FailedLibraryIsRetriedOnlyWhenItNeverEnteredTheTable) {
    Assets::current().setLibraryPath("default", "./manifest/default.json");
    ::testing::internal::CaptureStderr();
    Outcome first;
    first.listen(Assets::current().loadLibrary("default"));
    pump();
    EXPECT_EQ(first.events, std::vector<std::string>{"error"});
    writeGame();  // the file appears: the next load reads it
    Outcome second;
    second.listen(Assets::current().loadLibrary("default"));
    pump();
    EXPECT_EQ(second.events.back(), "complete");

    // A preload failure happens after the library entered the table: asking
    // again reports the same failure at once.
    TempWorkDir::write("manifest/broken.json", R"({"assets":[{"id":"x","path":"gone","type":"TEXT","preload":true}]})");
    Outcome broken;
    // A manifest path can be loaded directly as the library's name, without a prior
    // setLibraryPath.
    broken.listen(Assets::current().loadLibrary("manifest/broken.json"));
    pump();
    Outcome brokenAgain;
    brokenAgain.listen(Assets::current().loadLibrary("manifest/broken.json"));
    // No pump: a library that entered the table and then failed reports its stored error during
    // listen.
    EXPECT_EQ(brokenAgain.events, std::vector<std::string>{"error"});
    EXPECT_EQ(brokenAgain.error, broken.error);
    ::testing::internal::GetCapturedStderr();
}

// The factory runs inside loadLibrary, before any pump, so lastProbe is already set when checked.
TEST_F(AssetsTest, LibraryTypeGetsItsArgumentsAndIsInTheTableBeforeLoading) {
    registerProbe();
    probesFinishLater = false;
    TempWorkDir::write("probe.json", R"({"libraryType":"test.ProbeLibrary","libraryArgs":["probe.json","x"]})");
    Outcome o;
    o.listen(Assets::current().loadLibrary("probe.json"));
    ASSERT_NE(lastProbe, nullptr);
    EXPECT_EQ(lastProbe->args, (std::vector<std::string>{"probe.json", "x"}));
    EXPECT_TRUE(lastProbe->inTableWhenLoading);
    pump();
    EXPECT_EQ(o.library, lastProbe);
    lastProbe.reset();
}

// The probe keeps its callback, so one pump leaves the future pending until the test finishes it.
TEST_F(AssetsTest, LibraryThatFinishesLaterCompletesOnTheFollowingUpdate) {
    registerProbe();
    probesFinishLater = true;
    TempWorkDir::write("slow.json", R"({"libraryType":"test.ProbeLibrary","libraryArgs":["slow.json"]})");
    Outcome o;
    o.listen(Assets::current().loadLibrary("slow.json"));
    pump();
    EXPECT_TRUE(o.events.empty());
    // Reports success with no error; even so, the future waits for the next update.
    lastProbe->pending(std::nullopt);
    EXPECT_TRUE(o.events.empty());  // still from the loop
    pump();
    EXPECT_EQ(o.events, std::vector<std::string>{"complete"});
    probesFinishLater = false;
    lastProbe.reset();
}

// Ids split at the first colon only: "default:a:b" asks default for "a:b", "default:" asks for the
// empty symbol, and an id with no colon goes to default.
TEST_F(AssetsTest, MovieClipIdsSplitAtTheFirstColon) {
    registerProbe();
    TempWorkDir::write("lib/loading.bundle/library.json", R"({"libraryType":"test.ProbeLibrary"})");
    TempWorkDir::write("manifest/default.json", R"({"libraryType":"test.ProbeLibrary"})");
    Assets::current().setLibraryPath("default", "manifest/default.json");
    loadDefault();
    auto defaultProbe = lastProbe;
    Outcome o;
    o.listen(Assets::current().loadLibrary("lib/loading.bundle"));  // a folder holding library.json
    // Names a library that is not loaded, so no probe is asked.
    Assets::current().getMovieClip("nothing:");  // not loaded: asks no library
    pump();
    ASSERT_NE(o.library, nullptr);
    Assets::current().getMovieClip("Symbol");
    Assets::current().getMovieClip("default:");
    Assets::current().getMovieClip("default:a:b");
    // lastProbe is now the bundle folder's probe; its empty list shows no request reached it.
    EXPECT_EQ(defaultProbe->symbols, (std::vector<std::string>{"Symbol", "", "a:b"}));
    EXPECT_TRUE(lastProbe->symbols.empty());
    lastProbe.reset();
}

// The bundle's manifest decides the library: rootPath is ignored, an entry without id is keyed by
// its path and typed BINARY, an unknown type is kept yet still served as bytes, and the paths and
// sizes tables stay empty.
TEST_F(AssetsTest, BundleBecomesALibraryFromItsOwnManifest) {
    std::string description = R"({"rootPath":"ignored","assets":[
        {"id":"t","path":"data/t.txt","type":"TEXT","preload":false,"size":5},
        {"path":"raw.bin"},
        {"id":"other","path":"data/o.dat","type":"SOMETHING"},
        {"id":"absent","path":"not/in/bundle.txt","type":"TEXT"}
    ]})";
    TempWorkDir::write("lib/goodend.zip", ZipWriter()
                                          .add(ZipEntry("library.json", bytesOf(description), 8))
                                          .add(ZipEntry("data/t.txt", bytesOf("inside"), 8))
                                          .add(ZipEntry("raw.bin", Bytes{7, 8}))
                                          .add(ZipEntry("data/o.dat", bytesOf("other")))
                                          .finish());
    TempWorkDir::write("not/in/bundle.txt", "on disk");  // never read: bundles do not reach the disk
    Assets::current().setBundlePath("goodend", "lib/goodend.zip");
    Outcome o;
    o.listen(Assets::current().loadLibrary("goodend"));
    pump();
    ASSERT_NE(o.library, nullptr);
    EXPECT_EQ(Assets::current().getText("goodend:t"), "inside");
    // No type was given for raw.bin, so BINARY is filled in.
    EXPECT_EQ(o.library->types.at("raw.bin"), "BINARY");
    EXPECT_EQ(Assets::current().getBytes("goodend:raw.bin"), (Bytes{7, 8}));
    EXPECT_EQ(o.library->types.at("other"), "SOMETHING");
    EXPECT_EQ(Assets::current().getBytes("goodend:other"), bytesOf("other"));
    EXPECT_FALSE(Assets::current().getText("goodend:absent"));
    EXPECT_TRUE(o.library->paths.empty());
    EXPECT_TRUE(o.library->sizes.empty());
}

// A zip without library.json still loads: each entry is served under its name, and a zip with no
// entries gives a library with no types.
TEST_F(AssetsTest, BundleWithoutManifestIsAPlainByteLibrary) {
    TempWorkDir::write("lib/loading.zip", ZipWriter().add(ZipEntry("a/b.txt", bytesOf("ab"), 8)).finish());
    TempWorkDir::write("lib/empty.zip", ZipWriter().finish(false));
    Assets::current().setBundlePath("loading", "lib/loading.zip");
    Assets::current().setBundlePath("empty", "lib/empty.zip");
    Outcome loading, empty;
    loading.listen(Assets::current().loadLibrary("loading"));
    empty.listen(Assets::current().loadLibrary("empty"));
    pump();
    ASSERT_NE(loading.library, nullptr);
    EXPECT_EQ(Assets::current().getText("loading:a/b.txt"), "ab");
    // No library type is involved, so a movie clip request gives nothing.
    EXPECT_FALSE(Assets::current().getMovieClip("loading:"));
    ASSERT_NE(empty.library, nullptr);
    EXPECT_TRUE(empty.library->types.empty());
}

// An exception thrown by load is caught and becomes the future's error, with its message as the
// text and one log line.
TEST_F(AssetsTest, LibraryWhoseLoadingThrowsFailsAlone) {
    struct Throwing : AssetLibrary {
        void load(std::function<void(const std::optional<std::string>&)>) override {
            throw std::runtime_error("number overflow");
        }
    };
    Assets::current().registerLibraryType("test.Throwing",
                                          [](const std::vector<std::string>&) { return std::make_shared<Throwing>(); });
    TempWorkDir::write("manifest/throwing.json", R"({"libraryType":"test.Throwing"})");
    Outcome o;
    ::testing::internal::CaptureStderr();
    // loadLibrary must not let the exception escape to the caller.
    EXPECT_NO_THROW(o.listen(Assets::current().loadLibrary("manifest/throwing.json")));
    pump();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.events, std::vector<std::string>{"error"});
    EXPECT_EQ(o.error, "number overflow");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// An asset system delivers on the loop of its own runtime, whichever is
// current when the load is asked for.
TEST_F(AssetsTest, OutcomesArriveFromTheLoopOfTheAssetSystemsRuntime) {
    // A second runtime with its own Assets; the fixture's runtime stays current.
    writeGame();
    platform::Runtime other;
    Assets& assets = other.service<Assets>();
    ASSERT_NE(&assets, &Assets::current());
    assets.setLibraryPath("default", "./manifest/default.json");
    Outcome o;
    o.listen(assets.loadLibrary("default"));
    pump();
    EXPECT_TRUE(o.events.empty()) << "the current loop is not the asset system's";
    // Only updating the asset system's own runtime delivers, and its library is not visible to the
    // current one.
    other.update(33);
    ASSERT_NE(o.library, nullptr) << o.error;
    EXPECT_EQ(assets.getText("data/all.dat"), "script v1");
    EXPECT_FALSE(Assets::current().getText("data/all.dat"));
}

// A fresh runtime in scope becomes current with an empty asset system; leaving the block brings
// back the previous one and its loaded library.
TEST_F(AssetsTest, EachRuntimeHasAnAssetSystemOfItsOwn) {
    writeGame();
    loadDefault();
    {
        testsupport::RuntimeInPlace fresh;
        EXPECT_EQ(Assets::current().getLibrary("default"), nullptr);
        EXPECT_TRUE(Assets::current().libraryPaths().empty());
        EXPECT_FALSE(Assets::current().getText("data/all.dat"));
    }
    EXPECT_EQ(Assets::current().getText("data/all.dat"), "script v1");
}

}  // namespace
