// The window program run with its options: the entry of fogloom and of fogloom.scr.
#include "app/window_program.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/main_loop.h"
#include "layers/icon.h"
#include "platform/system/process.h"
#include "platform/window/sdl_platform.h"
#include "surface/presentation.h"
#include "surface/screen.h"

namespace fogloom {
namespace {

// What the program is called in what it says.
constexpr const char* Program = "fogloom";
// How long a screensaver's ending signal waits for the program to end on its own.
constexpr auto EndingGrace = std::chrono::milliseconds(600);

}  // namespace

int runWindowProgram(const Options& options) {
    // The window lives on its own from here: a console that merely started it has no say.
    platform::leaveBorrowedConsole();
    // Drawn in another program's window, the program is a screensaver that its framework
    // ends with a signal: a normal end, with status 0 and the window left as it is.
    // Otherwise Ctrl+C, SIGTERM and a hang-up end the program as its other endings do, with
    // one line; no thread is interrupted half way through a file.
    if (options.hosted())
        platform::holdEndSignals();
    else
        platform::endOnStopSignals(Program);

    // Made here and let go explicitly, so that a screensaver's ending can see it go.
    std::optional<platform::SdlPlatform> window;
    window.emplace(
        Program, screenFeed(),
        platform::WindowOptions{options.scale, options.fullscreen, WindowIconSize, drawIcon(WindowIconSize)});
    platform::SdlPlatform& platform = *window;
    std::string error;
    if (!platform.start(error)) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", Program, error.c_str());
        return 1;
    }
    std::thread ender;  // ends the program on a signal, when drawn in another program's window
    // The window is let go (its display connections closed) and the program is about to end:
    // the ender has nothing left to wait for.
    std::promise<void> done;
    std::mutex windowLock;  // held while the ender asks the window to finish, and while it goes
    bool windowGone = false;
    if (options.hosted()) {
        if (!platform.showInHost(options.hostWindow, error)) {
            std::fprintf(stderr, "%s: %s\n", Program, error.c_str());
            return 2;
        }
        ender = std::thread([&, ended = done.get_future()] {
            platform::waitForEndSignal();
            if (ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
            requestEnd();
            {
                std::lock_guard hold(windowLock);
                if (!windowGone) platform.finish();
            }
            // A display server that stopped answering holds the window's thread in its call
            // (drawing, or closing the connection) for as long as it pleases: the framework's
            // signal ends the program all the same, with what must be done on any ending (the
            // saver's temporaries) and status 0.
            if (ended.wait_for(EndingGrace) == std::future_status::timeout) platform::endProcess(0);
        });
    }
    platform::install(platform);

    // The window is served on this thread; the program itself runs on its own.
    int status = 0;
    std::thread program([&] {
        status = runProgram(options);
        closeScreen();
        platform.finish();
    });
    if (!platform.serve(error)) {
        std::fprintf(stderr, "%s: %s\n", Program, error.c_str());
        std::fflush(stderr);
        // The program's thread may be anywhere; end without running anything more than the
        // ending's own work (the saver's temporaries).
        platform::endProcess(1);
    }
    if (!platform.farewell().empty()) {
        std::fprintf(stderr, "%s: %s\n", Program, platform.farewell().c_str());
        requestEnd();
    }
    program.join();
    if (ender.joinable()) {
        {
            std::lock_guard hold(windowLock);
            windowGone = true;
        }
        window.reset();
        done.set_value();
        platform::wakeEndSignalWaiter(ender);
        ender.join();
    }
    return status;
}

}  // namespace fogloom
