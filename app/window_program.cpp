// The window program run with its options: the entry of fogloom and of fogloom.scr.
#include "app/window_program.h"

#include <atomic>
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

// Drawn in another program's window, the program is a screensaver that its framework ends with
// a signal (SIGTERM, SIGINT or SIGHUP): a clean end, with the window left as it is, then the
// end by that signal that the framework expects. The signal is taken by a thread of its own
// from the moment this is made, before the program reaches for its display: a display server
// that stalls while the program connects to it, or while it draws, must not keep the
// framework waiting.
class HostedEnding {
public:
    HostedEnding() {
        platform::holdEndSignals();
        taker_ = std::thread([this, ended = done_.get_future()]() mutable { take(std::move(ended)); });
    }
    // The window the program draws in, once it is in its host; nullptr once it goes.
    void shownIn(platform::SdlPlatform* window) {
        std::lock_guard hold(lock_);
        shown_ = window;
    }
    // Lets the taker go, once the window is let go and the program is about to end; says
    // which signal ended the program, or 0.
    int release() {
        if (!taker_.joinable()) return signal_;
        done_.set_value();
        platform::wakeEndSignalWaiter(taker_);
        taker_.join();
        return signal_;
    }
    ~HostedEnding() { release(); }
    HostedEnding(const HostedEnding&) = delete;
    HostedEnding& operator=(const HostedEnding&) = delete;

private:
    void take(std::future<void> ended) {
        const int signal = platform::waitForEndSignal();
        if (ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
        signal_ = signal;
        {
            std::lock_guard hold(lock_);
            // No window in its host (not yet, or no longer): nothing drawn waits to finish.
            if (shown_ == nullptr) platform::endBySignal(signal, 0);
            requestEnd();
            shown_->finish();
        }
        // A display server that stopped answering holds the window's thread in its call
        // (drawing, or closing the connection) for as long as it pleases: the signal ends the
        // program all the same, with what must be done on any ending (the saver's temporaries).
        if (ended.wait_for(EndingGrace) == std::future_status::timeout) platform::endBySignal(signal, 0);
    }

    std::promise<void> done_;  // set once the taker has nothing left to wait for
    std::mutex lock_;          // held while the taker asks the window to finish
    platform::SdlPlatform* shown_ = nullptr;
    std::atomic<int> signal_{0};
    std::thread taker_;
};

}  // namespace

int runWindowProgram(const Options& options) {
    // The window lives on its own from here: a console that merely started it has no say.
    platform::leaveBorrowedConsole();
    // In its own windows, Ctrl+C, SIGTERM and a hang-up end the program as its other endings
    // do, with one line; no thread is interrupted half way through a file.
    std::optional<HostedEnding> hostedEnding;
    if (options.hosted())
        hostedEnding.emplace();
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
    if (hostedEnding) {
        if (!platform.showInHost(options.hostWindow, error)) {
            std::fprintf(stderr, "%s: %s\n", Program, error.c_str());
            return 2;
        }
        hostedEnding->shownIn(&platform);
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
    if (hostedEnding) {
        // Let go outside the ending's lock: closing the connections may wait on a stalled
        // display, and a signal meanwhile ends the program at once.
        hostedEnding->shownIn(nullptr);
        window.reset();
        if (const int signal = hostedEnding->release(); signal != 0) platform::endBySignal(signal, status);
    }
    return status;
}

}  // namespace fogloom
