#include "app/options.h"

#include <unistd.h>

#include <sys/stat.h>
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/saver.h"
#include "cli/command_line.h"
#include "files/whole_file.h"
#include "fogloom_version.h"

namespace fogloom {
namespace {

constexpr char Usage[] =
    "usage: fogloom [--scale N] [--fullscreen] [--seed N] [--save DIR] [--demo [--hold SECONDS]]\n"
    "               [--quiet] [--help] [--version]\n";

constexpr char Help[] =
    "Fogloom paints layers of soft grey shapes for the pleasure of watching them grow.\n"
    "Each turn asks for a shape kind and a number of layers; any key after a picture\n"
    "starts the next turn, and item 7 of the first menu quits.\n"
    "\n"
    "  --scale N         show every pixel as an N x N block, N from 1 to 8 (default 1);\n"
    "                    a scale the display can't hold gives the largest that fits\n"
    "  --fullscreen      fill the screen, at the largest whole scale that fits or at\n"
    "                    the one --scale asks for\n"
    "  --seed N          start the random values from N instead of the clock (with\n"
    "                    --demo, instead of the system's entropy), so the first picture\n"
    "                    equals fogloom-render --seed N of the same kind and layer count\n"
    "                    (N from -2147483648 to 4294967295)\n"
    "  --save DIR        save every finished picture in DIR (made if missing) as a PNG\n"
    "                    and an animated GIF of its growth; fogloom-render --state can\n"
    "                    make it again\n"
    "  --demo            no menus: random pictures one after another until a key or a\n"
    "                    click (with --fullscreen, a screensaver)\n"
    "  --hold SECONDS    with --demo: how long each finished picture stays (default 5)\n"
    "  --quiet           no tone: a silent pause of the same 250 ms instead\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n";

std::optional<double> seconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0 || value > 86400) return std::nullopt;
    return value;
}

// Why pictures can't be saved in `folder`, or "" when they can. A missing folder is made,
// its parents included.
std::string prepareFolder(const std::string& folder) {
    // The pictures' names must fit inside the folder. A path too long is refused whether its
    // folders exist or not, so this is asked before anything is made, and again after, for a
    // file system whose names are shorter than the pictures'.
    const auto namesTooLong = [&] {
        struct stat info {};
        const std::string longest = folder + "/" + std::string(PictureSaver::LongestName, 'x');
        return ::stat(longest.c_str(), &info) != 0 && errno == ENAMETOOLONG;
    };
    if (namesTooLong()) return files::reasonFromErrno(ENAMETOOLONG);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT) return files::reasonFromErrno(errno);
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return files::reasonFromErrno(error.value());
        if (::stat(folder.c_str(), &info) != 0) return files::reasonFromErrno(errno);
    }
    if (!S_ISDIR(info.st_mode)) return "not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return files::reasonFromErrno(errno);
    if (namesTooLong()) return files::reasonFromErrno(ENAMETOOLONG);
    return "";
}

CommandLine usageError(const std::string& reason) {
    CommandLine result;
    result.status = 2;
    result.err = cli::usageError("fogloom", reason, Usage);
    return result;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::string scale, seed, saveFolder, hold;
    CLI::App app{"", "fogloom"};
    app.set_help_flag();
    const auto* help = app.add_flag("-h,--help");
    const auto* version = app.add_flag("--version");
    const auto* scaleOption = app.add_option("--scale", scale);
    const auto* fullscreen = app.add_flag("--fullscreen");
    const auto* seedOption = app.add_option("--seed", seed);
    const auto* saveOption = app.add_option("--save", saveFolder);
    const auto* demo = app.add_flag("--demo");
    const auto* holdOption = app.add_option("--hold", hold);
    const auto* quiet = app.add_flag("--quiet");
    if (const std::string problem = cli::readArguments(app, arguments); !problem.empty()) return usageError(problem);

    CommandLine result;
    if (help->count() > 0) {
        result.out = std::string(Usage) + "\n" + Help;
        return result;
    }
    if (version->count() > 0) {
        result.out = std::string("fogloom ") + Version + "\n";
        return result;
    }
    options.fullscreen = fullscreen->count() > 0;
    options.demo = demo->count() > 0;
    options.quiet = quiet->count() > 0;
    if (holdOption->count() > 0 && !options.demo) return usageError("--hold needs --demo");
    if (scaleOption->count() > 0) {
        const auto value = cli::wholeNumber(scale, 1, 8);
        if (!value) return usageError("--scale takes a whole number from 1 to 8, not '" + scale + "'");
        options.scale = static_cast<int>(*value);
    } else if (options.fullscreen) {
        options.scale = 0;  // the largest that fits
    }
    if (seedOption->count() > 0) {
        options.seed = cli::wholeNumber(seed, -2147483648LL, 4294967295LL);
        if (!options.seed)
            return usageError("--seed takes a whole number from -2147483648 to 4294967295, not '" + seed + "'");
    }
    if (holdOption->count() > 0) {
        const auto value = seconds(hold);
        if (!value) return usageError("--hold takes a number of seconds from 0 to 86400, not '" + hold + "'");
        options.holdSeconds = *value;
    }
    // Last, so that nothing is made for a command line that is wrong elsewhere.
    if (saveOption->count() > 0) {
        if (saveFolder.empty()) return usageError("--save needs a folder");
        const std::string why = prepareFolder(saveFolder);
        if (!why.empty()) return usageError("cannot save pictures in " + saveFolder + ": " + why);
        options.saveFolder = saveFolder;
    }
    result.options = options;
    return result;
}

}  // namespace fogloom
