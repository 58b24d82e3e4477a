// What the process needs from its surroundings before anything else runs, and its standard
// error. One file per operating system: process_posix.cpp, process_windows.cpp.
#pragma once

#include <atomic>
#include <cstddef>

namespace fogloom::platform {

// Makes descriptors 0, 1 and 2 safe to use however the program was started: each one that
// is closed is opened on /dev/null, so that no connection or file the program opens later
// lands on a standard descriptor (where a write meant for stderr would corrupt it), and a
// write to a closed pipe fails with EPIPE instead of ending the process. Call first thing
// in main, before any thread or library starts.
// (On Windows, where a windowed program starts without standard handles, it borrows the
// console of the program that started it, if any, so that its words reach that console.)
void guardStandardStreams();

// From now on a request to stop (SIGINT or SIGTERM; on Windows Ctrl+C, or Ctrl+Break and the
// console closing) sets `stop` to the number of the signal (SIGINT, SIGTERM) instead of
// ending the process, which then finishes what it must and ends on its own.
void catchStopRequests(std::atomic<int>& stop);

// While one lives, what is written to standard error goes nowhere: sound libraries report a
// machine without sound card at length, and the program says it once, in its own words,
// instead. The program's last words (endNow) still reach the real standard error.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

// Writes `message` to the real standard error and ends the process at once with status 1,
// running nothing more: for when the window system is gone and the program's own thread
// might be anywhere. Safe to call from any thread.
[[noreturn]] void endNow(const char* message, std::size_t length);

}  // namespace fogloom::platform
