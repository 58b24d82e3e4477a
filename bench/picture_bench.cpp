// A whole 50-layer picture with its real pauses, against those pauses alone.
#include <benchmark/benchmark.h>

#include "app/main_loop.h"
#include "bench/bench_support.h"
#include "layers/picture.h"
#include "surface/keys.h"

namespace fogloom::bench {
namespace {

constexpr int Layers = 50;
constexpr int PausesPerLayer = 18;

// The window program's sink without the tone: the canvas onto the screen and the real pauses.
struct PacedSink : ScreenSink {
    void beep() override {}
};

// In each iteration one picture of the kind given as argument (ShapeKind number) and then its
// 900 pauses of 1 ms on their own; picture_over_pauses is the first time over the second.
void BM_PictureVersusPauses(benchmark::State& state) {
    const ShapeRecipe& recipe = recipeFor(static_cast<ShapeKind>(state.range(0)));
    openTrueColourScreen(true);
    WorkImages images;
    renewWorkImages(images);
    platform::Rand15 random;
    seedRandom(random, 1);
    PacedSink sink;
    double pictureSeconds = 0, pauseSeconds = 0;
    for (auto _ : state) {
        const double t0 = secondsNow();
        renderPicture(recipe, images, Layers, random, sink);
        const double t1 = secondsNow();
        for (int i = 0; i < Layers * PausesPerLayer; ++i) sleepMs(1);
        const double t2 = secondsNow();
        pictureSeconds += t1 - t0;
        pauseSeconds += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["picture_ms"] = pictureSeconds / n * 1e3;
    state.counters["pauses_ms"] = pauseSeconds / n * 1e3;
    state.counters["picture_over_pauses"] = pauseSeconds > 0 ? pictureSeconds / pauseSeconds : 0;
}
BENCHMARK(BM_PictureVersusPauses)
    ->DenseRange(1, 6)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A picture without pauses: the drawing alone, for all 50 layers, shown on the screen.
void BM_PictureWithoutPauses(benchmark::State& state) {
    const ShapeRecipe& recipe = recipeFor(static_cast<ShapeKind>(state.range(0)));
    openTrueColourScreen(false);
    WorkImages images;
    renewWorkImages(images);
    platform::Rand15 random;
    seedRandom(random, 1);
    PacedSink sink;
    for (auto _ : state) renderPicture(recipe, images, Layers, random, sink);
}
BENCHMARK(BM_PictureWithoutPauses)->DenseRange(1, 6)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fogloom::bench
