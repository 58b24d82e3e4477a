// Many pictures made at once: each drawing thread has its own work images, generator and
// recorder, takes the next picture from the list, paints it and writes its files into their
// temporaries; I/O threads of their own sync those and name them, one picture's files as one
// group, whole or not at all, so that no drawing thread waits on the disk. fogloom-render runs
// its pictures through here, and so do the benchmarks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "layers/picture.h"

namespace fogloom::tools {

// One picture: its kind, the generator's state before its first value, and where its files go
// (an empty name: that file is not written).
struct RenderJob {
    const ShapeRecipe* recipe = nullptr;
    std::uint32_t state = 0;
    std::string out;     // PNG of the 272 x 480 screen
    std::string canvas;  // PNG of the 544 x 960 canvas
    std::string gif;     // animated GIF, one frame a layer
};

struct RenderSettings {
    int layers = 1;
    int scale = 1;    // 1..8
    int threads = 1;  // at most one per job is started
    std::string version;
};

struct BatchResult {
    std::size_t written = 0;  // pictures whose files are all in place, on the disk with their names
    std::string error;        // the first failure, "FILE: reason"; empty when none
};

// The generator's state after seedRandom(seed), as a picture made from that seed starts.
std::uint32_t stateFromSeed(long long seed);

// Makes every job, and the missing folders its files go to (as mkdir -p). Stops early, dropping the pictures under way
// and their temporaries, after the first failure or once `stop` holds a value other than 0. `progress`, when set, sees
// the number of pictures written about four times a second and once at the end, on the calling thread.
BatchResult renderBatch(std::span<const RenderJob> jobs, const RenderSettings& settings, const std::atomic<int>& stop,
                        const std::function<void(std::size_t written, bool last)>& progress = {});

}  // namespace fogloom::tools
