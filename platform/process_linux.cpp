// What the process takes from a POSIX system: its standard descriptors, and the signals that
// end it.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>
#include <string>
#include <thread>

#include "platform/process.h"

namespace fogloom::platform {
namespace {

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
