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
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "files/file_system.h"
#include "files/png_file.h"
#include "files/said.h"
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
constexpr long long MaxState = 0xFFFFFFFFLL;
constexpr int MinScale = fogloom::files::MinScale;
constexpr int MaxScale = fogloom::files::MaxScale;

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
    if (text.empty()) throw UsageError{"--kind takes a kind, a comma list of kinds or all, not ''"};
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
            throw UsageError{name.empty() ? "--kind has an empty name in its list"
                                          : "unknown kind " + fogloom::quote(name)};
        const fogloom::ShapeRecipe* recipe = fogloom::recipeFor(*kind);
        for (const auto* seen : kinds)
            if (seen == recipe) throw UsageError{"--kind names " + fogloom::quote(name) + " twice"};
        kinds.push_back(recipe);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return kinds;
}

// "A-B", both whole numbers (either may be negative); none when the text is no such range.
std::optional<std::pair<long long, long long>> seedRange(std::string_view text) {
    const std::size_t dash = text.find('-', text.empty() || text[0] != '-' ? 0 : 1);
    if (dash == std::string_view::npos) return std::nullopt;
    const auto first = wholeNumber(text.substr(0, dash), LowestSeed, HighestSeed);
    const auto last = wholeNumber(text.substr(dash + 1), LowestSeed, HighestSeed);
    if (!first || !last) return std::nullopt;
    return std::pair{*first, *last};
}

// Fills {kind}, {seed} and {layers} into a file name pattern. A '{' always opens one of
// them: any other field ({Kind}, {}, {x}) and a '{' left open are usage errors.
std::string expand(const std::string& pattern, const char* option, const Job& job, int layers) {
    constexpr char Known[] = "use {kind}, {seed} or {layers}";
    std::string name;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '{') {
            name += pattern[i++];
            continue;
        }
        const std::size_t close = pattern.find('}', i);
        if (close == std::string::npos)
            throw UsageError{std::string(option) + " has a { that is not closed in " + fogloom::quote(pattern) + ": " +
                             Known};
        const std::string field = pattern.substr(i + 1, close - i - 1);
        if (field == "kind") {
            name += job.recipe->name;
        } else if (field == "layers") {
            name += std::to_string(layers);
        } else if (field == "seed") {
            if (job.state) throw UsageError{std::string(option) + " uses {seed}, but --state gives no seed"};
            name += std::to_string(job.seed);
        } else {
            throw UsageError{std::string(option) + " has an unknown field {" + fogloom::said(field) + "}: " + Known};
        }
        i = close + 1;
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
    using fogloom::files::system::Kind;
    Kind kind = Kind::Missing;
    bool link = false;
    if (fogloom::files::system::kindOf(name, kind, link) == 0 &&
        (kind == Kind::Sink || kind == Kind::OwnOutput || kind == Kind::Pipe || kind == Kind::Device))
        return;
    throw UsageError{std::string(option) + " names a " + format + " file, but " + fogloom::quote(name) +
                     " does not end in " + extension};
}

// Whether `path` reaches this process's standard output through its entry for descriptor 1
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1, or a link to one of them) rather than naming a
// file of its own. Where the system has no such entries, nothing does.
bool reachesStandardOutput(std::string path) {
    namespace system = fogloom::files::system;
    std::string descriptors;
    if (system::identity("/proc/self/fd", descriptors) != 0) return false;
    for (int links = 0; links < 40; ++links) {
        const std::size_t slash = path.find_last_of(system::PathSeparators);
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        std::string key;
        if (path.substr(slash + 1) == "1" && system::identity(folder, key) == 0 && key == descriptors) return true;
        std::string text;
        if (system::readLink(path, text) != 0 || text.empty()) return false;  // no link: the end of the way
        path = text[0] == '/' ? text : folder + "/" + text;
    }
    return false;
}

// With standard output closed at start (and put on the null device since), a name that
// reaches it would take a picture nowhere: the first such name, or "".
std::string closedOutputTarget(const std::vector<fogloom::tools::RenderJob>& pictures) {
    for (const auto& picture : pictures)
        for (const std::string* name : {&picture.out, &picture.canvas, &picture.gif})
            if (!name->empty() && reachesStandardOutput(*name)) return *name;
    return "";
}

// What the command line gave: a value for every option given, none for the others.
struct Given {
    std::optional<std::string> kind, layers, seed, seeds, state, out, canvas, gif, scale, jobs;
};

// The values were judged as they were read (fogloom::cli::takes); what is left is how they
// go together.
Request parseRequest(const Given& given) {
    Request request;
    if (!given.kind) throw UsageError{"--kind is required"};
    request.kinds = parseKinds(*given.kind);
    if (!given.layers) throw UsageError{"--layers is required"};
    request.layers = static_cast<int>(wholeNumber(*given.layers, 1, MaxLayers).value());
    const int starts = given.seed.has_value() + given.seeds.has_value() + given.state.has_value();
    if (starts == 0) throw UsageError{"one of --seed, --seeds and --state is required"};
    if (starts > 1) throw UsageError{"--seed, --seeds and --state exclude each other"};
    if (given.seed) {
        request.firstSeed = request.lastSeed = wholeNumber(*given.seed, LowestSeed, HighestSeed).value();
    } else if (given.seeds) {
        std::tie(request.firstSeed, request.lastSeed) = seedRange(*given.seeds).value();
        if (request.firstSeed > request.lastSeed)
            throw UsageError{"--seeds " + *given.seeds + " is reversed: it holds no seed"};
    } else {
        request.state = static_cast<std::uint32_t>(fogloom::cli::wholeOrHexNumber(*given.state, 0, MaxState).value());
    }
    const long long pictures =
        static_cast<long long>(request.kinds.size()) * (request.lastSeed - request.firstSeed + 1);
    if (pictures > MaxPictures)
        throw UsageError{"that asks for " + std::to_string(pictures) + " pictures; at most 100000 in one call"};
    if (given.scale) request.scale = static_cast<int>(wholeNumber(*given.scale, MinScale, MaxScale).value());
    request.jobs = given.jobs ? static_cast<int>(wholeNumber(*given.jobs, 1, MaxJobs).value())
                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // An empty name is a name given, and no file can have it.
    for (const auto& [name, option] :
         {std::pair{&given.out, "--out"}, {&given.canvas, "--canvas"}, {&given.gif, "--gif"}})
        if (*name && (*name)->empty()) throw UsageError{std::string(option) + " needs a file name"};
    if (!given.out && !given.canvas && !given.gif) throw UsageError{"nothing to write: give --out, --canvas or --gif"};
    request.out = given.out.value_or("");
    request.canvas = given.canvas.value_or("");
    request.gif = given.gif.value_or("");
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
                throw UsageError{std::string(option) + " gives more than one picture the name " + fogloom::quote(name) +
                                 ": add {kind}, {seed} or {layers} to it"};
            throw UsageError{std::string(where->second) + " and " + option + " name the same file " +
                             fogloom::quote(name)};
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
    "File names may hold {kind}, {seed} and {layers}, filled in for every picture (any other\n"
    "{...}, or a { left open, is refused); with several pictures they must give every file a\n"
    "name of its own.\n"
    "Numbers are decimal digits, after a '-' where negatives are allowed; --state also takes\n"
    "0x and hexadecimal digits. No spaces, no '+'.\n"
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
    std::string kindText, layersText, seedText, seedsText, stateText, outText, canvasText, gifText, scaleText, jobsText;
    auto* kindOption = app.add_option("--kind", kindText,
                                      "shape kinds, a comma list of circles, triangles, squares, rotated-squares, "
                                      "stars, hexagons, or all")
                           ->type_name("K[,K...]");
    auto* layersOption = app.add_option("--layers", layersText, "layers of every picture, 1 to 1000")->type_name("N");
    fogloom::cli::takesWholeNumber(*layersOption, 1, MaxLayers);
    auto* seedOption = app.add_option("--seed", seedText, "random seed, a whole number from -2147483648 to 4294967295")
                           ->type_name("S");
    fogloom::cli::takesWholeNumber(*seedOption, LowestSeed, HighestSeed);
    auto* seedsOption =
        app.add_option("--seeds", seedsText, "every seed from A to B inclusive, one picture of every kind each")
            ->type_name("A-B");
    fogloom::cli::takes(*seedsOption, "a range A-B of whole numbers from -2147483648 to 4294967295",
                        [](std::string_view text) { return seedRange(text).has_value(); });
    auto* stateOption =
        app.add_option("--state", stateText,
                       "start the generator from this 32-bit state, decimal or 0x..., instead of a seed "
                       "(a PNG's State text)")
            ->type_name("X");
    fogloom::cli::takes(
        *stateOption, "a whole number from 0 to 4294967295 (or 0x0 to 0xFFFFFFFF)",
        [](std::string_view text) { return fogloom::cli::wholeOrHexNumber(text, 0, MaxState).has_value(); });
    auto* outOption =
        app.add_option("--out", outText, "PNG of the 272 x 480 screen after the last layer")->type_name("FILE.png");
    auto* canvasOption = app.add_option("--canvas", canvasText, "PNG of the whole 544 x 960 canvas, margins included")
                             ->type_name("FILE.png");
    auto* gifOption = app.add_option("--gif", gifText,
                                     "animated GIF of the picture's growth: one frame a layer, 2/100 s each, the "
                                     "last held 3 s, looping")
                          ->type_name("FILE.gif");
    auto* scaleOption =
        app.add_option("--scale", scaleText, "every pixel an N x N block in PNG and GIF, 1 to 8 (default 1)")
            ->type_name("N");
    fogloom::cli::takesWholeNumber(*scaleOption, MinScale, MaxScale);
    auto* jobsOption = app.add_option("--jobs", jobsText, "pictures made at once on N threads (default: one per core)")
                           ->type_name("N");
    fogloom::cli::takesWholeNumber(*jobsOption, 1, MaxJobs);

    if (const std::string problem = fogloom::cli::readArguments(app, std::vector<std::string>(argv + 1, argv + argc));
        !problem.empty())
        return usage(problem);
    if (help->count() > 0 || version->count() > 0) {
        const std::string text =
            help->count() > 0 ? app.help() : std::string("fogloom-render ") + fogloom::Version + "\n";
        return fogloom::cli::answer("fogloom-render", text, outputClosed);
    }

    const auto value = [](const CLI::Option* option, const std::string& text) {
        return option->count() > 0 ? std::optional(text) : std::nullopt;
    };
    const Given given{value(kindOption, kindText),     value(layersOption, layersText), value(seedOption, seedText),
                      value(seedsOption, seedsText),   value(stateOption, stateText),   value(outOption, outText),
                      value(canvasOption, canvasText), value(gifOption, gifText),       value(scaleOption, scaleText),
                      value(jobsOption, jobsText)};
    Request request;
    std::vector<fogloom::tools::RenderJob> pictures;
    try {
        request = parseRequest(given);
        pictures = planJobs(request);
    } catch (const UsageError& problem) {
        return usage(problem.reason);
    }

    if (outputClosed) {
        if (const std::string name = closedOutputTarget(pictures); !name.empty()) {
            std::fprintf(stderr, "fogloom-render: %s: standard output is closed\n", name.c_str());
            return 1;
        }
    }

    fogloom::platform::catchStopRequests(stopSignal);

    const fogloom::tools::RenderSettings settings{request.layers, request.scale, request.jobs, fogloom::Version};
    std::optional<ProgressLine> line;
    if (::isatty(STDOUT_FILENO) == 1) line.emplace(pictures.size());
    const fogloom::tools::BatchResult result =
        fogloom::tools::renderBatch(pictures, settings, stopSignal, [&](std::size_t written, bool last) {
            if (line) line->show(written, last);
        });

    if (!result.error.empty()) {
        std::fprintf(stderr, "fogloom-render: %s\n", result.error.c_str());
        return 1;
    }
    if (const int signal = stopSignal.load(); signal != 0) {
        std::fprintf(stderr, "fogloom-render: stopped by %s after %zu of %zu pictures; those are whole\n",
                     signal == SIGINT ? "SIGINT" : "SIGTERM", result.written, pictures.size());
        return 128 + signal;
    }
    return 0;
}
