// The process's surroundings on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/system/process.h"

namespace fogloom::platform {
namespace {

// What a console's events do: nothing of ours yet; set a flag the program looks at
// (catchStopRequests); end the process (endOnStopSignals); or be kept for
// waitForEndSignal (holdEndSignals).
enum class Mode { None, Flag, End, Hold };

// Read by the handler, which the system runs on a thread of its own for every event.
std::atomic<Mode> mode{Mode::None};
std::atomic<int>* stopRequest = nullptr;
std::string* programName = nullptr;  // set once, never freed: an event may come while main returns

// What waitForEndSignal waits for.
std::mutex& heldLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::condition_variable& heldCame() {
    static auto* came = new std::condition_variable;
    return *came;
}
int heldSignal = 0;  // under heldLock

// A wake-up that no console event gives: waitForEndSignal returns it as POSIX systems return
// their hang-up.
constexpr int Woken = 1;

// Ctrl+C is SIGINT; Ctrl+Break, the console window closing, the user logging off and the
// system shutting down are SIGTERM; 0 for any other event.
int signalOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return SIGINT;
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: return SIGTERM;
        default: return 0;
    }
}

// After these events Windows ends the process as soon as the handler returns (or when it has
// waited long enough): whatever the ending must do is done before the handler returns.
bool endsOnReturn(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// For such an event, once the program knows of it: the handler stays until the program has
// finished (its pending files dropped, its last line said) and ends the process itself.
BOOL keepUntilTheEnd(DWORD event) {
    while (endsOnReturn(event)) Sleep(INFINITE);
    return TRUE;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    const int signal = signalOf(event);
    if (signal == 0) return FALSE;
    switch (mode.load()) {
        case Mode::None: return FALSE;
        case Mode::Flag: stopRequest->store(signal); return keepUntilTheEnd(event);
        case Mode::End: {
            // The ending runs here, on the handler's thread, and ends the process before the
            // handler could return.
            const std::string line = *programName + ": stopped by " + (signal == SIGINT ? "SIGINT" : "SIGTERM") + "\n";
            // A line that can't be written changes nothing: the process ends all the same.
            writeAtOnce(2, line.data(), line.size());
            endProcess(128 + signal);
        }
        case Mode::Hold: {
            {
                std::lock_guard guard(heldLock());
                if (heldSignal == 0) heldSignal = signal;
            }
            heldCame().notify_all();
            return keepUntilTheEnd(event);
        }
    }
    return FALSE;
}

void handleConsoleEvents(Mode wanted) {
    mode.store(wanted);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool given(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A descriptor on the device `name` (CONOUT$, NUL), opened through the system's own call;
// -1 when it can't be.
int openDevice(const wchar_t* name, bool write) {
    const HANDLE device = CreateFileW(name, write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return -1;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(device), write ? _O_WRONLY : _O_RDONLY);
    if (descriptor < 0) CloseHandle(device);
    return descriptor;
}

// Points the standard descriptor `standard` (0, 1 or 2), and so its stream, at the device
// `name`. The C runtime keeps a standard descriptor that had no handle open on none, so the
// stream goes on writing to it.
bool pointAt(int standard, const wchar_t* name, bool write) {
    const int device = openDevice(name, write);
    if (device < 0) return false;
    const bool pointed = device == standard || _dup2(device, standard) == 0;
    if (device != standard) _close(device);
    return pointed;
}

// The console of the program that started this one, taken by guardStandardStreams only to say
// the program's words in: descriptors 1 and 2 point there, and which of them.
bool consoleBorrowed = false;
bool outputOnConsole = false, errorOnConsole = false;

// Whether the console launcher started this program and waits for it; said once, and not
// handed on to what this program might start.
bool consoleWaits() {
    wchar_t value[2] = {};
    const DWORD length = GetEnvironmentVariableW(ConsoleWaitsVariable, value, 2);
    SetEnvironmentVariableW(ConsoleWaitsVariable, nullptr);
    return length == 1 && value[0] == L'1';
}

}  // namespace

ClosedStreams guardStandardStreams() {
    // A windowed program gets no standard handles from a console it is started in: it takes
    // the console of the program that started it, if there is one, so that the usage, the
    // version and the messages appear there. Handles that were given (a file, a pipe) stay.
    // Started by the console launcher, the program shares its console (the launcher's handles
    // to it are this program's too): the console's Ctrl+C then reaches the program.
    const bool out = given(STD_OUTPUT_HANDLE);
    const bool err = given(STD_ERROR_HANDLE);
    if (consoleWaits()) {
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            if (!out) pointAt(1, L"CONOUT$", true);
            if (!err) pointAt(2, L"CONOUT$", true);
        }
    } else if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        consoleBorrowed = true;
        outputOnConsole = !out && pointAt(1, L"CONOUT$", true);
        errorOnConsole = !err && pointAt(2, L"CONOUT$", true);
    }
    // Whatever is still missing reads from, or writes to, nothing.
    ClosedStreams closed;
    if (_get_osfhandle(0) < 0) closed.input = pointAt(0, L"NUL", false);
    if (_get_osfhandle(1) < 0) closed.output = pointAt(1, L"NUL", true);
    if (_get_osfhandle(2) < 0) closed.error = pointAt(2, L"NUL", true);
    // Binary: what the programs write is the same bytes on every system. Standard error
    // unbuffered, as everywhere else: a message is out when the call returns.
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return closed;
}

void leaveBorrowedConsole() {
    if (!consoleBorrowed) return;
    consoleBorrowed = false;
    std::fflush(stdout);
    if (outputOnConsole) pointAt(1, L"NUL", true);
    if (errorOnConsole) pointAt(2, L"NUL", true);
    FreeConsole();
}

void endOnStopSignals(const char* program) {
    programName = new std::string(program);
    handleConsoleEvents(Mode::End);
}

void holdEndSignals() { handleConsoleEvents(Mode::Hold); }

// Windows' console events are no signals a parent could see: endBySignal ends with its status.
void takeSignalAsDefault(int) {}

int waitForEndSignal() {
    std::unique_lock guard(heldLock());
    heldCame().wait(guard, [] { return heldSignal != 0; });
    return heldSignal;
}

void wakeEndSignalWaiter(std::thread&) {
    {
        std::lock_guard guard(heldLock());
        if (heldSignal == 0) heldSignal = Woken;
    }
    heldCame().notify_all();
}

void catchStopRequests(std::atomic<int>& stop) {
    stopRequest = &stop;
    handleConsoleEvents(Mode::Flag);
}

int silenceStderr() {
    const int kept = _dup(2);
    const int null = openDevice(L"NUL", true);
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
