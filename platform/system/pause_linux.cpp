// The millisecond pause on Linux.
#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

#include "platform/system/pause.h"

namespace fogloom::platform {
namespace {

constexpr std::int64_t NsPerSecond = 1000000000;

// The monotonic clock, and a wait to an absolute time on it: a signal that interrupts the
// wait leaves the deadline as it was, for the next wait.
class MonotonicClock final : public PauseClock {
public:
    std::int64_t nowNs() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return std::int64_t{now.tv_sec} * NsPerSecond + now.tv_nsec;
    }
    bool waitUntilNs(std::int64_t deadlineNs) override {
        timespec deadline{};
        deadline.tv_sec = static_cast<time_t>(deadlineNs / NsPerSecond);
        deadline.tv_nsec = static_cast<long>(deadlineNs % NsPerSecond);
        return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != EINTR;
    }
};

}  // namespace

void pauseMs(int ms) {
    MonotonicClock clock;
    pauseMs(ms, clock);
}

void useFineTimerSlack() {
    // The kernel may let a sleeping thread wake up to 50 us late by default, to gather wake-ups;
    // the program's pauses are short and many, so it asks for the least slack there is.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace fogloom::platform
