// The millisecond pause on POSIX systems: signals and the kernel's timer slack.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>

#include <chrono>
#include <thread>

#include "platform/system/pause.h"

namespace fogloom {
namespace {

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
