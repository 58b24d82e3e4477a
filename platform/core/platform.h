// The seam between the program and the machine it runs on: a window, a tone, a clock and
// a pause. Two implementations exist: the real one (platform/window/sdl_platform.h: an SDL
// window served on the main thread, SDL audio) and a headless one
// (platform/headless/headless.h: no window at all) for tests and tools.
//
// platform/ holds the machine underneath the program, one library per kind:
//   core/      pure logic, no system calls: this seam, the random generator, code pages, keys
//              and their conversion, held keys, scaling. The same on every system.
//   system/    the operating system's services: one header each, and behind it a file per
//              system (NAME_posix.cpp, NAME_linux.cpp, NAME_windows.cpp, NAME_web.cpp).
//   window/    the SDL window (sdl_platform.cpp), its keys, presentation and tone, and the
//              window systems under it, behind window_system.h.
//   headless/  the platform without a window.
// Which file each system builds is listed in one place: the table at the top of the
// project's CMakeLists.txt.
//
// A port to another system supplies these, each in a file of its own named after the system:
//   system/process_SYS.cpp   guardStandardStreams, leaveBorrowedConsole, endOnStopSignals,
//                            holdEndSignals, takeSignalAsDefault, waitForEndSignal,
//                            wakeEndSignalWaiter, catchStopRequests,
//                            silenceStderr, restoreStderr, writeAtOnce      (process.h)
//   system/pause_SYS.cpp     pauseMs, useFineTimerSlack                     (pause.h)
//   system/entropy_SYS.cpp   entropy32                                      (entropy.h)
//   system/calendar_SYS.cpp  localCalendarTime                              (calendar.h)
//   system/pages_SYS.cpp     takePages, givePages                           (pages.h)
//   window/port_SYS.cpp      prepareVideo, displayReachable, videoFailure, windowSystemFor,
//                            giveIcon, convertPixels                        (window_system.h)
//   files/file_system_SYS.cpp  the file calls of files/file_system.h
// and, where its window system does something its own way, a WindowSystem of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fogloom::platform {

// What the window shows and where its input goes; the drawing layer supplies it. The
// window thread takes the screen when it was told that it changed (Platform::screenChanged),
// at most every 10 ms, and passes on input as it comes.
class WindowFeed {
public:
    virtual ~WindowFeed() = default;
    // Copies the screen rows changed since the last call (every row when `everything` is
    // set) into `frame`, XRGB8888 with `width` pixels a row, and clears their marks.
    // Returns false when no row was copied; otherwise [firstRow, lastRow] covers them.
    virtual bool takeRows(std::uint32_t* frame, int width, int height, bool everything, int& firstRow,
                          int& lastRow) = 0;
    // The screen's text: the code page 437 character of every text cell, row by row,
    // `columns` to a row, a space where nothing was printed (empty with no screen). True when
    // it changed since the last call; `cells` and `columns` are then set, and left alone
    // otherwise.
    virtual bool takeText(std::string& cells, int& columns) {
        (void)cells;
        (void)columns;
        return false;
    }
    // A key value for the key queue: a code page 437 character, an extended key
    // (code * 256 + 255) or the close request.
    virtual void keyTyped(std::uint32_t keyValue) = 0;
    // A mouse button was pressed in the window. Clicks are no keys: they never reach the
    // key queue.
    virtual void pointerPressed() {}
    // The pointer moved more than a few pixels over the window (a jitter of a pixel or two
    // is not told of). No key either.
    virtual void pointerMoved() {}
};

// How the window shows the screen: `scale` 1..8 makes every screen pixel a scale x scale
// block (the window grows to match); `fullscreen` covers the primary display, the screen
// centred on black at `scale` when it fits, else (and for a scale of 0) at the largest
// whole scale that fits.
// `icon` is the picture the window carries as its icon, `iconSize` x `iconSize` pixels row
// by row, each 0x00RRGGBB; none when it is empty.
struct WindowOptions {
    int scale = 1;
    bool fullscreen = false;
    int iconSize = 0;
    std::vector<std::uint32_t> icon;
};

class Platform {
public:
    virtual ~Platform() = default;
    // Opens a window whose client area is exactly width x height, centred, in front,
    // captioned with `title` (Windows-1252). Returns once it exists; false when it can't.
    // A window closed just before leaves the desktop only once this one has the keyboard,
    // and the keys typed into either reach the feed, so that no key is lost at a switch.
    virtual bool openWindow(int width, int height, const std::string& title) = 0;
    // Closes the open window, if any: it shows nothing more at once, and leaves the desktop
    // when the next window has the keyboard (or after half a second).
    virtual void closeWindow() = 0;
    virtual void setWindowTitle(const std::string& title) = 0;
    // Returns after at least `ms` milliseconds (at once for 0 or less).
    virtual void pauseMs(int ms) = 0;
    // Sounds a tone and returns when it has ended.
    virtual void tone(int frequencyHz, int durationMs) = 0;
    // Seconds since an arbitrary fixed origin, at least millisecond resolution.
    virtual double clockSeconds() = 0;
    // The screen has something new to show: the window takes it from the feed soon (within
    // 10 ms of the last time it did). Called from any thread, the screen's lock held, once
    // for every time the window took what it was told of; the window waits for nothing else,
    // and nothing is shown without it.
    virtual void screenChanged() {}
};

// The platform the program runs on; set once at start, before any other call.
void install(Platform& platform);
// The platform installed. Calling it before any is installed is a mistake of the program's,
// which ends it with a line saying so.
Platform& current();

// A platform installed for as long as the object lives; the one installed before it (or none)
// is installed again when it goes, however its scope is left: for tests and tools that swap
// platforms.
class InstalledPlatform {
public:
    explicit InstalledPlatform(Platform& platform);
    ~InstalledPlatform();
    InstalledPlatform(const InstalledPlatform&) = delete;
    InstalledPlatform& operator=(const InstalledPlatform&) = delete;

private:
    Platform* previous_;
};

}  // namespace fogloom::platform
