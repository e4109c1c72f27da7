/*
 * Checks F_ETC's display builders (createTextField, getStageFont, createSimpleButton and
 * createSimpleButton4Label) by reading the pixels of the Bitmap each button state holds. pictureOf
 * reaches those pixels, inkOf bounds the visible ones, inkIs checks the colour of well-covered
 * pixels, and samePixels compares two pictures exactly. Fixtures holding a RuntimeInPlace give
 * text a current runtime for assets and glyphs. Tests that draw text skip when no system font
 * exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/SimpleButton.h"
#include "platform/text/Font.h"
#include "platform/text/TextField.h"
#include "shell/F_ETC.h"
#include "support/RuntimeInPlace.h"
#include "support/TempWorkDir.h"

using platform::Bitmap;
using platform::BitmapData;
using platform::SimpleButton;
using platform::TextField;

namespace {

// The do-while makes the macro a single statement. Because GTEST_SKIP returns from the enclosing
// function, the macro belongs at the top of a test body.
#define REQUIRE_SYSTEM_FONT()                                                    \
    do {                                                                         \
        if (!platform::Font::systemFallback()) GTEST_SKIP() << "no system font"; \
    } while (0)

const BitmapData& pictureOf(const platform::DisplayObjectPtr& state) {
    // Every button state in these tests is expected to be a Bitmap; the helper returns that
    // Bitmap's pixel data.
    auto* bitmap = dynamic_cast<Bitmap*>(state.get());
    EXPECT_NE(bitmap, nullptr);
    return *bitmap->bitmapData;
}

// Bounds of the pixels that show (alpha above 0); empty when none show.
struct Ink {
    // Minimums start far above any pixel index and maximums below zero, so the first visible pixel
    // sets all four. When count is 0, the bounds carry no meaning.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
    bool any() const { return count > 0; }
};

Ink inkOf(const BitmapData& b) {
    Ink ink;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.getPixel32(x, y) >> 24) {
                ink.minX = std::min(ink.minX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxX = std::max(ink.maxX, x);
                ink.maxY = std::max(ink.maxY, y);
                ++ink.count;
            }
    return ink;
}

// Whether the well-covered pixels show the colour `rgb` (drawing through a
// premultiplied compositor may move a channel by a step or two).
bool inkIs(const BitmapData& b, std::uint32_t rgb) {
    int solid = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            std::uint32_t p = b.getPixel32(x, y);
            // Pixels below alpha 0xC0 are glyph edges, where blending shifts the colour, so they
            // are skipped. Shifts 0, 8 and 16 compare blue, green and red within 2 steps.
            if ((p >> 24) < 0xC0) continue;
            ++solid;
            for (int shift : {0, 8, 16}) {
                int got = (p >> shift) & 0xFF, want = (rgb >> shift) & 0xFF;
                if (std::abs(got - want) > 2) return false;
            }
        }
    // A picture with no solid pixel fails, so an empty drawing cannot pass as the right colour.
    return solid > 0;
}

bool samePixels(const BitmapData& a, const BitmapData& b) {
    // Exact ARGB equality at every pixel, after the sizes match.
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.getPixel32(x, y) != b.getPixel32(x, y)) return false;
    return true;
}

// ---- text fields ----

// Text fields reach the stage font through the asset system and their
// glyphs through the glyph cache, both of the current runtime.
class F_ETC_createTextField : public ::testing::Test {
protected:
    // Lives for the whole test, so the runtime stays current while fields are built and
    // rasterized.
    testsupport::RuntimeInPlace rt_;
};

TEST_F(F_ETC_createTextField, GivesAReadOnlyUnwrappedFieldInTheStageFont) {
    // Defaults: a 100×100 field, size 24, opaque black, and the stage font, or "_sans" when the
    // stage font names none.
    auto f = F_ETC::createTextField("label");
    EXPECT_EQ(f->text(), "label");
    EXPECT_EQ(f->type, platform::TextFieldType::DYNAMIC);
    EXPECT_FALSE(f->selectable);
    EXPECT_EQ(f->width(), 100);
    EXPECT_EQ(f->height(), 100);
    EXPECT_EQ(f->getTextFormat().size, 24);
    EXPECT_EQ(f->getTextFormat().color, 0xFF000000u);
    EXPECT_EQ(f->getTextFormat().font, F_ETC::getStageFont().font.value_or("_sans"));

    auto longer = F_ETC::createTextField("a label far wider than the hundred pixels of its field");
    // The text is far wider than 100 pixels yet stays on one line, because the field does not
    // wrap.
    EXPECT_EQ(longer->numLines(), 1);
}

TEST_F(F_ETC_createTextField, AnEmptyFieldStillFormatsTextSetLater) {
    // Arguments are text, size, colour, width and height. The format must also apply to text set
    // after creation, not only to the initial text.
    auto f = F_ETC::createTextField("", 30, 0xFF0C0C0C, 800, 110);
    EXPECT_EQ(f->text(), "");
    f->setText("later");
    EXPECT_EQ(f->getTextFormat().size, 30);
    EXPECT_EQ(f->getTextFormat().color, 0xFF0C0C0Cu);
    EXPECT_EQ(f->width(), 800);
    EXPECT_EQ(f->height(), 110);
}

TEST_F(F_ETC_createTextField, SetsOnlyTheSidesItIsGiven) {
    struct Case {
        std::optional<double> width, height;
        double expectWidth, expectHeight;
    };
    // A side that is not given keeps the 100-pixel default, while a given side is applied on its
    // own.
    for (const Case& c : {Case{20, std::nullopt, 20, 100}, Case{std::nullopt, 20, 100, 20}, Case{20, 20, 20, 20}}) {
        auto f = F_ETC::createTextField("", 18, 0xFF000000, c.width, c.height);
        EXPECT_EQ(f->width(), c.expectWidth);
        EXPECT_EQ(f->height(), c.expectHeight);
    }
}

// ---- stage font ----

class StageFontTest : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;

    // Loads a "default" library from a manifest in `dir` listing the stage font.
    void loadDefaultLibrary(const std::string& dir, const std::string& className) {
        // A manifest entry for the font. When a class name is given, the asset is built through
        // the class registered under that name.
        std::string entry = R"({"id":"data/inkLine.ttf","path":"data/inkLine.ttf","type":"FONT")";
        if (!className.empty()) entry += R"(,"className":")" + className + "\"";
        entry += "}";
        TempWorkDir::write(dir + "/manifest/default.json", R"({"rootPath":"../","assets":[)" + entry + "]}");
        platform::Assets::current().setLibraryPath("default", dir + "/manifest/default.json");
        auto future = platform::Assets::current().loadLibrary("default");
        // The library loads over runtime updates, so up to five 33 ms frames are pumped. A failing
        // ASSERT here returns only from this helper.
        for (int i = 0; i < 5 && !future.isComplete() && !future.isError(); ++i)
            rt_.runtime.update(rt_.runtime.now() + 33);
        ASSERT_TRUE(future.isComplete()) << "load error: " << future.error();
    }
};

TEST_F(StageFontTest, CarriesTheFontAssetsName) {
    REQUIRE_SYSTEM_FONT();
    TempWorkDir work;
    const std::string dir = work.path().string();
    std::filesystem::create_directories(dir + "/data");
    // A real font file must exist at the path the manifest lists.
    std::filesystem::copy_file(platform::Font::systemFallback()->path, dir + "/data/inkLine.ttf");
    const std::string fontPath = dir + "/data/inkLine.ttf";
    platform::Assets::current().registerClass(
        "StageFontTestClass", {[fontPath] { return platform::Font::fromFile(fontPath, "InkLineFont"); }, {}});
    loadDefaultLibrary(dir, "StageFontTestClass");

    platform::TextFormat format = F_ETC::getStageFont();
    EXPECT_EQ(format.font, "InkLineFont");
    EXPECT_EQ(format.size, std::nullopt);  // the font is the only field set
    EXPECT_EQ(format.color, std::nullopt);
}

TEST_F(StageFontTest, MissingFontLeavesTheFormatToTheSystemFont) {
    REQUIRE_SYSTEM_FONT();
    // With no library loaded, the text field falls back to the system font and still draws
    // non-ASCII glyphs.
    EXPECT_EQ(F_ETC::getStageFont().font, std::nullopt);  // no library, no font asset

    auto f = F_ETC::createTextField("へろー");
    EXPECT_GT(f->textWidth(), 0);
    EXPECT_TRUE(inkOf(*f->rasterized()).any());
}

// ---- plain buttons ----

struct PlainButtonCase {
    const char* name;
    double x;
    int hitWidth, hitHeight;
    int expectHitWidth, expectHitHeight;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const PlainButtonCase& c, std::ostream* os) { *os << c.name; }

class F_ETC_createSimpleButton : public ::testing::TestWithParam<PlainButtonCase> {};

TEST_P(F_ETC_createSimpleButton, FillsItsStatesAndSizesItsHitArea) {
    const PlainButtonCase& c = GetParam();
    // Arguments are width 100, height 40, the up, over and down colours, the states' x and y, then
    // the hit area's width and height.
    auto b = F_ETC::createSimpleButton(100, 40, 0xFFFFCCFF, 0xFFFFFFCC, 0xFFCCFFFF, c.x, 0, c.hitWidth, c.hitHeight);
    struct {
        platform::DisplayObjectPtr state;
        std::uint32_t colour;
    } states[] = {{b->upState, 0xFFFFCCFF}, {b->overState, 0xFFFFFFCC}, {b->downState, 0xFFCCFFFF}};
    for (auto& s : states) {
        const BitmapData& pic = pictureOf(s.state);
        EXPECT_EQ(pic.width(), 100);
        EXPECT_EQ(pic.height(), 40);
        EXPECT_EQ(pic.getPixel32(0, 0), s.colour);
        EXPECT_EQ(pic.getPixel32(99, 39), s.colour);
        EXPECT_EQ(s.state->x(), c.x);
        EXPECT_EQ(s.state->y(), 0);
    }
    const BitmapData& hit = pictureOf(b->hitTestState);
    EXPECT_EQ(hit.width(), c.expectHitWidth);
    EXPECT_EQ(hit.height(), c.expectHitHeight);
    EXPECT_EQ(hit.getPixel32(0, 0), 0xFF000000u);
    EXPECT_EQ(b->hitTestState->x(), 0);  // the hit area never moves with the states
    EXPECT_EQ(b->hitTestState->y(), 0);
}

// A hit width or height of zero or below falls back to the button's side: 0 or -5 give width 100,
// and 0 or -1 give height 40. Positive values are used as given. The hit picture is opaque black
// and stays at (0, 0) even when the states move.
INSTANTIATE_TEST_SUITE_P(Cases, F_ETC_createSimpleButton,
                         ::testing::Values(PlainButtonCase{"defaults", 0, -1, -1, 100, 40},
                                           PlainButtonCase{"moved_states", 10, -1, -1, 100, 40},
                                           PlainButtonCase{"zero_hit_width", 0, 0, -1, 100, 40},
                                           PlainButtonCase{"negative_hit_width", 0, -5, 0, 100, 40},
                                           PlainButtonCase{"narrow_hit_area", 0, 50, -1, 50, 40},
                                           PlainButtonCase{"own_hit_area", 10, 50, 10, 50, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(F_ETC_createSimpleButtonDefaults, UsesTheDefaultColours) {
    // The colours the parameterised cases pass explicitly are also the defaults when only the size
    // is given.
    auto b = F_ETC::createSimpleButton(10, 10);
    EXPECT_EQ(pictureOf(b->upState).getPixel32(5, 5), 0xFFFFCCFFu);
    EXPECT_EQ(pictureOf(b->overState).getPixel32(5, 5), 0xFFFFFFCCu);
    EXPECT_EQ(pictureOf(b->downState).getPixel32(5, 5), 0xFFCCFFFFu);
}

// ---- label buttons ----

struct LabelStates {
    const BitmapData& up;
    const BitmapData& over;
    const BitmapData& down;
    const BitmapData& hit;
};

LabelStates statesOf(const std::shared_ptr<SimpleButton>& b) {
    // Holds references into bitmaps the button owns, so the button must outlive the returned
    // LabelStates.
    return {pictureOf(b->upState), pictureOf(b->overState), pictureOf(b->downState), pictureOf(b->hitTestState)};
}

class F_ETC_createSimpleButton4Label : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;
};

TEST_F(F_ETC_createSimpleButton4Label, FitsALargeLabelIntoTheButtonAndOffsetsOverAndDown) {
    REQUIRE_SYSTEM_FONT();
    // The log's page buttons: size 12 is ignored, the label is laid out at 24.
    auto b = F_ETC::createSimpleButton4Label(30, 20, "close", 12, std::nullopt, std::nullopt, std::nullopt, true);
    LabelStates s = statesOf(b);
    for (const BitmapData* pic : {&s.up, &s.over, &s.down, &s.hit}) {
        EXPECT_EQ(pic->width(), 30);
        EXPECT_EQ(pic->height(), 20);
    }
    // The hit area is solid black across the whole button.
    EXPECT_EQ(s.hit.getPixel32(15, 10), 0xFF000000u);

    Ink up = inkOf(s.up), over = inkOf(s.over), down = inkOf(s.down);
    ASSERT_TRUE(up.any());
    // Scaled down to fill the button: the label's far edge reaches its right side.
    EXPECT_GE(up.maxX, 24);
    EXPECT_GE(up.maxY, 12);
    // Label colours per state: black for up, 0xCC5555 for over and 0xCC55CC for down.
    EXPECT_TRUE(inkIs(s.up, 0x000000));
    EXPECT_TRUE(inkIs(s.over, 0xCC5555));
    EXPECT_TRUE(inkIs(s.down, 0xCC55CC));
    // Over sits at (1, -4) from up, down at (1, -1).
    EXPECT_EQ(over.minX, up.minX + 1);
    EXPECT_EQ(over.maxY, up.maxY - 4);
    EXPECT_EQ(down.minX, up.minX + 1);
    EXPECT_EQ(down.maxY, up.maxY - 1);
}

TEST_F(F_ETC_createSimpleButton4Label, WithoutFitDrawsTheLabelUnscaledAndClipped) {
    REQUIRE_SYSTEM_FONT();
    auto b = F_ETC::createSimpleButton4Label(30, 20, "close");
    // Without fit, the label is drawn at scale 1 from the button's origin. So inside 30×20, its
    // alpha must match the plain field's raster pixel for pixel.
    auto label = F_ETC::createTextField("close");
    auto raster = label->rasterized();
    const BitmapData& up = statesOf(b).up;
    for (int y = 0; y < up.height(); ++y)
        for (int x = 0; x < up.width(); ++x)
            ASSERT_EQ(up.getPixel32(x, y) >> 24, raster->getPixel32(x, y) >> 24) << x << "," << y;
    // Ink in column 28 or beyond means the label was cut at the button's edge, not shrunk.
    EXPECT_GE(inkOf(up).maxX, 28);  // the label runs on past the button's edge
}

TEST_F(F_ETC_createSimpleButton4Label, ALabelSmallerThanTheButtonIsDrawnSmallerStill) {
    REQUIRE_SYSTEM_FONT();
    auto label = F_ETC::createTextField("close");
    // LEFT autosize shrinks the field to its text, so lw and lh are the label's measured size.
    label->setAutoSize(platform::TextFieldAutoSize::LEFT);
    const int lw = static_cast<int>(label->width()), lh = static_cast<int>(label->height());
    // A button twice the label's size draws it at half size, not at full size.
    auto b = F_ETC::createSimpleButton4Label(2 * lw, 2 * lh, "close", 24, std::nullopt, std::nullopt, std::nullopt,
                                             true);
    Ink up = inkOf(statesOf(b).up);
    ASSERT_TRUE(up.any());
    EXPECT_LE(up.maxX, lw / 2 + 2);
    EXPECT_LE(up.maxY, lh / 2 + 2);
}

// A given label width or height stands in for the measured one; when the
// stand-ins equal the button's size the label is drawn at scale 1, exactly
// as without fit.
struct StandInCase {
    const char* name;
    const char* label;
    int width, height;
    std::optional<int> labelWidth, labelHeight;
};

void PrintTo(const StandInCase& c, std::ostream* os) { *os << c.name; }

class LabelStandIns : public ::testing::TestWithParam<StandInCase> {
protected:
    testsupport::RuntimeInPlace rt_;
};

TEST_P(LabelStandIns, GiveTheScaleOfOne) {
    REQUIRE_SYSTEM_FONT();
    const StandInCase& c = GetParam();
    auto fitted =
        F_ETC::createSimpleButton4Label(c.width, c.height, c.label, 24, c.labelWidth, c.labelHeight, 0xFF000000, true);
    auto plain = F_ETC::createSimpleButton4Label(c.width, c.height, c.label, 24, c.labelWidth, c.labelHeight,
                                                 0xFF000000, false);
    // Fitted and unfitted pictures must match exactly in both the up and over states, which shows
    // that the fit changed nothing.
    EXPECT_TRUE(samePixels(statesOf(fitted).up, statesOf(plain).up));
    EXPECT_TRUE(samePixels(statesOf(fitted).over, statesOf(plain).over));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelStandIns,
    ::testing::Values(
        // Only a height: 24 pixels per character (4 characters give 96).
        StandInCase{"height_given_4_letters", "back", 96, 40, std::nullopt, 40},
        // Characters count in UTF-16 units, not bytes.
        StandInCase{"height_given_japanese", "へろーX", 96, 40, std::nullopt, 40},
        // Only a width: the height is 29.
        StandInCase{"width_given", "back", 70, 29, 70, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(F_ETC_createSimpleButton4Label, StandInsThatDifferFromTheButtonScaleTheLabel) {
    REQUIRE_SYSTEM_FONT();
    // Height 29 against a 58-pixel button: the inverse ratio halves the label.
    auto half = F_ETC::createSimpleButton4Label(70, 58, "back", 24, 70, std::nullopt, std::nullopt, true);
    auto full = F_ETC::createSimpleButton4Label(70, 58, "back", 24, 70, std::nullopt, std::nullopt, false);
    Ink h = inkOf(statesOf(half).up), f = inkOf(statesOf(full).up);
    ASSERT_TRUE(h.any() && f.any());
    EXPECT_EQ(h.maxX, f.maxX);  // width unscaled
    // Under two thirds of the unscaled height leaves room for glyph rounding while still ruling
    // out scale 1.
    EXPECT_LT(h.maxY, f.maxY * 2 / 3);
}

TEST_F(F_ETC_createSimpleButton4Label, AnEmptyLabelGivesAWorkingButtonWithNothingDrawn) {
    // No font check is needed, because nothing is drawn.
    auto b = F_ETC::createSimpleButton4Label(30, 20, "", 12, std::nullopt, std::nullopt, std::nullopt, true);
    LabelStates s = statesOf(b);
    // The state pictures have alpha 0; their colour bits still differ per state, as pinned here.
    EXPECT_EQ(s.up.getPixel32(3, 3), 0x00FFFF00u);
    EXPECT_EQ(s.over.getPixel32(3, 3), 0x00FF00EEu);
    EXPECT_EQ(s.down.getPixel32(3, 3), 0x00FFEE00u);
    EXPECT_FALSE(inkOf(s.up).any() || inkOf(s.over).any() || inkOf(s.down).any());
    // The hit area stays solid black to the far corner, so the button can still be clicked.
    EXPECT_EQ(s.hit.getPixel32(29, 19), 0xFF000000u);
}

}  // namespace
