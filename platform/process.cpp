#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fogloom::platform {
namespace {

// The hooks, and the lock that the ending holds for good once it has begun. Never destroyed:
// an ending may come while the process returns from main.
std::mutex& hookLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<EndingHook*>& hooks() {
    static auto* registered = new std::vector<EndingHook*>;
    return *registered;
}

// The signals that end the window program: Ctrl+C, SIGTERM and a hang-up.
sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
    return set;
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace

ClosedStreams guardStandardStreams() {
    ClosedStreams closed;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        (fd == 0 ? closed.input : fd == 1 ? closed.output : closed.error) = true;
        // open() takes the lowest free descriptor, which is this one.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    return closed;
}

EndingHook::EndingHook(std::function<void()> work) : work_(std::move(work)) {
    std::lock_guard guard(hookLock());
    hooks().push_back(this);
}

EndingHook::~EndingHook() {
    std::lock_guard guard(hookLock());
    auto& registered = hooks();
    registered.erase(std::remove(registered.begin(), registered.end(), this), registered.end());
}

void endProcess(int status) {
    // Never released: whoever comes second waits here until the process is gone.
    hookLock().lock();
    for (EndingHook* hook : hooks()) hook->work_();
    std::_Exit(status);
}

void endOnStopSignals(const char* program) {
    holdEndSignals();
    std::thread([name = std::string(program)] {
        const int signal = waitForEndSignal();
        const std::string line = name + ": stopped by " + signalName(signal) + "\n";
        // A line that can't be written changes nothing: the process ends all the same.
        [[maybe_unused]] const auto written = write(STDERR_FILENO, line.data(), line.size());
        endProcess(128 + signal);
    }).detach();
}

void holdEndSignals() {
    const sigset_t set = endSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wakeEndSignalWaiter(std::thread& thread) { pthread_kill(thread.native_handle(), SIGHUP); }

int waitForEndSignal() {
    const sigset_t set = endSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    return signal;
}

}  // namespace fogloom::platform
