// What the process takes from the browser: standard streams that are the page's console, and
// no signals at all (the page going away ends everything at once).
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/system/process.h"

namespace fogloom::platform {
namespace {

// The one wake-up waitForEndSignal() can have here.
struct Waiter {
    std::mutex lock;
    std::condition_variable woken;
    bool awake = false;
};

Waiter& waiter() {
    static auto* one = new Waiter;
    return *one;
}

}  // namespace

// The page's console takes what the program writes: none of its streams is ever closed.
ClosedStreams guardStandardStreams() { return {}; }

// The page has no console.
void leaveBorrowedConsole() {}

// Nothing sends the page a stop signal.
void endOnStopSignals(const char*) {}

void holdEndSignals() {}

// No signal ends the page: endBySignal ends with its status.
void takeSignalAsDefault(int) {}

int waitForEndSignal() {
    Waiter& w = waiter();
    std::unique_lock hold(w.lock);
    w.woken.wait(hold, [&] { return w.awake; });
    w.awake = false;
    return SIGHUP;
}

void wakeEndSignalWaiter(std::thread&) {
    Waiter& w = waiter();
    {
        std::lock_guard hold(w.lock);
        w.awake = true;
    }
    w.woken.notify_all();
}

// Nothing asks the page to stop; it goes with the tab.
void catchStopRequests(std::atomic<int>&) {}

// The page's console takes the sound library's words as they come.
int silenceStderr() { return -1; }
void restoreStderr(int) {}

void writeAtOnce(int descriptor, const char* bytes, std::size_t length) {
    [[maybe_unused]] const auto written = write(descriptor, bytes, length);
}

}  // namespace fogloom::platform
