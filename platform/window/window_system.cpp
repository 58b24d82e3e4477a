// What holds for the SDL window on any window system, where a system has nothing of its own.
#include "platform/window/window_system.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "platform/core/codepage.h"

namespace fogloom::platform {

bool WindowSystem::begin(std::string&) { return true; }

void WindowSystem::prepareWaking() { wakeEvent_ = SDL_RegisterEvents(1); }

bool WindowSystem::isWake(const SDL_Event& event) const { return event.type == wakeEvent_; }

bool WindowSystem::waitEvent(SDL_Event& event, int timeoutMs) {
    // SDL waits on the window system's own connection for as long as it is asked to, and an
    // event pushed from another thread wakes it; with no window to wake it through, it
    // looks every millisecond instead (which the caller avoids: it never waits without a
    // window for long).
    return SDL_WaitEventTimeout(&event, timeoutMs) == 1;
}

void WindowSystem::wake() {
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
}

bool HostWindow::waitForNews(int timeoutMs) {
    std::unique_lock guard(wakeLock_);
    const int ms = timeoutMs < 0 ? LookMs : std::min(timeoutMs, LookMs);
    woken_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return wakeCame_; });
    wakeCame_ = false;
    // Looked at in any case: no system tells this class of news.
    return true;
}

void HostWindow::wake() {
    {
        std::lock_guard guard(wakeLock_);
        wakeCame_ = true;
    }
    woken_.notify_all();
}

bool WindowSystem::displayBounds(SDL_Rect& bounds) { return SDL_GetDisplayBounds(0, &bounds) == 0; }

std::unique_ptr<HostWindow> WindowSystem::hostWindow(std::optional<std::uint32_t> id, std::string& error) {
    error = std::string(id ? "drawing in another program's window" : "drawing on the root window") +
            " is not available here";
    return nullptr;
}

void WindowSystem::setCaption(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, windows1252ToUtf8(title).c_str());
}

}  // namespace fogloom::platform
