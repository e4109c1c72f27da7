// Compositor speed: whole frames at the design size of 800 by 600, on one
// core, for each level of the blend loops (0 scalar, 1 SSE2, 2 AVX2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/FrameCompositor.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/BlendKernels.h"
#include "platform/render/Filters.h"
#include "platform/render/RenderTarget.h"

using namespace platform;

namespace {

constexpr int W = 800, H = 600;

bool selectLevel(benchmark::State& state) {
    auto level = static_cast<BlendKernels::Level>(state.range(0));
    if (level > BlendKernels::best()) {
        state.SkipWithError("level not supported by this processor");
        return false;
    }
    BlendKernels::setLevel(level);
    return true;
}

// An opaque picture with some variety, like a photograph.
std::shared_ptr<BitmapData> opaquePicture(int w, int h, std::uint32_t seed) {
    auto bmp = std::make_shared<BitmapData>(w, h, true, 0);
    std::uint32_t* p = bmp->pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = 0xFF000000u | (((x + seed) & 0xFF) << 16) | (((y * 3 + seed) & 0xFF) << 8) | ((x ^ y) & 0xFF);
    return bmp;
}

// A figure: opaque in an ellipse, a soft edge around it, transparent outside.
std::shared_ptr<BitmapData> figure(int w, int h) {
    auto bmp = std::make_shared<BitmapData>(w, h, true, 0);
    std::uint32_t* p = bmp->pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            double r = std::sqrt(dx * dx + dy * dy);
            std::uint32_t a = r < 0.9 ? 255 : (r < 1.0 ? static_cast<std::uint32_t>((1.0 - r) * 2550) : 0);
            p[y * w + x] = (a << 24) | 0x00C08060u | ((x & 0x1F) << 3);
        }
    return bmp;
}

// A decoration canvas: mostly transparent with small soft petals scattered.
std::shared_ptr<BitmapData> decorationCanvas(std::uint32_t seed) {
    auto canvas = std::make_shared<BitmapData>(W, H, true, 0);
    auto petal = figure(32, 32);
    std::mt19937 rng(seed);
    for (int i = 0; i < 20; ++i) {
        Matrix m;
        m.translate(rng() % (W - 32), rng() % (H - 32));
        ColorTransform ct;
        ct.alphaMultiplier = 0.3 + (rng() % 70) / 100.0;
        canvas->draw(*petal, &m, &ct, BlendMode::LAYER);
    }
    return canvas;
}

std::shared_ptr<Bitmap> bitmapAt(std::shared_ptr<BitmapData> data, double x, double y) {
    auto b = Bitmap::create(std::move(data));
    b->setX(x);
    b->setY(y);
    return b;
}

// Ten full-size translucent layers, each through a colour transform.
void BM_TenLayersWithColourTransforms(benchmark::State& state) {
    if (!selectLevel(state)) return;
    const bool alphaOnly = state.range(1) != 0;
    std::vector<std::shared_ptr<BitmapData>> layers;
    std::vector<ColorTransform> transforms;
    for (int i = 0; i < 10; ++i) {
        auto bmp = opaquePicture(W, H, i * 37);
        bmp->colorTransform(bmp->rect(), ColorTransform{1, 1, 1, 0.5 + i * 0.04, 0, 0, 0, 0});
        layers.push_back(bmp);
        ColorTransform ct;
        ct.alphaMultiplier = 0.9 - i * 0.05;
        if (!alphaOnly) {
            ct.redMultiplier = 0.8;
            ct.greenOffset = 20;
            ct.blueMultiplier = 1.1;
        }
        transforms.push_back(ct);
    }
    RenderTarget target(W, H);
    for (auto _ : state) {
        target.clear(0xFFFFFFFF);
        for (int i = 0; i < 10; ++i) target.drawBitmap(*layers[i], Matrix{}, transforms[i]);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_TenLayersWithColourTransforms)
    ->ArgNames({"level", "alphaOnly"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A busy story frame: back picture, character fading in, text-box picture,
// two decoration layers (one inside the back picture's slot), picture
// buttons and the translucent overlay, as the story screen stacks them.
// At scale 2 the stage is 1600 by 1200 and the root shows the design size
// twice as large, as in an enlarged window.
struct StoryScene {
    std::shared_ptr<Stage> stage;
    std::shared_ptr<BitmapData> mainDecorations = decorationCanvas(2);
    std::shared_ptr<Bitmap> back = bitmapAt(opaquePicture(W, H, 7), 0, 0);

    explicit StoryScene(int scale = 1) : stage(Stage::create(W * scale, H * scale, 0xFFFFFF)) {
        auto root = Sprite::create();
        root->setScaleX(scale);
        root->setScaleY(scale);
        stage->addChild(root);
        auto event = Sprite::create();
        root->addChild(event);
        auto backSlot = Sprite::create();
        backSlot->addChild(back);
        backSlot->addChild(bitmapAt(decorationCanvas(1), 0, 0));  // second decoration layer
        event->addChild(backSlot);

        auto character = bitmapAt(figure(360, 560), 220, 40);
        ColorTransform fade;
        fade.alphaMultiplier = 0.7;
        character->setColorTransform(fade);
        event->addChild(character);

        auto textBox = std::make_shared<BitmapData>(760, 180, true, 0xCC203040);
        event->addChild(bitmapAt(textBox, 20, 400));

        root->addChild(bitmapAt(mainDecorations, 0, 0));  // main decoration layer
        for (int i = 0; i < 3; ++i) root->addChild(bitmapAt(figure(64, 64), 560 + i * 76, 8));

        auto overlay = Sprite::create();
        overlay->addChild(bitmapAt(std::make_shared<BitmapData>(W, H, true, 0x88FFCCCC), 0, 0));
        root->addChild(overlay);
    }
};

void BM_BusyStoryFrame(benchmark::State& state) {
    if (!selectLevel(state)) return;
    StoryScene scene;
    RenderTarget target(W, H);
    for (auto _ : state) {
        renderStage(*scene.stage, target);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_BusyStoryFrame)->ArgName("level")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same frame kept up to date by damage: with nothing changed (what an
// idle story screen costs each update), and with twenty 32 by 32 petals
// moving a few pixels on the main decoration canvas (a decoration tick), at
// the design size and in a window twice as large.
void BM_StoryFrameByDamage(benchmark::State& state) {
    if (!selectLevel(state)) return;
    StoryScene scene(static_cast<int>(state.range(2)));
    FrameCompositor compositor;
    compositor.update(*scene.stage);
    const bool petals = state.range(1) != 0;
    auto petal = figure(32, 32);
    std::mt19937 rng(5);
    std::vector<Point> where(20);
    for (auto& p : where) p = {double(rng() % (W - 40)), double(rng() % (H - 40))};
    int step = 0;
    for (auto _ : state) {
        if (petals) {
            BitmapData& canvas = *scene.mainDecorations;
            for (const Point& p : where) canvas.fillRect({p.x, p.y, 33, 33}, 0);
            const int dy = (step++ % 2) ? 3 : -3;
            for (Point& p : where) {
                p.y += dy;
                Matrix m;
                m.translate(p.x, p.y);
                canvas.draw(*petal, &m, nullptr, BlendMode::LAYER);
            }
        }
        benchmark::DoNotOptimize(compositor.update(*scene.stage).size());
    }
}
BENCHMARK(BM_StoryFrameByDamage)
    ->ArgNames({"level", "petals", "scale"})
    ->ArgsProduct({{2}, {0, 1}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

// Where drawing in bands starts to pay: the busy story frame in a window
// twice as large, its back picture changing in a square of `side` pixels
// each frame, so that everything above it is drawn again there; drawn in
// one piece (bands:1) or in bands on as many threads as the cores this
// benchmark may run on (bands:0; run it under `taskset -c 0,1` for two).
// The time is the wall clock's; the CPU time counts every thread.
void BM_DamageInBands(benchmark::State& state) {
    StoryScene scene(2);
    FrameCompositor compositor;
    compositor.setBanding(static_cast<int>(state.range(1)), 0);
    compositor.update(*scene.stage);
    const double side = static_cast<double>(state.range(0)) / 2;  // in the back picture's pixels
    std::uint32_t colour = 0xFF000000;
    for (auto _ : state) {
        colour ^= 0x00FF8040;
        scene.back->bitmapData->fillRect({100, 50, side, side}, colour);
        benchmark::DoNotOptimize(compositor.update(*scene.stage).size());
    }
    state.counters["bands"] = compositor.bandsDrawn();
}
BENCHMARK(BM_DamageInBands)
    ->ArgNames({"side", "bands"})
    ->ArgsProduct({{100, 200, 316, 448, 632, 1000}, {1, 0}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// One tick of the falling decoration layer: clear the 800 by 600 canvas and
// draw twenty fading copies into it.
void BM_DecorationTick(benchmark::State& state) {
    if (!selectLevel(state)) return;
    BitmapData canvas(W, H, true, 0);
    auto petal = figure(48, 48);
    std::mt19937 rng(3);
    std::vector<Matrix> where(20);
    for (auto& m : where) m.translate(rng() % W, rng() % H);
    for (auto _ : state) {
        canvas.fillRect(canvas.rect(), 0);
        ColorTransform ct;
        for (auto& m : where) {
            ct.alphaMultiplier = 0.6;
            canvas.draw(*petal, &m, &ct, BlendMode::LAYER);
        }
        benchmark::DoNotOptimize(canvas.pixels());
    }
}
BENCHMARK(BM_DecorationTick)->ArgName("level")->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

// Long filter chains on a surface of 1280 by 720, on a small square (whole:0)
// or on one that covers the surface (whole:1). chain:0 is sixteen blurs as
// wide and as many times over as they go, as a file may ask; chain:1 the
// costliest an animation's object is drawn with: a blur of fifteen passes,
// then fifteen colour matrices (chain:2: fifteen glows that do not blur).
void BM_LongestBlurChain(benchmark::State& state) {
    constexpr int SW = 1280, SH = 720;
    const int side = state.range(0) ? SW : 10;
    std::vector<BitmapFilter> chain;
    if (state.range(1) == 0) chain.assign(16, BlurFilter{2000, 2000, 15});
    else {
        chain.assign(1, BlurFilter{2000, 2000, 15});
        ColorMatrixFilter grey;
        grey.matrix = {0.3, 0.6, 0.1, 0, 0, 0.3, 0.6, 0.1, 0, 0, 0.3, 0.6, 0.1, 0, 0, 0, 0, 0, 1, 0};
        GlowFilter still;
        still.quality = 0;
        for (int i = 0; i < 15; ++i) chain.push_back(state.range(1) == 1 ? BitmapFilter{grey} : BitmapFilter{still});
    }
    std::vector<std::uint32_t> surface(static_cast<std::size_t>(SW) * SH);
    for (auto _ : state) {
        std::fill(surface.begin(), surface.end(), 0u);
        for (int y = 0; y < std::min(side, SH); ++y)
            for (int x = 0; x < side; ++x) surface[static_cast<std::size_t>(y) * SW + x] = 0xFF80C040u;
        PixelRect area{0, 0, side, std::min(side, SH)};
        filters::applyToSurface(surface.data(), SW, SH, area, chain, 1, 1);
        benchmark::DoNotOptimize(surface.data());
    }
}
BENCHMARK(BM_LongestBlurChain)
    ->ArgNames({"whole", "chain"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
