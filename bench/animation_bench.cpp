// Animation drawing speed: the sample game's good-ending movie (gradient
// skies, turning rays, a scaling glow, rising petals, a masked sparkle
// halo, a title with a shadow and a glow), one core.
#include <benchmark/benchmark.h>

#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/anim/AnimateLibrary.h"
#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/FrameCompositor.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/RenderTarget.h"

using namespace platform;

namespace {

// The movie, from the asset system of a fresh runtime (installed as the
// current one by the caller).
std::shared_ptr<MovieClip> goodEndMovie(Runtime& runtime) {
    Assets& assets = runtime.service<Assets>();
    AnimateLibrary::registerType(assets);
    assets.setLibraryPath("goodend", NINE_SOURCE_DIR "/game/bundles/goodend/library.json");
    auto loading = assets.loadLibrary("goodend");
    runtime.update(runtime.now());
    return assets.getMovieClip("goodend:");
}

// The movie, or the benchmark marked skipped when the bundle does not load.
std::shared_ptr<MovieClip> goodEndMovieOrSkip(benchmark::State& state, Runtime& runtime) {
    auto movie = goodEndMovie(runtime);
    if (!movie) state.SkipWithError("the good-ending bundle did not load");
    return movie;
}

// Every frame in turn, in a window `scale` percent of the design size:
// shapes whose scale or rotation changed are rasterised anew.
void BM_GoodEndPlaying(benchmark::State& state) {
    const double s = state.range(0) / 100.0;
    Runtime runtime;
    Runtime::Scope scope(runtime);
    auto movie = goodEndMovieOrSkip(state, runtime);
    if (!movie) return;
    RenderTarget target(static_cast<int>(800 * s), static_cast<int>(600 * s));
    int frame = 0;
    for (auto _ : state) {
        movie->gotoAndStop(frame % 99 + 1);
        ++frame;
        target.clear(0xFF000000);
        renderDisplayObject(*movie, target, Matrix{s, 0, 0, s, 0, 0});
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_GoodEndPlaying)->ArgName("percent")->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// Every frame in turn as the player shows it, in a window `scale` percent of
// the design size: recorded, compared with the frame before and drawn where
// it changed, in bands on as many threads as the cores this benchmark may
// run on (`taskset -c 0,1` for two). The time is the wall clock's; the CPU
// time counts every thread. The process's heap is set up as the player sets
// it up.
void BM_GoodEndShown(benchmark::State& state) {
    const double s = state.range(0) / 100.0;
    Runtime runtime;
    Runtime::Scope scope(runtime);
    auto movie = goodEndMovieOrSkip(state, runtime);
    if (!movie) return;
    auto stage = Stage::create(static_cast<int>(800 * s), static_cast<int>(600 * s), 0);
    auto root = Sprite::create();
    root->setMatrix(Matrix{s, 0, 0, s, 0, 0});
    root->addChild(movie);
    stage->addChild(root);
    // The loop's clock moves a frame of the movie each time, as it does in
    // the player: the pictures are kept by it.
    auto library = std::static_pointer_cast<AnimateLibrary>(runtime.service<Assets>().getLibrary("goodend"));
    const double frameMs = 1000.0 / (library && library->frameRate > 0 ? library->frameRate : 24);
    FrameCompositor compositor;
    int frame = 0;
    for (auto _ : state) {
        movie->gotoAndStop(frame % 100 + 1);
        runtime.setNow(frame * frameMs);
        ++frame;
        benchmark::DoNotOptimize(compositor.update(*stage).size());
    }
}
BENCHMARK(BM_GoodEndShown)
    ->ArgName("percent")
    ->Arg(100)
    ->Arg(200)
    ->Arg(360)  // 2880 by 2160: the movie in a window of 3840 by 2160
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(300)  // the movie three times over, its first frames included, however busy the machine
    ->Unit(benchmark::kMillisecond);

// The sun's glow, a radial gradient that grows with every frame of the
// movie, rasterised afresh at a new size each time and blended, as a window
// `percent` of the design size shows it (about 1750 pixels across at 3840
// by 2160).
void BM_GoodEndGrowingGlow(benchmark::State& state) {
    Runtime runtime;
    Runtime::Scope scope(runtime);
    if (!goodEndMovieOrSkip(state, runtime)) return;
    auto library = std::static_pointer_cast<AnimateLibrary>(runtime.service<Assets>().getLibrary("goodend"));
    const AnimateSymbol* glow = library ? library->symbolById(4) : nullptr;
    if (!glow) {
        state.SkipWithError("the movie has no glow");
        return;
    }
    std::shared_ptr<ShapeDrawing> drawing = library->drawingOf(*glow);
    const double s = state.range(0) / 100.0;
    RenderTarget target(static_cast<int>(800 * s), static_cast<int>(600 * s));
    int frame = 0;
    for (auto _ : state) {
        const double grown = s * (1 + 0.001 * (frame++ % 100));
        drawing->draw(target, Matrix{grown, 0, 0, grown, 400 * s, 300 * s}, nullptr, ColorTransform{});
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_GoodEndGrowingGlow)->ArgName("percent")->Arg(100)->Arg(360)->Unit(benchmark::kMillisecond);

// The frame the movie rests on, drawn again: every picture comes from the cache.
void BM_GoodEndResting(benchmark::State& state) {
    Runtime runtime;
    Runtime::Scope scope(runtime);
    auto movie = goodEndMovieOrSkip(state, runtime);
    if (!movie) return;
    movie->gotoAndStop(99);
    RenderTarget target(800, 600);
    for (auto _ : state) {
        target.clear(0xFF000000);
        renderDisplayObject(*movie, target, Matrix{});
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_GoodEndResting)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // As the player does (src/main.cpp): large pictures stay in the heap.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
