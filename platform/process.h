// What the process needs from its surroundings before anything else runs.
#pragma once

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

// For a program that a screensaver framework starts and ends with a signal: SIGTERM, SIGINT
// and SIGHUP are held back from the calling thread and every thread it starts later (call
// it before any starts), and wait for waitForEndSignal() instead of ending the process.
void holdEndSignals();
// Returns the number of the first of those signals to come, once it has come.
int waitForEndSignal();
// Makes waitForEndSignal() return in `thread`, which waits in it, as if SIGHUP had come.
void wakeEndSignalWaiter(std::thread& thread);

}  // namespace fogloom::platform
