// The millisecond pause on Linux.
#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

#include "platform/system/pause.h"

namespace fogloom::platform {

void pauseMs(int ms) {
    if (ms <= 0) return;
    // One wait to an absolute deadline: a signal that interrupts it resumes towards the same
    // deadline instead of starting the pause afresh.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void useFineTimerSlack() {
    // The kernel may let a sleeping thread wake up to 50 us late by default, to gather wake-ups;
    // the program's pauses are short and many, so it asks for the least slack there is.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace fogloom::platform
