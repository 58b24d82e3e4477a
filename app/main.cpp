// Fogloom: a window of slowly growing, blurring pictures of grey shapes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/main_loop.h"
#include "platform/process.h"
#include "platform/sdl_platform.h"
#include "surface/presentation.h"
#include "surface/screen.h"

namespace {

constexpr char Usage[] = "usage: fogloom [--scale N] [--fullscreen]\n";

// The window's options from the command line: --scale N (1..8) and --fullscreen. False,
// with the reason, on anything else.
bool readWindowOptions(int argc, char** argv, fogloom::platform::WindowOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fullscreen") {
            options.fullscreen = true;
            continue;
        }
        std::string value;
        if (arg == "--scale") {
            if (i + 1 >= argc) {
                error = "--scale needs a number";
                return false;
            }
            value = argv[++i];
        } else if (arg.rfind("--scale=", 0) == 0) {
            value = arg.substr(8);
        } else {
            error = "unknown option " + arg;
            return false;
        }
        if (value.size() != 1 || value[0] < '1' || value[0] > '8') {
            error = "--scale takes a whole number from 1 to 8, not \"" + value + "\"";
            return false;
        }
        options.scale = value[0] - '0';
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    fogloom::platform::guardStandardStreams();
    fogloom::platform::WindowOptions options;
    std::string error;
    if (!readWindowOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "fogloom: %s\n%s", error.c_str(), Usage);
        return 2;
    }
    fogloom::platform::SdlPlatform platform(fogloom::screenFeed(), options);
    if (!platform.start(error)) {
        std::fprintf(stderr, "fogloom: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    fogloom::platform::install(platform);

    // The window is served on this thread; the program itself runs on its own.
    int status = 0;
    std::thread program([&] {
        status = fogloom::runProgram();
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
