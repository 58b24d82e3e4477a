// The real platform: an SDL window served on the process's main thread, SDL audio for the
// tone. The program's logic runs on a second thread and reaches the window through
// requests that the serving thread carries out. The window shows the screen through its
// own surface (no GL context, no renderer, but where the window system has no surface of
// its own for SDL to give: see window_system.h), scaled by whole numbers.
//
// This file is the hand-off between the threads, the windows' lifetime and their events;
// the keys are named in key_mapping.cpp, the screen is shown by presentation.cpp, the tone
// sounds in tone.cpp, and what each window system does its own way is behind
// window_system.h.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/key_conversion.h"
#include "platform/core/platform.h"
#include "platform/window/presentation.h"
#include "platform/window/tone.h"

namespace fogloom::platform {

class WindowSystem;
class HostWindow;

class SdlPlatform final : public Platform {
public:
    // `program` names the program in what the window says on stderr, and captions a window
    // opened with no title.
    SdlPlatform(std::string program, WindowFeed& feed, WindowOptions options);
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Starts SDL's video on the calling thread, which must then call serve(). False, with
    // the reason, when there is no display to open windows on. (A scale larger than the
    // display allows is said on stderr at the first window, and the largest that fits is
    // used.)
    bool start(std::string& error);
    // Before start(): the window system to serve under, instead of the one that SDL's video
    // driver names (for tests, which watch what the window asks of it).
    void useWindowSystem(std::unique_ptr<WindowSystem> system);
    // Serves the window until finish() is called or the window system fails: shows the
    // screen when it changed (at most every 10 ms), and otherwise sleeps until an event or a
    // request comes. Returns false, with the reason, on a failure.
    bool serve(std::string& error);
    // Ends serve() from any thread.
    void finish();
    // Between start() and serve(): the screen is shown in a window that another program owns
    // (`id`), or on the root window (no id), instead of in windows of the program's own; at
    // the largest whole scale that the window holds, centred on black, following its size.
    // False, with the reason in one line, when there is no such window to draw in here.
    bool showInHost(std::optional<std::uint32_t> id, std::string& error);
    // After serve() returned true: what to say when it ended because the window it drew in
    // went away (empty otherwise). That is a normal end: a screensaver was closed.
    const std::string& farewell() const { return farewell_; }

    bool openWindow(int width, int height, const std::string& title) override;
    void closeWindow() override;
    void setWindowTitle(const std::string& title) override;
    void pauseMs(int ms) override;
    void tone(int frequencyHz, int durationMs) override;
    double clockSeconds() override;
    void screenChanged() override;

private:
    struct Request;
    struct Window;
    bool submit(Request& request);
    void carryOut(Request& request);
    bool openNow(int width, int height, const std::string& title);
    void retire();
    void dropRetired();
    void handleEvent(const void* event);
    void followDisplay();
    void followPointer();
    void refresh();
    void wakeWindowThread();
    bool isCurrent(std::uint32_t windowId) const;

    std::string program_;
    WindowFeed& feed_;
    WindowOptions options_;
    // What the window system under SDL does its own way.
    std::unique_ptr<WindowSystem> system_;
    int scale_ = 1;  // the windowed scale that the display allows
    bool scaleChecked_ = false;
    bool fullscreenByHand_ = false;  // no window manager to ask for fullscreen
    std::unique_ptr<Window> window_;
    // Windows closed, kept until their successor has the keyboard focus (see retire).
    std::vector<std::unique_ptr<Window>> retired_;
    std::chrono::steady_clock::time_point retiredAt_{};
    KeyModifiers lastModifiers_{};
    bool heldPress_ = false;           // the last key pressed was down before the window had the keyboard
    int pointerX_ = 0, pointerY_ = 0;  // where the pointer rested when the window opened
    bool pointerKnown_ = true;         // whether it was known then, or has been since
    std::mutex requestLock_;
    std::condition_variable requestDone_;
    std::deque<Request*> requests_;
    // Something came for the window's thread, waiting with no window at all.
    std::mutex wakeLock_;
    std::condition_variable windowlessWake_;
    bool wakeCame_ = false;
    // The screen changed, or the window lost what it showed: the next refresh is due.
    std::atomic<bool> refreshWanted_{true};
    bool windowHidden_ = false;  // minimised or taken off the desktop: nothing is drawn
    bool windowKept_ = false;    // closed by the program, kept black for the next screen
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
    std::string failure_;
    Presentation presentation_;
    // Another program's window shown in instead of the program's own.
    std::unique_ptr<HostWindow> host_;
    std::string farewell_;
    Tone tone_;  // used from the program's thread only
};

}  // namespace fogloom::platform
