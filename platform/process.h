// What the process needs from its surroundings before anything else runs.
#pragma once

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

}  // namespace fogloom::platform
