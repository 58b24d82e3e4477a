/*
 * Turns the window program's arguments into Options, or into a ready answer: help or version text
 * for standard output, or a message with exit status 2 for standard error. A CLI11 app checks each
 * option's form and range as it reads; the combinations are checked afterwards, then a screensaver
 * framework's window from the environment is taken up, and only once everything else is accepted
 * is the --save folder made.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <string_view>

#include "app/saver.h"
#include "app/system_words.h"
#include "cli/command_line.h"
#include "files/said.h"
#include "files/whole_file.h"
#include "fogloom_version.h"

namespace fogloom {
namespace {

std::string usage() {
    return std::string(
               "usage: fogloom [--scale N] [--fullscreen] [--seed N] [--save DIR] [--demo [--hold SECONDS]]\n"
               "               [--quiet] ") +
           words::UsageHosts + "[--help] [--version]\n";
}

std::string helpText() {
    return std::string(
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
               "  --quiet           no tone: a silent pause of the same 250 ms instead\n") +
           words::HelpHosts +
           "  -h, --help        print this help and exit\n"
           "  --version         print the version and exit\n"
           "\n" +
           words::HelpScreensaver;
}

constexpr double MostHoldSeconds = 86400;
// Together these take any value of either a signed or an unsigned 32-bit integer, as the help text
// states.
constexpr long long LowestSeed = -2147483648LL;
constexpr long long HighestSeed = 4294967295LL;

// A window id as screensaver frameworks write it: decimal, or hexadecimal after 0x.
std::optional<std::uint32_t> windowId(std::string_view text) {
    // The limits span exactly the 32-bit range, so the cast below keeps the value unchanged.
    const auto id = cli::wholeOrHexNumber(text, 0, 0xFFFFFFFFLL);
    if (!id) return std::nullopt;
    return static_cast<std::uint32_t>(*id);
}

CommandLine usageError(const std::string& reason) {
    CommandLine result;
    // Status 2 marks a wrong command line; the message carries the reason followed by the usage
    // lines.
    result.status = 2;
    result.err = cli::usageError("fogloom", reason, usage());
    return result;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const char* screensaverWindow) {
    Options options;
    std::string scale, seed, saveFolder, hold;
    CLI::App app{"", "fogloom"};
    // With no name given, CLI11 drops its built-in help flag, so -h and --help become the plain
    // flag below and are answered through out like --version.
    app.set_help_flag();
    const auto* help = app.add_flag("-h,--help");
    const auto* version = app.add_flag("--version");
    auto* scaleOption = app.add_option("--scale", scale);
    cli::takesWholeNumber(*scaleOption, 1, 8);
    const auto* fullscreen = app.add_flag("--fullscreen");
    auto* seedOption = app.add_option("--seed", seed);
    cli::takesWholeNumber(*seedOption, LowestSeed, HighestSeed);
    const auto* saveOption = app.add_option("--save", saveFolder);
    const auto* demo = app.add_flag("--demo");
    auto* holdOption = app.add_option("--hold", hold);
    cli::takes(*holdOption, "a number of seconds from 0 to 86400",
               [](std::string_view text) { return cli::seconds(text, MostHoldSeconds).has_value(); });
    const auto* quiet = app.add_flag("--quiet");
    std::string window;
    auto* windowOption = app.add_option("--window-id", window);
    cli::takes(*windowOption, "a window id, decimal or 0x hexadecimal",
               [](std::string_view text) { return windowId(text).has_value(); });
    const auto* root = app.add_flag("--root");
    // Any option or value it refuses ends here with a usage error, before --help or --version are
    // looked at, so `fogloom --help --scale 9` gives status 2.
    if (const std::string problem = cli::readArguments(app, arguments); !problem.empty()) return usageError(problem);

    CommandLine result;
    // Help is tested before version, so both together give the help.
    if (help->count() > 0) {
        result.out = usage() + "\n" + helpText();
        return result;
    }
    if (version->count() > 0) {
        result.out = std::string("fogloom ") + Version + "\n";
        return result;
    }
    options.fullscreen = fullscreen->count() > 0;
    options.demo = demo->count() > 0;
    options.quiet = quiet->count() > 0;
    options.onRoot = root->count() > 0;
    if (holdOption->count() > 0 && !options.demo) return usageError("--hold needs --demo");
    // Every value below was judged as it was read.
    if (scaleOption->count() > 0) {
        // With neither --scale nor --fullscreen, scale keeps its default of 1; --fullscreen with a
        // --scale uses that scale.
        options.scale = static_cast<int>(cli::wholeNumber(scale, 1, 8).value());
    } else if (options.fullscreen) {
        options.scale = 0;  // the largest that fits
    }
    if (seedOption->count() > 0) options.seed = cli::wholeNumber(seed, LowestSeed, HighestSeed).value();
    if (holdOption->count() > 0) options.holdSeconds = cli::seconds(hold, MostHoldSeconds).value();
    if (windowOption->count() > 0) options.hostWindow = windowId(window).value();
    // A hosted demo draws in a window it doesn't own: only one place may be named, the demo must
    // be asked for, and neither --fullscreen nor --scale may be given. The tests run in that
    // order, so `--root --window-id 5` reports the conflict before a missing --demo.
    if (options.hosted()) {
        const char* name = options.onRoot ? "--root" : "--window-id";
        if (options.hostWindow && options.onRoot) return usageError("--window-id and --root: give one place to draw");
        if (!options.demo)
            return usageError(std::string(name) + " needs --demo: the menus need a keyboard of their own");
        if (options.fullscreen)
            return usageError(std::string("--fullscreen opens a window of its own; not with ") + name);
        if (scaleOption->count() > 0)
            return usageError(std::string("--scale is not for ") + name + ": the size of the window drawn in sets it");
    } else if (options.demo && !options.fullscreen && screensaverWindow != nullptr && *screensaverWindow != '\0') {
        // Started by a screensaver framework that hands its window over in the environment
        // (a scale given as well gives way to the size of that window).
        options.hostWindow = windowId(screensaverWindow);
        // An unreadable id gives status 2 but no usage lines, since the arguments themselves were
        // accepted.
        if (!options.hostWindow) {
            result.status = 2;
            result.err = "fogloom: XSCREENSAVER_WINDOW holds no window id: " + quote(screensaverWindow) + "\n";
            return result;
        }
    }
    // Last, so that nothing is made for a command line that is wrong elsewhere.
    if (saveOption->count() > 0) {
        // An empty value is refused before prepareFolder is asked to make anything.
        if (saveFolder.empty()) return usageError("--save needs a folder");
        const std::string why = files::prepareFolder(saveFolder, PictureSaver::LongestName);
        // An empty reason from prepareFolder means the folder is ready; any other is reported
        // after the folder's name.
        if (!why.empty()) return usageError("cannot save pictures in " + said(saveFolder) + ": " + why);
        options.saveFolder = saveFolder;
    }
    // Reached only when every check has passed; status stays 0 and out and err stay empty.
    result.options = options;
    return result;
}

}  // namespace fogloom
