// The process's surroundings on Linux: its standard descriptors and the signals that end it.
#include "platform/system/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <initializer_list>
#include <string>
#include <thread>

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

std::atomic<int>* stopRequest = nullptr;

extern "C" void onStopSignal(int signal) { stopRequest->store(signal); }

}  // namespace

// A terminal is the program's own: its Ctrl+C is meant for the program that runs in it.
void leaveBorrowedConsole() {}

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
        // A line that can't be written changes nothing: the process ends all the same. (While
        // a display is tried, stderr goes to a file: the line goes where last words go.)
        sayLastWords(name + ": stopped by " + signalName(signal) + "\n");
        endBySignal(signal, 128 + signal);
    }).detach();
}

void takeSignalAsDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // Sent to this thread, which lets it in: its default action ends the whole process.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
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

void catchStopRequests(std::atomic<int>& stop) {
    stopRequest = &stop;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that waits (a write into a full pipe) comes back at a signal.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Descriptor 2 is the process's stderr (main made sure of that before anything could take it
// over); the copy kept of it is above the standard three and closed in programs started later.
int silenceStderr() {
    const int kept = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    if (kept >= 0 && null < 0) {
        close(kept);
        return -1;
    }
    return kept;
}

void restoreStderr(int kept) { dup2(kept, STDERR_FILENO); }

void writeAtOnce(int descriptor, const char* bytes, std::size_t length) {
    [[maybe_unused]] const auto written = write(descriptor, bytes, length);
}

}  // namespace fogloom::platform
