// A whole 50-layer picture with its real pacing, against its nominal pauses and its drawing alone.
#include <benchmark/benchmark.h>

#include "app/main_loop.h"
#include "bench/bench_support.h"
#include "layers/picture.h"
#include "platform/system/pause.h"
#include "surface/keys.h"

namespace fogloom::bench {
namespace {

constexpr int Layers = 50;
constexpr int PausesPerLayer = 18;

// The window program's sink without the tone: the canvas onto the screen and the real pauses.
struct PacedSink : ScreenSink {
    void beep() override {}
};

// In each iteration one 50-layer picture of the kind given as argument (ShapeKind number) with
// its real pacing, then the same picture (same seed) without any pause: the drawing alone.
// pace_over_nominal is the first time over (900 ms + the second): 1.0 would be a picture that
// takes exactly its nominal pauses plus its own drawing.
void BM_PicturePace(benchmark::State& state) {
    const ShapeRecipe& recipe = *recipeFor(static_cast<ShapeKind>(state.range(0)));
    platform::useFineTimerSlack();
    WorkImages images;
    double pacedSeconds = 0, drawingSeconds = 0;
    for (auto _ : state) {
        openTrueColourScreen(true);
        renewWorkImages(images);
        platform::Rand15 random;
        seedRandom(random, 1);
        PacedSink paced;
        const double t0 = secondsNow();
        renderPicture(recipe, images, Layers, random, paced);
        const double t1 = secondsNow();
        benchPlatform().setOptions({.realPauses = false, .realTone = false, .windowsOpen = true});
        seedRandom(random, 1);
        renderPicture(recipe, images, Layers, random, paced);
        const double t2 = secondsNow();
        pacedSeconds += t1 - t0;
        drawingSeconds += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const double nominal = Layers * PausesPerLayer / 1000.0;
    state.counters["picture_ms"] = pacedSeconds / n * 1e3;
    state.counters["drawing_ms"] = drawingSeconds / n * 1e3;
    state.counters["pace_over_nominal"] = pacedSeconds / (nominal * n + drawingSeconds);
}
BENCHMARK(BM_PicturePace)->DenseRange(1, 6)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A picture without pauses: the drawing alone, for all 50 layers, shown on the screen.
void BM_PictureWithoutPauses(benchmark::State& state) {
    const ShapeRecipe& recipe = *recipeFor(static_cast<ShapeKind>(state.range(0)));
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
