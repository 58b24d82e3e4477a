// The process's surroundings on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "platform/process.h"

namespace fogloom::platform {
namespace {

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

ClosedStreams guardStandardStreams() {
    // A windowed program gets no standard handles from a console it is started in: it takes
    // the console of the program that started it, if there is one, so that the usage, the
    // version and the messages appear there. Handles that were given (a file, a pipe) stay.
    const bool out = given(STD_OUTPUT_HANDLE);
    const bool err = given(STD_ERROR_HANDLE);
    if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out) (void)std::freopen("CONOUT$", "w", stdout);
        if (!err) (void)std::freopen("CONOUT$", "w", stderr);
    }
    // Whatever is still missing reads from, or writes to, nothing.
    ClosedStreams closed;
    if (_get_osfhandle(0) < 0) closed.input = std::freopen("NUL", "r", stdin) != nullptr;
    if (_get_osfhandle(1) < 0) closed.output = std::freopen("NUL", "w", stdout) != nullptr;
    if (_get_osfhandle(2) < 0) closed.error = std::freopen("NUL", "w", stderr) != nullptr;
    // Binary: what the programs write is the same bytes on every system. Standard error
    // unbuffered, as everywhere else: a message is out when the call returns.
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return closed;
}

void catchStopRequests(std::atomic<int>& stop) {
    stopRequest = &stop;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int silenceStderr() {
    const int kept = _dup(2);
    const int null = _open("NUL", _O_WRONLY | _O_BINARY);
    if (kept >= 0 && null >= 0) _dup2(null, 2);
    if (null >= 0) _close(null);
    if (kept >= 0 && null < 0) {
        _close(kept);
        return -1;
    }
    return kept;
}

void restoreStderr(int kept) { _dup2(kept, 2); }

void writeAtOnce(int descriptor, const char* bytes, std::size_t length) {
    [[maybe_unused]] const int written = _write(descriptor, bytes, static_cast<unsigned>(length));
}

}  // namespace fogloom::platform
