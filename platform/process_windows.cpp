// The process's surroundings on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace fogloom::platform {
namespace {

// Where the program's last words go: stderr, or, while a QuietStderr lives, the descriptor
// that stderr was saved to.
std::atomic<int> messageDescriptor{2};

std::atomic<int>* stopRequest = nullptr;

// Runs on a thread of its own that the system starts for the console's event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: stopRequest->store(SIGINT); return TRUE;
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT: stopRequest->store(SIGTERM); return TRUE;
        default: return FALSE;
    }
}

bool given(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void guardStandardStreams() {
    // A windowed program gets no standard handles from a console it is started in: it takes
    // the console of the program that started it, if there is one, so that the usage, the
    // version and the messages appear there. Handles that were given (a file, a pipe) stay.
    const bool out = given(STD_OUTPUT_HANDLE);
    const bool err = given(STD_ERROR_HANDLE);
    if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out) (void)std::freopen("CONOUT$", "w", stdout);
        if (!err) (void)std::freopen("CONOUT$", "w", stderr);
    }
    // Whatever is still missing writes to, or reads from, nothing.
    if (_get_osfhandle(0) < 0) (void)std::freopen("NUL", "r", stdin);
    if (_get_osfhandle(1) < 0) (void)std::freopen("NUL", "w", stdout);
    if (_get_osfhandle(2) < 0) (void)std::freopen("NUL", "w", stderr);
    // Binary: what the programs write is the same bytes on every system. Standard error
    // unbuffered, as everywhere else: a message is out when the call returns.
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void catchStopRequests(std::atomic<int>& stop) {
    stopRequest = &stop;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

QuietStderr::QuietStderr() : saved_(_dup(2)) {
    const int null = _open("NUL", _O_WRONLY | _O_BINARY);
    if (saved_ >= 0 && null >= 0) {
        messageDescriptor = saved_;
        _dup2(null, 2);
    }
    if (null >= 0) _close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    _dup2(saved_, 2);
    messageDescriptor = 2;
}

void endNow(const char* message, std::size_t length) {
    [[maybe_unused]] const int written = _write(messageDescriptor.load(), message, static_cast<unsigned>(length));
    std::_Exit(1);
}

}  // namespace fogloom::platform
