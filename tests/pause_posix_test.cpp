// The millisecond pause on POSIX systems: signals and the kernel's timer slack.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/system/pause.h"

namespace fogloom {
namespace {

// A clock for a pause whose waits signals cut short: one comes every `signalEveryNs`
// (none for 0). Its time moves only as the pause waits; it keeps every deadline waited for.
class SignalledClock final : public platform::PauseClock {
public:
    SignalledClock(std::int64_t startNs, std::int64_t signalEveryNs)
        : now_(startNs), every_(signalEveryNs), nextSignal_(startNs + signalEveryNs) {}
    std::int64_t nowNs() override { return now_; }
    bool waitUntilNs(std::int64_t deadlineNs) override {
        deadlines.push_back(deadlineNs);
        if (every_ > 0 && nextSignal_ < deadlineNs) {
            now_ = std::max(now_, nextSignal_);
            nextSignal_ += every_;
            return false;
        }
        now_ = std::max(now_, deadlineNs);
        return true;
    }
    std::vector<std::int64_t> deadlines;

private:
    std::int64_t now_, every_, nextSignal_;
};

// Signals that arrive during a pause neither cut it short nor start it afresh.
TEST(PauseTest, APauseInterruptedBySignalsStillLastsItsTime) {
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &quiet, &previous), 0);  // no SA_RESTART: the sleep sees EINTR
    itimerval every2ms{{0, 2000}, {0, 2000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every2ms, nullptr), 0);
    const auto start = std::chrono::steady_clock::now();
    platform::pauseMs(30);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(elapsed, std::chrono::milliseconds(30));

    // On a clock that moves only as the pause waits, the pause ends exactly at its deadline,
    // its length after it began: never later, as a pause begun again at each signal would.
    // It waits once, and once more for each signal before the deadline.
    constexpr std::int64_t Ms = 1000000, Start = 7'000'000'123;
    const struct {
        int ms;
        std::int64_t signalEveryNs;
        std::size_t waits;
    } cases[] = {
        {30, 2 * Ms, 15},     // signals at 2, 4, ... 28 ms
        {30, 7 * Ms, 5},      // at 7, 14, 21, 28 ms
        {30, 10 * Ms, 3},     // at 10 and 20 ms; the one at 30 ms comes as the pause ends
        {30, 0, 1},           // no signal
        {1, 2 * Ms, 1},       // none before the deadline
        {30, Ms / 2, 60},     // two a millisecond: 59 before the deadline
        {1500, 400 * Ms, 4},  // at 400, 800, 1200 ms: a deadline past a whole second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ms << " ms, a signal every " << c.signalEveryNs << " ns");
        SignalledClock clock(Start, c.signalEveryNs);
        platform::pauseMs(c.ms, clock);
        EXPECT_EQ(clock.nowNs(), Start + c.ms * Ms) << "ends at its deadline, neither earlier nor later";
        EXPECT_EQ(clock.deadlines, std::vector<std::int64_t>(c.waits, Start + c.ms * Ms));
    }
    for (const int ms : {0, -5}) {
        SignalledClock clock(Start, 2 * Ms);
        platform::pauseMs(ms, clock);
        EXPECT_EQ(clock.nowNs(), Start) << ms;
        EXPECT_TRUE(clock.deadlines.empty()) << ms;
    }
}

TEST(PauseTest, FineTimerSlackAppliesToTheCallingThread) {
    // From a thread with the kernel's usual 50 us, whatever earlier tests did to this one.
    long slack = -1, starterSlack = -1;
    std::thread starter([&] {
        prctl(PR_SET_TIMERSLACK, 50000UL, 0UL, 0UL, 0UL);
        std::thread program([&] {
            platform::useFineTimerSlack();
            slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        });
        program.join();
        starterSlack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    });
    starter.join();
    EXPECT_EQ(slack, 1);
    EXPECT_EQ(starterSlack, 50000) << "other threads keep theirs";
}

}  // namespace
}  // namespace fogloom
