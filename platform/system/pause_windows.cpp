// The millisecond pause on Windows.
//
// Sleep() wakes on the system's timer tick, 15.6 ms by default, which would stretch every
// 1 ms pause of a picture sixteenfold. Each thread that pauses gets a high-resolution
// waitable timer (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 and later), which
// keeps its deadline to well under a millisecond without changing the tick of the whole
// system. Where the system refuses such a timer, the program asks for a 1 ms tick instead
// (timeBeginPeriod(1), for the rest of the process's life) and waits on a plain timer.
#include <windows.h>

#include "platform/system/pause.h"

namespace fogloom::platform {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// The calling thread's timer, closed when the thread ends.
class ThreadTimer {
public:
    ThreadTimer() {
        handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (handle_ == nullptr) {
            static const bool fineTick = timeBeginPeriod(1) == TIMERR_NOERROR;
            (void)fineTick;
            handle_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
    }
    ~ThreadTimer() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace

void pauseMs(int ms) {
    if (ms <= 0) return;
    thread_local ThreadTimer timer;
    // The deadline is relative, in units of 100 ns; negative means "from now".
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;
    if (timer.handle() != nullptr && SetWaitableTimer(timer.handle(), &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer.handle(), INFINITE) == WAIT_OBJECT_0)
        return;
    Sleep(static_cast<DWORD>(ms));
}

// Windows has no timer slack to ask for: the high-resolution timers of pauseMs are as fine as
// the system offers.
void useFineTimerSlack() {}

}  // namespace fogloom::platform
