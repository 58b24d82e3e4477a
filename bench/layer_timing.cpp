// fogloom-layer-timing: times one layer's compute (the snapshot and the 18 blends of the
// 544 x 960 canvas in one sweep) at one kernel level, without Google Benchmark, so that the
// same source runs natively and as WebAssembly under node (scripts/bench-web.sh puts the two
// side by side).
//
//   fogloom-layer-timing [LEVEL [ROUNDS]]    LEVEL as kernelLevelName says (default: the best)
//
// Prints one line: the level, the median milliseconds of ROUNDS layers (default 200) and the
// fastest.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "kernels/blend_kernels.h"
#include "kernels/blur.h"

int main(int argc, char** argv) {
    using namespace fogloom;
    KernelLevel level = bestKernelLevel();
    if (argc > 1) {
        const auto named = std::find_if(std::begin(KernelLevels), std::end(KernelLevels),
                                        [&](KernelLevel l) { return std::strcmp(kernelLevelName(l), argv[1]) == 0; });
        if (named == std::end(KernelLevels)) {
            std::fprintf(stderr, "fogloom-layer-timing: no kernel level '%s'\n", argv[1]);
            return 2;
        }
        level = *named;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const BlendKernels* kernels = blendKernels(level);
    if (kernels == nullptr) {
        std::fprintf(stderr, "fogloom-layer-timing: %s can't run here: %s\n", kernelLevelName(level),
                     kernelLevelMissing(level));
        return 1;
    }

    bench::openTrueColourScreen(false);
    Image* canvas = createImage(544, 960, NoColor);
    Image* snapshot = createImage(544, 960, NoColor);
    bench::fillWithGreys(canvas, 1);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(rounds));
    // A few layers first, so that caches and (under node) the compiled code are warm.
    for (int i = 0; i < rounds + 10; ++i) {
        const double start = bench::secondsNow();
        snapshotAndBlurPixelsWith(*kernels, imageView(canvas), snapshot, 2);
        const double took = bench::secondsNow() - start;
        if (i >= 10) times.push_back(took);
    }
    // The canvas after all those layers, so that the work can't be left out.
    const std::uint32_t corner = imageView(canvas).get(300, 400);
    destroyImage(canvas);
    destroyImage(snapshot);
    std::sort(times.begin(), times.end());
    std::printf("%s median_ms %.4f fastest_ms %.4f (pixel %06x)\n", kernelLevelName(level),
                times[times.size() / 2] * 1e3, times.front() * 1e3, corner & 0xFFFFFF);
    return 0;
}
