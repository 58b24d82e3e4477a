// The process's endings on Windows. (Ctrl+C reaching fogloom-render.exe is checked end to end
// under Wine, which hands a SIGINT to a console program as Ctrl+C: tests/windows/.)
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "platform/system/process.h"

namespace fogloom::platform {
namespace {

using namespace std::chrono_literals;

TEST(ProcessWindowsTest, AWaiterForTheEndIsWokenWithoutAnEvent) {
    holdEndSignals();
    std::promise<int> got;
    std::thread waiter([&] { got.set_value(waitForEndSignal()); });
    auto result = got.get_future();
    EXPECT_EQ(result.wait_for(200ms), std::future_status::timeout) << "nothing came yet";
    wakeEndSignalWaiter(waiter);
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    const int woken = result.get();
    EXPECT_NE(woken, SIGINT);
    EXPECT_NE(woken, SIGTERM);
    waiter.join();
}

}  // namespace
}  // namespace fogloom::platform
