// Fogloom: a window of slowly growing, blurring pictures of grey shapes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "app/options.h"
#include "cli/command_line.h"
#include "layers/icon.h"
#include "platform/system/process.h"
#include "platform/window/sdl_platform.h"
#include "surface/presentation.h"
#include "surface/screen.h"

namespace {

// What the program is called in what it says.
constexpr const char* Program = "fogloom";

}  // namespace

int main(int argc, char** argv) {
    const fogloom::platform::ClosedStreams closed = fogloom::platform::guardStandardStreams();
    const fogloom::CommandLine commandLine =
        fogloom::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::getenv("XSCREENSAVER_WINDOW"));
    if (!commandLine.options) {
        // An answer (--help, --version) that could not be written whole is no success.
        if (!commandLine.out.empty()) return fogloom::cli::answer(Program, commandLine.out, closed.output);
        std::fputs(commandLine.err.c_str(), stderr);
        return commandLine.status;
    }
    const fogloom::Options& options = *commandLine.options;
    // Drawn in another program's window, the program is a screensaver that its framework
    // ends with a signal: a normal end, with status 0 and the window left as it is.
    // Otherwise Ctrl+C, SIGTERM and a hang-up end the program as its other endings do, with
    // one line; no thread is interrupted half way through a file.
    if (options.hosted())
        fogloom::platform::holdEndSignals();
    else
        fogloom::platform::endOnStopSignals(Program);

    fogloom::platform::SdlPlatform platform(
        Program, fogloom::screenFeed(),
        fogloom::platform::WindowOptions{options.scale, options.fullscreen, fogloom::WindowIconSize,
                                         fogloom::drawIcon(fogloom::WindowIconSize)});
    std::string error;
    if (!platform.start(error)) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", Program, error.c_str());
        return 1;
    }
    std::thread ender;  // ends the program on a signal, when drawn in another program's window
    if (options.hosted()) {
        if (!platform.showInHost(options.hostWindow, error)) {
            std::fprintf(stderr, "%s: %s\n", Program, error.c_str());
            return 2;
        }
        ender = std::thread([&platform] {
            fogloom::platform::waitForEndSignal();
            fogloom::requestEnd();
            platform.finish();
        });
    }
    fogloom::platform::install(platform);

    // The window is served on this thread; the program itself runs on its own.
    int status = 0;
    std::thread program([&] {
        status = fogloom::runProgram(options);
        fogloom::closeScreen();
        platform.finish();
    });
    if (!platform.serve(error)) {
        std::fprintf(stderr, "%s: %s\n", Program, error.c_str());
        std::fflush(stderr);
        // The program's thread may be anywhere; end without running anything more than the
        // ending's own work (the saver's temporaries).
        fogloom::platform::endProcess(1);
    }
    if (!platform.farewell().empty()) {
        std::fprintf(stderr, "%s: %s\n", Program, platform.farewell().c_str());
        fogloom::requestEnd();
    }
    program.join();
    if (ender.joinable()) {
        // Done with the platform before it goes, whether a signal came or not.
        fogloom::platform::wakeEndSignalWaiter(ender);
        ender.join();
    }
    return status;
}
