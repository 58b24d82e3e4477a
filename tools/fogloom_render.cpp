// fogloom-render: paints pictures without a window, pauses or tone, and writes them as PNG
// (the screen and the whole canvas) and as animated GIFs of their growth. Many pictures in
// one call run on several threads, each with its own work images and generator, so every
// picture is the one a single call makes. Every file is written whole or not at all.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "files/png_file.h"
#include "files/whole_file.h"
#include "fogloom_version.h"
#include "layers/picture.h"
#include "platform/system/process.h"
#include "render_batch.h"

namespace {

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

struct UsageError {
    std::string reason;
};

using fogloom::cli::wholeNumber;

// One picture as the command line names it, before its file names are filled in.
struct Job {
    const fogloom::ShapeRecipe* recipe = nullptr;
    long long seed = 0;
    std::optional<std::uint32_t> state;  // given by --state instead of a seed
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
        if (!kind)
            throw UsageError{name.empty() ? "--kind has an empty name in its list" : "unknown kind '" + name + "'"};
        const fogloom::ShapeRecipe* recipe = fogloom::recipeFor(*kind);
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
    const auto first =
        dash == std::string::npos ? std::nullopt : wholeNumber(text.substr(0, dash), LowestSeed, HighestSeed);
    const auto last =
        dash == std::string::npos ? std::nullopt : wholeNumber(text.substr(dash + 1), LowestSeed, HighestSeed);
    if (!first || !last) throw UsageError{"--seeds takes a range A-B of whole numbers from -2147483648 to 4294967295"};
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

// A file is named for what it holds: a name that ends otherwise is a usage error, so that no
// PNG lands in "x.jpg". A device or pipe that exists (/dev/null, /dev/stdout) has no format of
// its own and takes the bytes as they come.
void checkExtension(const std::string& name, const char* option, const char* format, const char* extension) {
    if (name.empty()) return;
    const std::size_t length = std::char_traits<char>::length(extension);
    if (name.size() >= length &&
        std::equal(name.end() - static_cast<std::ptrdiff_t>(length), name.end(), extension,
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
        return;
    std::error_code ignored;
    const auto type = std::filesystem::status(name, ignored).type();
    if (type == std::filesystem::file_type::character || type == std::filesystem::file_type::fifo) return;
    throw UsageError{std::string(option) + " names a " + format + " file, but '" + name + "' does not end in " +
                     extension};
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
        const auto state = fogloom::cli::wholeOrHexNumber(stateText, 0, 0xFFFFFFFFLL);
        if (!state) throw UsageError{"--state takes a whole number from 0 to 4294967295 (or 0x0 to 0xFFFFFFFF)"};
        request.state = static_cast<std::uint32_t>(*state);
    }
    const long long pictures =
        static_cast<long long>(request.kinds.size()) * (request.lastSeed - request.firstSeed + 1);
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
    checkExtension(request.out, "--out", "PNG", ".png");
    checkExtension(request.canvas, "--canvas", "PNG", ".png");
    checkExtension(request.gif, "--gif", "GIF", ".gif");
    return request;
}

// Every picture with its file names; two files of the same name are a usage error.
std::vector<fogloom::tools::RenderJob> planJobs(const Request& request) {
    std::vector<fogloom::tools::RenderJob> jobs;
    std::unordered_map<std::string, const char*> names;
    fogloom::files::TargetIdentities identities;
    auto claim = [&](const std::string& pattern, const char* option, const Job& job) {
        if (pattern.empty()) return std::string();
        std::string name = expand(pattern, option, job, request.layers);
        // Two names for one file (a symbolic link, "./", a folder reached two ways) are one name.
        const std::string key = identities.of(name);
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
            const Job named{recipe, seed, request.state};
            fogloom::tools::RenderJob job;
            job.recipe = recipe;
            job.state = request.state ? *request.state : fogloom::tools::stateFromSeed(seed);
            job.out = claim(request.out, "--out", named);
            job.canvas = claim(request.canvas, "--canvas", named);
            job.gif = claim(request.gif, "--gif", named);
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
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

// The progress line on a terminal: done/total, pictures per second, time left.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t total) : total_(total), start_(std::chrono::steady_clock::now()) {}
    void show(std::size_t done, bool last) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
        const std::string left = done > 0 ? duration(static_cast<double>(total_ - done) / rate) : "?";
        char line[160];
        const int width = std::snprintf(line, sizeof line, "\r%zu/%zu pictures, %.1f per second, %s left", done, total_,
                                        rate, left.c_str());
        std::string text(line);
        // Blank what a longer line before left behind.
        if (static_cast<std::size_t>(width) < width_) text.append(width_ - static_cast<std::size_t>(width), ' ');
        width_ = static_cast<std::size_t>(width);
        if (last) text += '\n';
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }

private:
    std::size_t total_;
    std::chrono::steady_clock::time_point start_;
    std::size_t width_ = 0;
};

int usage(const std::string& reason) {
    std::fputs(fogloom::cli::usageError("fogloom-render", reason, Usage).c_str(), stderr);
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
    "An option that takes a value is given at most once.\n"
    "Exit status: 0 all written, 1 a file (or this help) could not be written (the reason\n"
    "follows), 2 bad arguments, 128 + the signal's number when stopped by SIGINT or SIGTERM\n"
    "(the files written until then are whole, nothing else is left).\n";

}  // namespace

int main(int argc, char** argv) {
    // A missing stdin, stdout or stderr gets /dev/null, so that no file this program opens
    // takes descriptor 2 and a message lands in a picture; a file on a closed pipe
    // (--out /dev/stdout | head -c 1) fails as "broken pipe", exit 1.
    const bool outputClosed = fogloom::platform::guardStandardStreams().output;
    CLI::App app(Description, "fogloom-render");
    app.footer(Footer);
    app.set_help_flag();
    const auto* help = app.add_flag("-h,--help")->description("print this help and exit");
    const auto* version = app.add_flag("--version")->description("print the version and exit");
    std::string kindText, layersText, seedText, seedsText, stateText, scaleText = "1", jobsText;
    Request request;
    app.add_option("--kind", kindText,
                   "shape kinds, a comma list of circles, triangles, squares, rotated-squares, "
                   "stars, hexagons, or all")
        ->type_name("K[,K...]");
    app.add_option("--layers", layersText, "layers of every picture, 1 to 1000")->type_name("N");
    app.add_option("--seed", seedText, "random seed, a whole number from -2147483648 to 4294967295")->type_name("S");
    app.add_option("--seeds", seedsText, "every seed from A to B inclusive, one picture of every kind each")
        ->type_name("A-B");
    app.add_option("--state", stateText,
                   "start the generator from this 32-bit state, decimal or 0x..., instead of a seed "
                   "(a PNG's State text)")
        ->type_name("X");
    app.add_option("--out", request.out, "PNG of the 272 x 480 screen after the last layer")->type_name("FILE.png");
    app.add_option("--canvas", request.canvas, "PNG of the whole 544 x 960 canvas, margins included")
        ->type_name("FILE.png");
    app.add_option("--gif", request.gif,
                   "animated GIF of the picture's growth: one frame a layer, 2/100 s each, the "
                   "last held 3 s, looping")
        ->type_name("FILE.gif");
    app.add_option("--scale", scaleText, "every pixel an N x N block in PNG and GIF, 1 to 8 (default 1)")
        ->type_name("N");
    app.add_option("--jobs", jobsText, "pictures made at once on N threads (default: one per core)")->type_name("N");

    if (const std::string problem = fogloom::cli::readArguments(app, std::vector<std::string>(argv + 1, argv + argc));
        !problem.empty())
        return usage(problem);
    if (help->count() > 0 || version->count() > 0) {
        const std::string text =
            help->count() > 0 ? app.help() : std::string("fogloom-render ") + fogloom::Version + "\n";
        return fogloom::cli::answer("fogloom-render", text, outputClosed);
    }

    std::vector<fogloom::tools::RenderJob> jobs;
    try {
        request = parseRequest(kindText, layersText, seedText, seedsText, stateText, request, scaleText, jobsText);
        jobs = planJobs(request);
    } catch (const UsageError& problem) {
        return usage(problem.reason);
    }

    fogloom::platform::catchStopRequests(stopSignal);

    const fogloom::tools::RenderSettings settings{request.layers, request.scale, request.jobs, fogloom::Version};
    std::optional<ProgressLine> line;
    if (::isatty(STDOUT_FILENO) == 1) line.emplace(jobs.size());
    const fogloom::tools::BatchResult result =
        fogloom::tools::renderBatch(jobs, settings, stopSignal, [&](std::size_t written, bool last) {
            if (line) line->show(written, last);
        });

    if (!result.error.empty()) {
        std::fprintf(stderr, "fogloom-render: %s\n", result.error.c_str());
        return 1;
    }
    if (const int signal = stopSignal.load(); signal != 0) {
        std::fprintf(stderr, "fogloom-render: stopped by %s after %zu of %zu pictures; those are whole\n",
                     signal == SIGINT ? "SIGINT" : "SIGTERM", result.written, jobs.size());
        return 128 + signal;
    }
    return 0;
}
