// fogloom-render: paints pictures without a window, pauses or tone, and writes them as PNG
// (the screen and the whole canvas) and as animated GIFs of their growth. Many pictures in
// one call run on several threads, each with its own work images and generator, so every
// picture is the one a single call makes. Every file is written whole or not at all.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <CLI/CLI.hpp>

#include "files/gif_file.h"
#include "files/picture_info.h"
#include "files/png_file.h"
#include "files/whole_file.h"
#include "fogloom_version.h"
#include "kernels/image.h"
#include "layers/picture.h"

namespace {

using fogloom::files::PendingFile;

constexpr char Usage[] =
    "usage: fogloom-render --kind K[,K...] --layers N (--seed S | --seeds A-B | --state X)\n"
    "                      [--out FILE.png] [--canvas FILE.png] [--gif FILE.gif] [--scale N] [--jobs N]\n"
    "  K: circles, triangles, squares, rotated-squares, stars, hexagons, or all\n"
    "  file names may hold {kind}, {seed} and {layers}; run fogloom-render --help for more\n";

constexpr long long MaxPictures = 100000;
constexpr int MaxLayers = 1000;
constexpr int MaxJobs = 1024;
constexpr long long LowestSeed = -2147483648LL;
constexpr long long HighestSeed = 4294967295LL;

// Set by SIGINT and SIGTERM: no picture starts after it, and the ones under way are dropped.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int signal) { stopSignal.store(signal); }

struct UsageError {
    std::string reason;
};

std::optional<long long> wholeNumber(const std::string& text, long long low, long long high) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, value);
    if (problem != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

// One picture and the names of its files (empty: not written).
struct Job {
    const fogloom::ShapeRecipe* recipe = nullptr;
    long long seed = 0;
    std::optional<std::uint32_t> state;
    std::string out, canvas, gif;
};

struct Request {
    std::vector<const fogloom::ShapeRecipe*> kinds;
    int layers = 0;
    long long firstSeed = 0, lastSeed = 0;
    std::optional<std::uint32_t> state;
    std::string out, canvas, gif;
    int scale = 1;
    int jobs = 1;
};

std::vector<const fogloom::ShapeRecipe*> parseKinds(const std::string& text) {
    std::vector<const fogloom::ShapeRecipe*> kinds;
    if (text == "all") {
        for (const fogloom::ShapeRecipe& recipe : fogloom::shapeRecipes()) kinds.push_back(&recipe);
        return kinds;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto kind = fogloom::shapeKindFromName(name);
        if (!kind) throw UsageError{name.empty() ? "--kind has an empty name in its list" : "unknown kind '" + name + "'"};
        const fogloom::ShapeRecipe* recipe = &fogloom::recipeFor(*kind);
        for (const auto* seen : kinds)
            if (seen == recipe) throw UsageError{"--kind names '" + name + "' twice"};
        kinds.push_back(recipe);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return kinds;
}

// "A-B", both whole numbers (either may be negative), A <= B.
std::pair<long long, long long> parseSeedRange(const std::string& text) {
    const std::size_t dash = text.find('-', text.empty() || text[0] != '-' ? 0 : 1);
    const auto first = dash == std::string::npos ? std::nullopt : wholeNumber(text.substr(0, dash), LowestSeed, HighestSeed);
    const auto last = dash == std::string::npos ? std::nullopt : wholeNumber(text.substr(dash + 1), LowestSeed, HighestSeed);
    if (!first || !last)
        throw UsageError{"--seeds takes a range A-B of whole numbers from -2147483648 to 4294967295"};
    if (*first > *last) throw UsageError{"--seeds " + text + " is reversed: it holds no seed"};
    return {*first, *last};
}

// Fills {kind}, {seed} and {layers} into a file name pattern.
std::string expand(const std::string& pattern, const char* option, const Job& job, int layers) {
    std::string name;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '{') {
            const std::size_t close = pattern.find('}', i);
            const std::string field = close == std::string::npos ? "" : pattern.substr(i + 1, close - i - 1);
            if (field == "kind") {
                name += job.recipe->name;
            } else if (field == "layers") {
                name += std::to_string(layers);
            } else if (field == "seed") {
                if (job.state) throw UsageError{std::string(option) + " uses {seed}, but --state gives no seed"};
                name += std::to_string(job.seed);
            } else if (close != std::string::npos && !field.empty() &&
                       field.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string::npos) {
                throw UsageError{std::string(option) + " has an unknown field {" + field +
                                 "}: use {kind}, {seed} or {layers}"};
            } else {
                name += '{';
                ++i;
                continue;
            }
            i = close + 1;
        } else {
            name += pattern[i++];
        }
    }
    return name;
}

Request parseRequest(const std::string& kindText, const std::string& layersText, const std::string& seedText,
                     const std::string& seedsText, const std::string& stateText, Request request,
                     const std::string& scaleText, const std::string& jobsText) {
    if (kindText.empty()) throw UsageError{"--kind is required"};
    request.kinds = parseKinds(kindText);
    if (layersText.empty()) throw UsageError{"--layers is required"};
    const auto layers = wholeNumber(layersText, 1, MaxLayers);
    if (!layers) throw UsageError{"--layers takes a whole number from 1 to 1000"};
    request.layers = static_cast<int>(*layers);
    const int given = !seedText.empty() + !seedsText.empty() + !stateText.empty();
    if (given == 0) throw UsageError{"one of --seed, --seeds and --state is required"};
    if (given > 1) throw UsageError{"--seed, --seeds and --state exclude each other"};
    if (!seedText.empty()) {
        const auto seed = wholeNumber(seedText, LowestSeed, HighestSeed);
        if (!seed) throw UsageError{"--seed takes a whole number from -2147483648 to 4294967295"};
        request.firstSeed = request.lastSeed = *seed;
    } else if (!seedsText.empty()) {
        std::tie(request.firstSeed, request.lastSeed) = parseSeedRange(seedsText);
    } else {
        std::optional<long long> state;
        if (stateText.size() > 2 && stateText[0] == '0' && (stateText[1] == 'x' || stateText[1] == 'X')) {
            long long value = 0;
            const char* end = stateText.data() + stateText.size();
            const auto [stop, problem] = std::from_chars(stateText.data() + 2, end, value, 16);
            if (problem == std::errc() && stop == end && value >= 0 && value <= 0xFFFFFFFFLL) state = value;
        } else {
            state = wholeNumber(stateText, 0, 0xFFFFFFFFLL);
        }
        if (!state) throw UsageError{"--state takes a whole number from 0 to 4294967295 (or 0x0 to 0xFFFFFFFF)"};
        request.state = static_cast<std::uint32_t>(*state);
    }
    const long long pictures = static_cast<long long>(request.kinds.size()) * (request.lastSeed - request.firstSeed + 1);
    if (pictures > MaxPictures)
        throw UsageError{"that asks for " + std::to_string(pictures) + " pictures; at most 100000 in one call"};
    const auto scale = wholeNumber(scaleText, fogloom::files::MinScale, fogloom::files::MaxScale);
    if (!scale) throw UsageError{"--scale takes a whole number from 1 to 8"};
    request.scale = static_cast<int>(*scale);
    if (jobsText.empty()) {
        request.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    } else {
        const auto jobs = wholeNumber(jobsText, 1, MaxJobs);
        if (!jobs) throw UsageError{"--jobs takes a whole number from 1 to 1024"};
        request.jobs = static_cast<int>(*jobs);
    }
    if (request.out.empty() && request.canvas.empty() && request.gif.empty())
        throw UsageError{"nothing to write: give --out, --canvas or --gif"};
    return request;
}

// Every picture with its file names; two files of the same name are a usage error.
std::vector<Job> planJobs(const Request& request) {
    std::vector<Job> jobs;
    std::unordered_map<std::string, const char*> names;
    auto claim = [&](const std::string& pattern, const char* option, const Job& job) {
        if (pattern.empty()) return std::string();
        std::string name = expand(pattern, option, job, request.layers);
        const std::string key = std::filesystem::path(name).lexically_normal().string();
        const auto [where, fresh] = names.emplace(key, option);
        if (!fresh) {
            if (where->second == option)
                throw UsageError{std::string(option) + " gives more than one picture the name '" + name +
                                 "': add {kind}, {seed} or {layers} to it"};
            throw UsageError{std::string(where->second) + " and " + option + " name the same file '" + name + "'"};
        }
        return name;
    };
    for (long long seed = request.firstSeed; seed <= request.lastSeed; ++seed) {
        for (const fogloom::ShapeRecipe* recipe : request.kinds) {
            Job job;
            job.recipe = recipe;
            job.seed = seed;
            job.state = request.state;
            job.out = claim(request.out, "--out", job);
            job.canvas = claim(request.canvas, "--canvas", job);
            job.gif = claim(request.gif, "--gif", job);
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

// What the threads share: the list, the next picture to take, and how it went.
struct Batch {
    Batch(const Request& r, const std::vector<Job>& j) : request(r), jobs(j) {}
    const Request& request;
    const std::vector<Job>& jobs;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> written{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    std::string firstError;

    bool stopping() const { return failed.load() || stopSignal.load() != 0; }
    void fail(const std::string& reason) {
        std::lock_guard lock(mutex);
        if (!failed.exchange(true)) firstError = reason;
    }
};

struct Stopped {};
struct GifFailed {};

enum class Outcome { Written, Failed, Stopped };

Outcome makePicture(Batch& batch, const Job& job, const fogloom::WorkImages& images, std::string& error) {
    const Request& request = batch.request;
    fogloom::platform::Rand15 random;
    if (job.state) {
        random.setState(*job.state);
    } else {
        // Seeds above 2^31 - 1 wrap to the same 32 bits.
        fogloom::seedRandom(random,
                            static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(job.seed))));
    }
    const fogloom::files::PictureInfo info{std::string(job.recipe->name), request.layers, random.state(),
                                           fogloom::Version};

    std::vector<std::unique_ptr<PendingFile>> files;
    auto open = [&](const std::string& name) -> PendingFile* {
        if (name.empty()) return nullptr;
        files.push_back(std::make_unique<PendingFile>(name));
        return files.back().get();
    };
    PendingFile* out = open(job.out);
    PendingFile* canvas = open(job.canvas);
    PendingFile* gifFile = open(job.gif);
    for (const auto& file : files) {
        if (!file->ok()) {
            error = file->error();
            return Outcome::Failed;
        }
    }
    std::optional<fogloom::files::GifWriter> gif;
    if (gifFile != nullptr) {
        gif.emplace(*gifFile, fogloom::PictureWidth, fogloom::PictureHeight, request.scale);
        if (!gif->ok()) {
            error = gif->error();
            return Outcome::Failed;
        }
    }

    fogloom::PictureRecorder recorder;
    recorder.onShown = [&](const fogloom::PixelView& shown) {
        if (batch.stopping()) throw Stopped{};
        if (gif && !gif->addFrame(shown)) throw GifFailed{};
    };
    try {
        fogloom::renderPicture(*job.recipe, images, request.layers, random, recorder);
    } catch (const Stopped&) {
        return Outcome::Stopped;
    } catch (const GifFailed&) {
        error = gif->error();
        return Outcome::Failed;
    }
    recorder.onShown = nullptr;

    const std::vector<fogloom::files::TextChunk> text = fogloom::files::pictureTextChunks(info);
    if (out != nullptr && !fogloom::files::encodePng(recorder.picture(), request.scale, text, *out, error))
        return Outcome::Failed;
    if (canvas != nullptr &&
        !fogloom::files::encodePng(fogloom::imageView(images.canvas()), request.scale, text, *canvas, error))
        return Outcome::Failed;
    if (gif && !gif->finish()) {
        error = gif->error();
        return Outcome::Failed;
    }
    std::vector<PendingFile*> group;
    for (const auto& file : files) {
        if (!file->finish()) {
            error = file->error();
            return Outcome::Failed;
        }
        group.push_back(file.get());
    }
    return fogloom::files::commitFiles(group, error) ? Outcome::Written : Outcome::Failed;
}

void runWorker(Batch& batch) {
    const fogloom::WorkImages images = fogloom::WorkImages::allocate();
    if (!images.complete()) {
        batch.fail("out of memory for the work images");
    } else {
        while (!batch.stopping()) {
            const std::size_t index = batch.next.fetch_add(1);
            if (index >= batch.jobs.size()) break;
            std::string error;
            const Outcome outcome = makePicture(batch, batch.jobs[index], images, error);
            if (outcome == Outcome::Failed) batch.fail(error);
            if (outcome != Outcome::Written) break;
            batch.written.fetch_add(1);
            batch.changed.notify_all();
        }
    }
    std::lock_guard lock(batch.mutex);
    --batch.running;
    batch.changed.notify_all();
}

std::string duration(double seconds) {
    const long long whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// Runs every job; the progress line goes to stdout when it is a terminal.
void runBatch(Batch& batch) {
    const bool progress = ::isatty(STDOUT_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(batch.request.jobs),
                                                                batch.jobs.size()));
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(batch.mutex);
        batch.running = threads;
    }
    for (int i = 0; i < threads; ++i) workers.emplace_back(runWorker, std::ref(batch));
    const std::size_t total = batch.jobs.size();
    std::size_t shownWidth = 0;
    for (;;) {
        std::unique_lock lock(batch.mutex);
        const bool over = batch.changed.wait_for(lock, std::chrono::milliseconds(250), [&] { return batch.running == 0; });
        lock.unlock();
        if (progress) {
            const std::size_t done = batch.written.load();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
            char line[160];
            int width = std::snprintf(line, sizeof line, "\r%zu/%zu pictures, %.1f per second, %s left", done, total,
                                      rate, done > 0 ? duration(static_cast<double>(total - done) / rate).c_str() : "?");
            // Blank what a longer line before left behind.
            std::string text(line);
            if (static_cast<std::size_t>(width) < shownWidth) text.append(shownWidth - static_cast<std::size_t>(width), ' ');
            shownWidth = static_cast<std::size_t>(width);
            std::fputs(text.c_str(), stdout);
            if (over) std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        if (over) break;
    }
    for (std::thread& worker : workers) worker.join();
}

int usage(const std::string& reason) {
    std::fprintf(stderr, "fogloom-render: %s\n%s", reason.c_str(), Usage);
    return 2;
}

const char* Description =
    "Paints Fogloom pictures without a window, pauses or tone, and writes them as PNG and animated GIF.\n"
    "A seed gives the same picture on every machine; every file is written whole or not at all.\n";

const char* Footer =
    "File names may hold {kind}, {seed} and {layers}, filled in for every picture; with several\n"
    "pictures they must give every file a name of its own.\n"
    "Every PNG carries text chunks Kind, Layers, State and Version: --state with that State makes\n"
    "the picture again.\n"
    "Exit status: 0 all written, 1 a file could not be written (the reason follows), 2 bad\n"
    "arguments, 128 + the signal's number when stopped by SIGINT or SIGTERM (the files written\n"
    "until then are whole, nothing else is left).\n";

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(Description, "fogloom-render");
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.footer(Footer);
    app.set_version_flag("--version", std::string("fogloom-render ") + fogloom::Version);
    std::string kindText, layersText, seedText, seedsText, stateText, scaleText = "1", jobsText;
    Request request;
    app.add_option("--kind", kindText, "shape kinds, a comma list of circles, triangles, squares, rotated-squares, "
                                       "stars, hexagons, or all")
        ->type_name("K[,K...]");
    app.add_option("--layers", layersText, "layers of every picture, 1 to 1000")->type_name("N");
    app.add_option("--seed", seedText, "random seed, a whole number from -2147483648 to 4294967295")->type_name("S");
    app.add_option("--seeds", seedsText, "every seed from A to B inclusive, one picture of every kind each")
        ->type_name("A-B");
    app.add_option("--state", stateText,
                   "start the generator from this 32-bit state instead of a seed (a PNG's State text)")
        ->type_name("X");
    app.add_option("--out", request.out, "PNG of the 272 x 480 screen after the last layer")->type_name("FILE.png");
    app.add_option("--canvas", request.canvas, "PNG of the whole 544 x 960 canvas, margins included")
        ->type_name("FILE.png");
    app.add_option("--gif", request.gif, "animated GIF of the picture's growth: one frame a layer, 2/100 s each, the "
                                         "last held 3 s, looping")
        ->type_name("FILE.gif");
    app.add_option("--scale", scaleText, "every pixel an N x N block in PNG and GIF, 1 to 8 (default 1)")
        ->type_name("N");
    app.add_option("--jobs", jobsText, "pictures made at once on N threads (default: one per core)")->type_name("N");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    } catch (const CLI::CallForVersion& version) {
        std::fprintf(stdout, "%s\n", version.what());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    } catch (const CLI::ParseError& problem) {
        return usage(problem.what());
    }

    std::vector<Job> jobs;
    try {
        request = parseRequest(kindText, layersText, seedText, seedsText, stateText, request, scaleText, jobsText);
        jobs = planJobs(request);
    } catch (const UsageError& problem) {
        return usage(problem.reason);
    }

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    Batch batch(request, jobs);
    runBatch(batch);

    if (batch.failed.load()) {
        std::fprintf(stderr, "fogloom-render: %s\n", batch.firstError.c_str());
        return 1;
    }
    if (const int signal = stopSignal.load(); signal != 0) {
        std::fprintf(stderr, "fogloom-render: stopped by %s after %zu of %zu pictures; those are whole\n",
                     signal == SIGINT ? "SIGINT" : "SIGTERM", batch.written.load(), jobs.size());
        return 128 + signal;
    }
    return 0;
}
