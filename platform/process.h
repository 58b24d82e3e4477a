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
// in main, before any thread or library starts. Says which of them were closed: what the
// program writes there now goes to /dev/null, and reaches nobody.
// (On Windows, where a windowed program starts without standard handles, it first borrows
// the console of the program that started it, if any, so that its words reach that console.)
struct ClosedStreams {
    bool input = false, output = false, error = false;
};
ClosedStreams guardStandardStreams();

// From now on a request to stop (SIGINT or SIGTERM; on Windows Ctrl+C, or Ctrl+Break and the
// console closing) sets `stop` to the number of the signal (SIGINT, SIGTERM) instead of
// ending the process, which then finishes what it must and ends on its own.
void catchStopRequests(std::atomic<int>& stop);

// Points descriptor 2 at the null device and returns a descriptor that still reaches what
// it was, or -1 (and nothing changes) when that can't be done.
int silenceStderr();
// Points descriptor 2 back at what silenceStderr() kept. The kept descriptor stays open.
void restoreStderr(int kept);

// Writes `length` bytes to a descriptor at once, past any buffer or lock of the C library:
// for last words from whatever thread, while another may hold stdio's lock.
void writeAtOnce(int descriptor, const char* bytes, std::size_t length);

}  // namespace fogloom::platform
