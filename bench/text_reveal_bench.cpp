// Revealing a line of the story: the text field takes one more character per
// tick, as the story's reveal timer gives it, and is drawn. The line is the
// play benchmark's long line (99 characters of Japanese in three rows, in the
// stage font at the sample game's size and box), revealed from nothing to
// whole on each iteration.
//   field: setting the text and getting the field's picture
//   frame: the same, then the damage-driven update of a story frame at
//          800 by 600 holding the field over a back picture and a text box
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/core/Utf8.h"
#include "platform/display/Bitmap.h"
#include "platform/display/FrameCompositor.h"
#include "platform/display/Stage.h"
#include "platform/text/Font.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextField.h"

using namespace platform;

namespace {

constexpr const char* kStageFont = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
constexpr const char* kLine =
    "窓のむこうに、季節がひとつずつ眠っている。春の花びら、夏の海、秋の落ち葉、冬の雪。\n"
    "マドはそのすべてを覚えていて、訪れる人にそっと問いかける。この窓の季節は、なに、と。\n"
    "答えを待つ広間には、光が満ちた。";

// Every prefix of the line, one character longer each time, from "".
std::vector<std::string> prefixes(const std::string& line) {
    std::vector<std::string> out{""};
    for (std::size_t pos = 0; pos < line.size();) {
        utf8::next(line, pos, utf8::BadBytes::Skip);
        out.push_back(line.substr(0, pos));
    }
    return out;
}

// The story's text field: 680 by 130 at size 20, black, in the stage font.
std::shared_ptr<TextField> storyField() {
    FontRegistry::current().registerFont(Font::fromFile(kStageFont, "InkLineFont"));
    auto f = TextField::create();
    f->setWidth(680);
    f->setHeight(130);
    f->setDefaultTextFormat(TextFormat("InkLineFont", 20, 0x000000));
    f->setX(60);
    f->setY(455);
    return f;
}

std::shared_ptr<BitmapData> opaquePicture(int w, int h) {
    auto bmp = std::make_shared<BitmapData>(w, h, true, 0);
    std::uint32_t* p = bmp->pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[y * w + x] = 0xFF000000u | ((x & 0xFF) << 16) | ((y & 0xFF) << 8) | ((x ^ y) & 0xFF);
    return bmp;
}

void BM_RevealLine(benchmark::State& state) {
    const bool frame = state.range(0) != 0;
    Runtime runtime;
    Runtime::Scope scope(runtime);
    if (!Font::fromFile(kStageFont, "probe")->hasData()) {
        state.SkipWithError("the stage font (fonts-vlgothic) is not installed");
        return;
    }
    auto field = storyField();
    auto stage = Stage::create(800, 600, 0xFFFFFF);
    stage->addChild(Bitmap::create(opaquePicture(800, 600)));
    auto box = Bitmap::create(std::make_shared<BitmapData>(720, 150, true, 0xCCFFFFFF));
    box->setX(40);
    box->setY(440);
    stage->addChild(box);
    stage->addChild(field);
    FrameCompositor compositor;
    compositor.update(*stage);
    const std::vector<std::string> steps = prefixes(kLine);
    for (auto _ : state) {
        for (const std::string& text : steps) {
            field->setText(text);
            if (frame) benchmark::DoNotOptimize(compositor.update(*stage).size());
            else benchmark::DoNotOptimize(field->rasterized()->version());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(steps.size()));
}
BENCHMARK(BM_RevealLine)->ArgName("frame")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
