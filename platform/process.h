// What the process needs from its surroundings before anything else runs, and how it ends
// when it can't end by returning from main.
#pragma once

#include <functional>
#include <thread>

namespace fogloom::platform {

// Makes descriptors 0, 1 and 2 safe to use however the program was started: each one that
// is closed is opened on /dev/null, so that no connection or file the program opens later
// lands on a standard descriptor (where a write meant for stderr would corrupt it), and a
// write to a closed pipe fails with EPIPE instead of ending the process. Call first thing
// in main, before any thread or library starts. Says which of them were closed: what the
// program writes there now goes to /dev/null, and reaches nobody.
struct ClosedStreams {
    bool input = false, output = false, error = false;
};
ClosedStreams guardStandardStreams();

// Ends the process with `status` at once, wherever its threads are: the ending hooks run,
// then the process ends without running destructors or flushing streams. The first caller
// ends it; a second caller, on another thread, waits for that end.
[[noreturn]] void endProcess(int status);

// Work that must be done however the process ends, its abrupt endings included (which run
// no destructors): registered for as long as the object lives. The work runs once, on the
// thread that ends the process; removing a hook while the process ends waits for that end.
class EndingHook {
public:
    explicit EndingHook(std::function<void()> work);
    ~EndingHook();
    EndingHook(const EndingHook&) = delete;
    EndingHook& operator=(const EndingHook&) = delete;

private:
    friend void endProcess(int status);
    std::function<void()> work_;
};

// SIGINT, SIGTERM and SIGHUP end the process as its other abrupt endings do: one line,
// "PROGRAM: stopped by SIGTERM", on stderr, then endProcess(128 + the signal's number). The
// signals are taken by a thread of their own, never in the middle of the program's work. Call
// on the main thread before any other thread starts, so that every thread leaves them to it.
void endOnStopSignals(const char* program);

// For a program that a screensaver framework starts and ends with a signal: SIGTERM, SIGINT
// and SIGHUP are held back from the calling thread and every thread it starts later (call
// it before any starts), and wait for waitForEndSignal() instead of ending the process.
void holdEndSignals();
// Returns the number of the first of those signals to come, once it has come.
int waitForEndSignal();
// Makes waitForEndSignal() return in `thread`, which waits in it, as if SIGHUP had come.
void wakeEndSignalWaiter(std::thread& thread);

}  // namespace fogloom::platform
