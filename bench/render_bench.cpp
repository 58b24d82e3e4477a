// fogloom-render's costs: many pictures on one thread against two, and a picture's PNG against
// its drawing. Both go through what the tool uses: the batch runner and the files library.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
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

// A folder of its own under `parent` (by default the temporary folder), removed afterwards.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& parent = fs::temp_directory_path()) {
        std::random_device device;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path folder = parent / ("fogloom-bench-" + std::to_string(device()));
            std::error_code failed;
            if (fs::create_directory(folder, failed)) path_ = folder.string();
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    // Empties the folder, so that every run makes its files anew.
    void empty() const {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(path_, ignored)) fs::remove_all(entry.path(), ignored);
    }

private:
    std::string path_;
};

// Where the batch benchmark writes: a folder on the disk the build is on (beside the benchmark
// program, or FOGLOOM_BENCH_DISK), and one in memory (/dev/shm, or FOGLOOM_BENCH_TMPFS).
fs::path benchFolder(const char* variable, const fs::path& otherwise) {
    const char* given = std::getenv(variable);
    return given != nullptr && *given != '\0' ? fs::path(given) : otherwise;
}

fs::path diskFolder() {
    std::error_code problem;
    const fs::path program = fs::read_symlink("/proc/self/exe", problem);
    return benchFolder("FOGLOOM_BENCH_DISK", problem ? fs::current_path() : program.parent_path());
}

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

// 100 pictures of 50 layers written as PNG, with --jobs 1 and with --jobs 2, into a folder on
// the disk and into one in memory, all four in every iteration; two_over_one_disk and
// two_over_one_tmpfs are how many times as fast two threads are there, spin_two_over_one the
// same for plain arithmetic at that moment (below 2 when other work shares the cores).
void BM_HundredPicturesTwoJobsVersusOne(benchmark::State& state) {
    const ScratchFolder disk(diskFolder());
    const ScratchFolder memory(benchFolder("FOGLOOM_BENCH_TMPFS", "/dev/shm"));
    if (disk.path().empty() || memory.path().empty()) {
        state.SkipWithError("no folder to write into (FOGLOOM_BENCH_DISK, FOGLOOM_BENCH_TMPFS)");
        return;
    }
    const std::array<const ScratchFolder*, 2> folders{&disk, &memory};
    const std::array<std::vector<tools::RenderJob>, 2> jobs{hundredPictures(disk.path()),
                                                            hundredPictures(memory.path())};
    const std::atomic<int> never{0};
    // Seconds per folder (disk, memory) and thread count (1, 2).
    double seconds[2][2] = {};
    double spinOne = 0, spinTwo = 0;
    bool turned = false;
    for (auto _ : state) {
        const auto [a, b] = spinOneVersusTwo();
        spinOne += a;
        spinTwo += b;
        // Every other iteration the other way round, so that a load that changes meanwhile
        // favours neither side.
        std::array<std::pair<int, int>, 4> order{{{0, 1}, {1, 1}, {0, 2}, {1, 2}}};
        if (turned) std::reverse(order.begin(), order.end());
        for (const auto& [where, threads] : order) {
            folders[where]->empty();
            const tools::RenderSettings settings{Layers, 1, threads, "bench"};
            const double start = now();
            const tools::BatchResult result = tools::renderBatch(jobs[where], settings, never);
            const double took = now() - start;
            if (!result.error.empty() || result.written != jobs[where].size())
                state.SkipWithError(result.error.c_str());
            seconds[where][threads - 1] += took;
        }
        turned = !turned;
    }
    const auto n = static_cast<double>(state.iterations());
    const auto ratio = [](double one, double two) { return two > 0 ? one / two : 0; };
    state.counters["disk_one_job_s"] = seconds[0][0] / n;
    state.counters["disk_two_jobs_s"] = seconds[0][1] / n;
    state.counters["tmpfs_one_job_s"] = seconds[1][0] / n;
    state.counters["tmpfs_two_jobs_s"] = seconds[1][1] / n;
    state.counters["two_over_one_disk"] = ratio(seconds[0][0], seconds[0][1]);
    state.counters["two_over_one_tmpfs"] = ratio(seconds[1][0], seconds[1][1]);
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
    state.counters["spin_two_over_one"] = ratio(spinOne, spinTwo);
}
BENCHMARK(BM_HundredPicturesTwoJobsVersusOne)->Iterations(4)->UseRealTime()->Unit(benchmark::kSecond);

// One 50-layer picture drawn alone, and drawn and written as a whole PNG file (temporary,
// fsync, rename), in turn in every iteration; png_over_drawing is the second over the first.
void BM_PictureWithPngVersusDrawing(benchmark::State& state) {
    ScratchFolder folder;
    const std::string path = folder.path() + "/picture.png";
    const WorkImages images = WorkImages::allocate();
    const ShapeRecipe& recipe = *recipeFor(static_cast<ShapeKind>(state.range(0)));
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
