// fogloom-render's costs: many pictures on one thread against two, and a picture's PNG against
// its drawing. Both go through what the tool uses: the batch runner and the files library.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/picture_info.h"
#include "files/png_file.h"
#include "layers/picture.h"
#include "render_batch.h"

namespace fogloom::bench {
namespace {

namespace fs = std::filesystem;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A folder of its own under the temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device device;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path folder = fs::temp_directory_path() / ("fogloom-bench-" + std::to_string(device()));
            std::error_code failed;
            if (fs::create_directory(folder, failed)) path_ = folder.string();
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

constexpr int Pictures = 100;
constexpr int Layers = 50;

std::vector<tools::RenderJob> hundredPictures(const std::string& folder) {
    std::vector<tools::RenderJob> jobs;
    const auto recipes = shapeRecipes();
    for (int i = 0; i < Pictures; ++i) {
        tools::RenderJob job;
        job.recipe = &recipes[static_cast<std::size_t>(i) % recipes.size()];
        job.state = tools::stateFromSeed(i + 1);
        job.out = folder + "/" + std::string(job.recipe->name) + "-" + std::to_string(i + 1) + ".png";
        jobs.push_back(job);
    }
    return jobs;
}

// The same split for plain arithmetic that touches no memory: what two threads can gain on
// this machine at this moment, others' work included. Seconds for one thread, then two.
std::pair<double, double> spinOneVersusTwo() {
    auto spin = [](std::uint64_t rounds) {
        std::uint64_t x = 88172645463325252ull;
        for (std::uint64_t i = 0; i < rounds; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
        }
        benchmark::DoNotOptimize(x);
    };
    constexpr std::uint64_t Rounds = 400'000'000;
    double start = now();
    spin(Rounds);
    const double one = now() - start;
    start = now();
    std::thread other(spin, Rounds / 2);
    spin(Rounds / 2);
    other.join();
    return {one, now() - start};
}

// 100 pictures of 50 layers written as PNG, with --jobs 1 and with --jobs 2, in every
// iteration; two_over_one is how many times as fast two threads are, spin_two_over_one the
// same for plain arithmetic at that moment (below 2 when other work shares the cores).
void BM_HundredPicturesTwoJobsVersusOne(benchmark::State& state) {
    ScratchFolder folder;
    const std::vector<tools::RenderJob> jobs = hundredPictures(folder.path());
    const std::atomic<int> never{0};
    double one = 0, two = 0, spinOne = 0, spinTwo = 0;
    bool twoFirst = false;
    for (auto _ : state) {
        const auto [a, b] = spinOneVersusTwo();
        spinOne += a;
        spinTwo += b;
        // Every other iteration the other way round, so that a load that changes meanwhile
        // favours neither.
        for (int threads : twoFirst ? std::array{2, 1} : std::array{1, 2}) {
            const tools::RenderSettings settings{Layers, 1, threads, "bench"};
            const double start = now();
            const tools::BatchResult result = tools::renderBatch(jobs, settings, never);
            const double seconds = now() - start;
            if (!result.error.empty() || result.written != jobs.size()) state.SkipWithError(result.error.c_str());
            (threads == 1 ? one : two) += seconds;
        }
        twoFirst = !twoFirst;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["one_job_s"] = one / n;
    state.counters["two_jobs_s"] = two / n;
    state.counters["two_over_one"] = two > 0 ? one / two : 0;
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
    state.counters["spin_two_over_one"] = spinTwo > 0 ? spinOne / spinTwo : 0;
}
BENCHMARK(BM_HundredPicturesTwoJobsVersusOne)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);

// One 50-layer picture drawn alone, and drawn and written as a whole PNG file (temporary,
// fsync, rename), in turn in every iteration; png_over_drawing is the second over the first.
void BM_PictureWithPngVersusDrawing(benchmark::State& state) {
    ScratchFolder folder;
    const std::string path = folder.path() + "/picture.png";
    const WorkImages images = WorkImages::allocate();
    const ShapeRecipe& recipe = recipeFor(static_cast<ShapeKind>(state.range(0)));
    std::vector<double> drawing, withPng, encoding;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        const std::uint32_t start = tools::stateFromSeed(seed++);
        {
            platform::Rand15 random;
            random.setState(start);
            PictureRecorder recorder;
            const double t0 = now();
            renderPicture(recipe, images, Layers, random, recorder);
            drawing.push_back(now() - t0);
        }
        {
            platform::Rand15 random;
            random.setState(start);
            PictureRecorder recorder;
            const double t0 = now();
            renderPicture(recipe, images, Layers, random, recorder);
            const auto text = files::pictureTextChunks({std::string(recipe.name), Layers, start, "bench"});
            std::string error;
            if (!files::writePngFile(path, recorder.picture(), 1, text, error)) state.SkipWithError(error.c_str());
            const double t2 = now();
            withPng.push_back(t2 - t0);
            files::MemorySink sink;
            files::encodePng(recorder.picture(), 1, text, sink, error);
            encoding.push_back(now() - t2);
            state.counters["png_bytes"] = static_cast<double>(sink.bytes.size());
        }
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["drawing_ms"] = median(drawing) * 1e3;
    state.counters["with_png_ms"] = median(withPng) * 1e3;
    state.counters["encode_only_ms"] = median(encoding) * 1e3;
    state.counters["png_over_drawing"] = median(withPng) / median(drawing);
}
BENCHMARK(BM_PictureWithPngVersusDrawing)
    ->DenseRange(1, 6)
    ->Iterations(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fogloom::bench
