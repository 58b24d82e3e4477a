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
#include "platform/process.h"
#include "platform/sdl_platform.h"
#include "surface/presentation.h"
#include "surface/screen.h"

int main(int argc, char** argv) {
    const fogloom::platform::ClosedStreams closed = fogloom::platform::guardStandardStreams();
    const fogloom::CommandLine commandLine = fogloom::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!commandLine.options) {
        // An answer (--help, --version) that could not be written whole is no success.
        if (!commandLine.out.empty()) return fogloom::cli::answer("fogloom", commandLine.out, closed.output);
        std::fputs(commandLine.err.c_str(), stderr);
        return commandLine.status;
    }
    const fogloom::Options& options = *commandLine.options;

    fogloom::platform::SdlPlatform platform(
        fogloom::screenFeed(),
        fogloom::platform::WindowOptions{options.scale, options.fullscreen, fogloom::WindowIconSize,
                                         fogloom::drawIcon(fogloom::WindowIconSize)});
    std::string error;
    if (!platform.start(error)) {
        std::fprintf(stderr, "fogloom: cannot open a window: %s\n", error.c_str());
        return 1;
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
        std::fprintf(stderr, "fogloom: %s\n", error.c_str());
        std::fflush(stderr);
        // The program's thread may be anywhere; end without running anything more.
        std::_Exit(1);
    }
    program.join();
    return status;
}
