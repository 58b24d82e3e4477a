// The millisecond pause in the browser. Emscripten's clock_nanosleep takes any deadline for a
// length of time, so the pause waits for the length; no signal interrupts it here.
#include <chrono>
#include <thread>

#include "platform/system/pause.h"

namespace fogloom::platform {

void pauseMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The browser has no timer slack to set.
void useFineTimerSlack() {}

}  // namespace fogloom::platform
