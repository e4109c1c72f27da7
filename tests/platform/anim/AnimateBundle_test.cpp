/*
 * Loads animation bundles from zip archives kept beside the tests and checks what each yields.
 * Every archive gets its own runtime, the animation library type registered again and the bundle
 * name "tiny" pointed at it before loading. Well-formed archives must give a two-frame clip that
 * plays. Archives whose manifest sits in a subfolder must still load, but yield no clip and write
 * exactly one line naming the bundle and the path that was found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/anim/AnimateLibrary.h"
#include "platform/assets/AssetTestSupport.h"
#include "platform/assets/Assets.h"
#include "platform/display/MovieClip.h"
#include "support/RuntimeInPlace.h"

using assets_test::Outcome;
using platform::Assets;

namespace {

class AssetsTest : public assets_test::AssetsFixture {};

// Fixture archives are read from the source tree through NINE_SOURCE_DIR rather than from the
// build folder.
std::string fixture(const std::string& name) { return std::string(NINE_SOURCE_DIR) + "/tests/platform/anim/fixtures/" + name; }

// Archives made by the tools themselves (see fixtures/make_fixtures.sh),
// each holding one two-frame animation whose second frame moves its square.
TEST_F(AssetsTest, BundlesMadeByOrdinaryToolsLoadAndPlay) {
    for (const char* file : {"infozip-zip64.zip", "infozip-zip64-pipe.zip", "infozip-stdin.zip", "bsdtar-zip64.zip",
                             "python-pipe-stored.zip", "python-pipe-stored-zip64.zip"}) {
        // Each archive starts from a fresh runtime, which is why the type registration is repeated
        // inside the loop.
        testsupport::RuntimeInPlace fresh;
        platform::AnimateLibrary::registerType(platform::Assets::current());
        Assets::current().setBundlePath("tiny", fixture(file));
        Outcome o;
        o.listen(Assets::current().loadLibrary("tiny"));
        pump();
        ASSERT_NE(o.library, nullptr) << file << ": " << o.error;
        auto clip = Assets::current().getMovieClip("tiny:");
        ASSERT_TRUE(clip) << file;
        EXPECT_EQ(clip->totalFrames(), 2) << file;
        EXPECT_TRUE(clip->isPlaying()) << file;
        ASSERT_EQ(clip->numChildren(), 1) << file;
        EXPECT_EQ(clip->getChildAt(0)->x(), 0) << file;
        // 100 ms is enough to reach the second frame, where the child has moved from x 0 to x 5.
        clip->advanceTime(100);
        EXPECT_EQ(clip->currentFrame(), 2) << file;
        EXPECT_EQ(clip->getChildAt(0)->x(), 5) << file;
    }
}

// Zipped from the folder rather than its contents, a bundle's manifest is
// not at the top: it loads, without animation, and one line says why.
TEST_F(AssetsTest, BundleZippedFromItsFolderSaysSo) {
    for (auto [file, inside] : {std::pair{"folder-zipped.zip", "\"tiny/library.json\""},
                                std::pair{"dot-names.zip", "\"./library.json\""}}) {
        testsupport::RuntimeInPlace fresh;
        platform::AnimateLibrary::registerType(platform::Assets::current());
        Assets::current().setBundlePath("tiny", fixture(file));
        Outcome o;
        ::testing::internal::CaptureStderr();
        o.listen(Assets::current().loadLibrary("tiny"));
        pump();
        std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(o.library, nullptr) << file;
        EXPECT_FALSE(Assets::current().getMovieClip("tiny:")) << file;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("\"tiny\""), std::string::npos) << log;
        EXPECT_NE(log.find("has no library.json at its top"), std::string::npos) << log;
        EXPECT_NE(log.find(inside), std::string::npos) << log;
    }
}

}  // namespace
