// What the process needs from its surroundings before anything else runs, how it ends when
// it can't end by returning from main, and its standard error. What is the same everywhere
// is in process.cpp; the rest in one file per operating system: process_linux.cpp,
// process_windows.cpp, process_web.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string_view>
#include <thread>

namespace fogloom::platform {

// Makes descriptors 0, 1 and 2 safe to use however the program was started: each one that
// is closed is opened on /dev/null, so that no connection or file the program opens later
// lands on a standard descriptor (where a write meant for stderr would corrupt it), and a
// write to a closed pipe fails with EPIPE instead of ending the process. Call first thing
// in main, before any thread or library starts. Says which of them were closed: what the
// program writes there now goes to /dev/null, and reaches nobody.
// (On Windows, where a windowed program starts without standard handles, it first borrows
// the console of the program that started it, if any, so that its words reach that console.)
struct ClosedStreams {
    bool input = false, output = false, error = false;
};
ClosedStreams guardStandardStreams();

// A windowed program about to open its window: a console it only borrowed to say its words in
// (on Windows, the console of the cmd that started it and did not wait for it) is let go, so
// that the Ctrl+C, Ctrl+Break and closing of that console, meant for whatever runs there next,
// leave the window be. What it would say from now on goes nowhere. Nothing elsewhere.
void leaveBorrowedConsole();
// On Windows, set by the console launcher (fogloom.com) for the windowed program it starts and
// waits for: that console is the program's own, and its Ctrl+C is meant for it.
inline constexpr wchar_t ConsoleWaitsVariable[] = L"FOGLOOM_CONSOLE_WAITS";

// Ends the process with `status` at once, wherever its threads are: the ending hooks run,
// then the process ends without running destructors or flushing streams. The first caller
// ends it; a second caller, on another thread, waits for that end.
[[noreturn]] void endProcess(int status);

// Ends the process by `signal` itself once the ending hooks have run: the last step of a clean
// ending on SIGTERM, SIGINT or SIGHUP, so that whoever started the program sees that signal
// (a shell shows 128 + its number). Where the system has no such signals (Windows, the
// browser), ends with `status` instead.
[[noreturn]] void endBySignal(int signal, int status);
// The system's half of endBySignal: takes `signal` with its default action, which ends the
// process. Returns where the system has no such signal.
void takeSignalAsDefault(int signal);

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
    friend void runEndingHooks();  // endProcess's and endBySignal's first step
    std::function<void()> work_;
};

// SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl+C as SIGINT; Ctrl+Break, the console closing,
// the user logging off and the system shutting down as SIGTERM) end the process as its other
// abrupt endings do: one line, "PROGRAM: stopped by SIGTERM", on stderr, then
// endProcess(128 + the signal's number). The signals are taken by a thread of their own, never
// in the middle of the program's work. Call on the main thread before any other thread starts,
// so that every thread leaves them to it.
void endOnStopSignals(const char* program);

// For a program that a screensaver framework starts and ends with a signal: SIGTERM, SIGINT
// and SIGHUP are held back from the calling thread and every thread it starts later (call
// it before any starts), and wait for waitForEndSignal() instead of ending the process.
void holdEndSignals();
// Returns the number of the first of those signals to come, once it has come.
int waitForEndSignal();
// Makes waitForEndSignal() return in `thread`, which waits in it, as if SIGHUP had come.
void wakeEndSignalWaiter(std::thread& thread);

// From now on a request to stop (SIGINT or SIGTERM; on Windows Ctrl+C, or Ctrl+Break, the
// console closing, a log-off and a shutdown) sets `stop` to the number of the signal (SIGINT,
// SIGTERM) instead of ending the process, which then finishes what it must and ends on its
// own. (Windows ends the process once the console's closing has been answered: that answer
// waits for the process's own end.) A call that waits (a write into a full pipe) comes back
// when the request comes.
void catchStopRequests(std::atomic<int>& stop);

// Ends the process at once with `line` as its last words on stderr, running nothing more
// than the ending hooks: for a part of the program that can't go on (a window system that
// lost its display), from whatever thread notices it. Should another thread be ending the
// process already, waits for that end instead, so that one line is said.
[[noreturn]] void endAtOnce(std::string_view line);
// Before a thread ends the process for a failure of its own by other means: should another
// thread be ending it already (endAtOnce), waits for that instead, so that one line is said.
void claimEnding();
// Where endAtOnce's last words go while descriptor 2 is kept quiet (silenceStderr): the
// descriptor that still reaches stderr; -1 for descriptor 2 again.
void sendLastWordsTo(int descriptor);
// Writes `line` where the last words go now (stderr, or where sendLastWordsTo points), at once.
void sayLastWords(std::string_view line);
// Writes what a library below says as one line of the program's own on stderr, at once:
// "PROGRAM: WORDS", the line breaks inside WORDS made spaces and those at its end dropped.
void sayAsOwnLine(std::string_view program, std::string_view words);

// Points descriptor 2 at the null device and returns a descriptor that still reaches what
// it was, or -1 (and nothing changes) when that can't be done.
int silenceStderr();
// Points descriptor 2 back at what silenceStderr() kept. The kept descriptor stays open.
void restoreStderr(int kept);

// Writes `length` bytes to a descriptor at once, past any buffer or lock of the C library:
// for last words from whatever thread, while another may hold stdio's lock.
void writeAtOnce(int descriptor, const char* bytes, std::size_t length);

}  // namespace fogloom::platform
