// The process's surroundings on POSIX systems.
#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace fogloom::platform {
namespace {

// Where the program's last words go: stderr, or, while a QuietStderr lives, the descriptor
// that stderr was saved to.
std::atomic<int> messageDescriptor{STDERR_FILENO};

std::atomic<int>* stopRequest = nullptr;

extern "C" void onStopSignal(int signal) { stopRequest->store(signal); }

}  // namespace

void guardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // open() takes the lowest free descriptor, which is this one.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void catchStopRequests(std::atomic<int>& stop) {
    stopRequest = &stop;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Descriptor 2 is the process's stderr (main made sure of that before anything could take it
// over); while it points to /dev/null, the program's own last words go to the copy kept of it.
QuietStderr::QuietStderr() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) {
        messageDescriptor = saved_;
        dup2(null, STDERR_FILENO);
    }
    if (null >= 0) close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    messageDescriptor = STDERR_FILENO;
    // The copy stays open: a last word may be on its way to it from the window thread.
}

void endNow(const char* message, std::size_t length) {
    [[maybe_unused]] const auto written = write(messageDescriptor.load(), message, length);
    std::_Exit(1);
}

}  // namespace fogloom::platform
