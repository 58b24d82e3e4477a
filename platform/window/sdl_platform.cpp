#include "platform/window/sdl_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>

#include "platform/core/codepage.h"
#include "platform/core/key_values.h"
#include "platform/core/scaling.h"
#include "platform/system/pause.h"
#include "platform/system/process.h"
#include "platform/window/key_mapping.h"
#include "platform/window/window_system.h"

namespace fogloom::platform {
namespace {

// The window shows what changed at most this often; with nothing changing, it waits for
// events alone.
constexpr auto RefreshGap = std::chrono::milliseconds(10);
// How long the thread sleeps at a time with no window of SDL's to wait on, if nothing wakes it.
constexpr auto WindowlessWait = std::chrono::milliseconds(100);
// The largest scale a window is asked for.
constexpr int MostScale = 8;
// How long a closed window waits for its successor before it leaves all the same.
constexpr auto RetiredWait = std::chrono::milliseconds(500);
// How far the pointer may wander from where it rested, in pixels, before it counts as moved:
// a jitter of a pixel or two is no movement.
constexpr int PointerSlack = 3;

// The icon the program handed over, as a surface for the window manager; none when it
// handed none.
SDL_Surface* makeIcon(const WindowOptions& options) {
    const int size = options.iconSize;
    if (size < 1 || options.icon.size() != static_cast<std::size_t>(size) * size) return nullptr;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGB888);
    if (icon == nullptr) return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(icon->pixels);
    const int pitch = icon->pitch / 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) pixels[y * pitch + x] = options.icon[static_cast<std::size_t>(y) * size + x];
    return icon;
}

// SDL's own log lines (rare: SDL logs little unless asked) reach stderr as one line of the
// program's own, "PROGRAM: SDL: ...".
void sayLogLine(void* program, int, SDL_LogPriority, const char* message) {
    sayAsOwnLine(*static_cast<const std::string*>(program), std::string("SDL: ") + (message != nullptr ? message : ""));
}

}  // namespace

struct SdlPlatform::Request {
    enum class Kind { Open, Close, Title } kind;
    int width = 0, height = 0;
    std::string title;
    bool done = false;
    bool result = false;
};

struct SdlPlatform::Window {
    SDL_Window* window = nullptr;
    ~Window() {
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

SdlPlatform::SdlPlatform(std::string program, WindowFeed& feed, WindowOptions options)
    : program_(std::move(program)), feed_(feed), options_(std::move(options)), presentation_(feed), tone_(program_) {
    // Under fullscreen a scale of 0 asks for the largest that fits.
    options_.scale = std::clamp(options_.scale, options_.fullscreen ? 0 : 1, MostScale);
    scale_ = std::max(options_.scale, 1);
}

SdlPlatform::~SdlPlatform() {
    host_.reset();
    retired_.clear();
    window_.reset();
    tone_.close();
    // What the window system watches goes before SDL closes it.
    system_.reset();
    SDL_Quit();
}

bool SdlPlatform::start(std::string& error) {
    // Ctrl+C in a terminal ends the program as usual; only the window's close button is held.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Its name, kept for as long as SDL may log: past this platform's end.
    static const auto* speaker = new std::string(program_);
    SDL_LogSetOutputFunction(sayLogLine, const_cast<std::string*>(speaker));
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window shows the screen through its own surface, never through a GL renderer
    // that SDL would otherwise put behind it (a window system that has no other way to show
    // a surface allows one again when it begins).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The window system's text (typed characters, input methods) in the user's encoding.
    std::setlocale(LC_CTYPE, "");

    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (!displayReachable(asked, error)) return false;
    prepareVideo();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = videoFailure(asked);
        return false;
    }
    // Some drivers draw nowhere. SDL falls back to them when it finds no display; asked for
    // by name, they run the program with nothing to see, which is worth a word.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    if (name == "offscreen" || name == "dummy" || name == "evdev") {
        if (!isSet(asked) || name != asked) {
            SDL_Quit();
            error = "there is no display to show it on";
            return false;
        }
        std::fprintf(stderr, "%s: the window is invisible under the video driver \"%s\"\n", program_.c_str(),
                     name.c_str());
    }
    if (!system_) system_ = windowSystemFor(name, program_);
    if (!system_->begin(error)) {
        SDL_Quit();
        return false;
    }
    // Fullscreen is a request to the window manager; with none, a borderless window the
    // size of the display is the same thing.
    if (options_.fullscreen) fullscreenByHand_ = system_->fullscreenByHand();
    system_->prepareWaking();
    SDL_StartTextInput();
    return true;
}

void SdlPlatform::useWindowSystem(std::unique_ptr<WindowSystem> system) { system_ = std::move(system); }

bool SdlPlatform::showInHost(std::optional<std::uint32_t> id, std::string& error) {
    host_ = system_->hostWindow(id, error);
    return host_ != nullptr;
}

bool SdlPlatform::submit(Request& request) {
    std::unique_lock guard(requestLock_);
    if (finished_ || failed_) return false;
    requests_.push_back(&request);
    wakeWindowThread();
    requestDone_.wait(guard, [&] { return request.done || failed_.load(); });
    return request.done && request.result;
}

// However the window's thread sleeps: in SDL, on another program's window, or with no
// window at all.
void SdlPlatform::wakeWindowThread() {
    if (host_)
        host_->wake();
    else
        system_->wake();
    {
        std::lock_guard guard(wakeLock_);
        wakeCame_ = true;
    }
    windowlessWake_.notify_all();
}

void SdlPlatform::screenChanged() {
    refreshWanted_ = true;
    wakeWindowThread();
}

bool SdlPlatform::openWindow(int width, int height, const std::string& title) {
    Request request{Request::Kind::Open, width, height, title};
    return submit(request);
}

void SdlPlatform::closeWindow() {
    Request request{Request::Kind::Close, 0, 0, {}};
    submit(request);
}

void SdlPlatform::setWindowTitle(const std::string& title) {
    Request request{Request::Kind::Title, 0, 0, title};
    submit(request);
}

void SdlPlatform::carryOut(Request& request) {
    switch (request.kind) {
        case Request::Kind::Close:
            retire();
            request.result = true;
            break;
        case Request::Kind::Title:
            if (window_) system_->setCaption(window_->window, request.title);
            request.result = true;
            break;
        case Request::Kind::Open:
            request.result = openNow(request.width, request.height, request.title);
            if (!request.result) dropRetired();
            break;
    }
    if (!request.result) failed_ = true;
}

// A closed window stays on the desktop, still taking keys, until the next one has the
// keyboard focus (or, failing that, for half a second): a key typed during a switch goes to
// one or the other, never to no window. It stops showing the screen at once.
// Where the window system keeps one window (keepsOneWindow), the window stays instead, black
// and showing nothing, for the next screen.
void SdlPlatform::retire() {
    if (!window_) return;
    if (system_->keepsOneWindow()) {
        if (SDL_Surface* surface = SDL_GetWindowSurface(window_->window)) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window_->window);
        }
        windowKept_ = true;
        return;
    }
    retired_.push_back(std::move(window_));
    retiredAt_ = std::chrono::steady_clock::now();
    if (!system_->keepsClosedWindows()) dropRetired();
}

bool SdlPlatform::openNow(int width, int height, const std::string& title) {
    retire();
    if (windowKept_) {
        // The same window for the new screen, at its size (fullscreen keeps the display's).
        SDL_Window* window = window_->window;
        if (!options_.fullscreen) {
            int shownWidth = 0, shownHeight = 0;
            SDL_GetWindowSize(window, &shownWidth, &shownHeight);
            if (shownWidth != width * scale_ || shownHeight != height * scale_)
                SDL_SetWindowSize(window, width * scale_, height * scale_);
        }
        system_->setCaption(window, title.empty() ? program_ : title);
        windowKept_ = false;
        presentation_.newScreen(width, height);
        refreshWanted_ = true;
        return true;
    }
    if (host_) {
        // The window is there already, the other program's: the screen is placed in it anew.
        presentation_.newScreen(width, height);
        refreshWanted_ = true;
        return true;
    }
    if (!scaleChecked_ && options_.scale > 1) {
        // Said once, for the first window; every window after it has the same size. Fullscreen
        // has the whole display, a window what the desktop leaves free.
        scaleChecked_ = true;
        SDL_Rect area{};
        if ((options_.fullscreen ? SDL_GetDisplayBounds(0, &area) : SDL_GetDisplayUsableBounds(0, &area)) == 0) {
            scale_ = chosenScale(width, height, area.w, area.h, options_.scale);
            const std::string fallback = scaleFallback(width, height, options_.scale, area.w, area.h);
            if (!fallback.empty()) std::fprintf(stderr, "%s: %s\n", program_.c_str(), fallback.c_str());
        }
    }
    auto w = std::make_unique<Window>();
    SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), width * scale_,
                   height * scale_};
    // Placed on the display as it is now, which may no longer be as it was when SDL started.
    SDL_Rect display{};
    const bool known = system_->displayBounds(display);
    if (known) {
        place.x = display.x + (display.w - place.w) / 2;
        place.y = display.y + (display.h - place.h) / 2;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (options_.fullscreen && fullscreenByHand_ && known) {
        place = display;
        flags |= SDL_WINDOW_BORDERLESS;
    } else if (options_.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window = SDL_CreateWindow("", place.x, place.y, place.w, place.h, flags);
    if (w->window == nullptr) {
        failure_ = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // Black until the screen is first shown in it, not whatever lay there before.
    system_->prepareWindow(w->window);
    system_->setCaption(w->window, title.empty() ? program_ : title);
    if (SDL_Surface* icon = makeIcon(options_)) {
        giveIcon(w->window, icon);
        SDL_FreeSurface(icon);
    }
    SDL_ShowWindow(w->window);
    SDL_RaiseWindow(w->window);
    // A window with nothing to draw on would run the program unseen.
    SDL_ClearError();
    if (SDL_GetWindowSurface(w->window) == nullptr) {
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* why = SDL_GetError();
        failure_ = std::string("cannot show the window under the video driver \"") + (driver ? driver : "") +
                   "\": " + (isSet(why) ? why : "it gives the window no surface to draw on");
        return false;
    }
    // Where the pointer rests now, when the system says so before the pointer comes over the
    // window.
    pointerKnown_ = system_->seesPointerEverywhere() || SDL_GetMouseFocus() == w->window;
    SDL_GetGlobalMouseState(&pointerX_, &pointerY_);
    window_ = std::move(w);
    windowHidden_ = false;
    presentation_.newScreen(width, height);
    refreshWanted_ = true;
    return true;
}

void SdlPlatform::dropRetired() {
    if (retired_.empty()) return;
    // Every key the window system delivered to the old windows until now is read and queued
    // before they go, since SDL drops the events of a window it no longer knows.
    system_->readDelivered(retired_.front()->window);
    SDL_PumpEvents();
    retired_.clear();
}

void SdlPlatform::handleEvent(const void* raw) {
    const auto& event = *static_cast<const SDL_Event*>(raw);
    switch (event.type) {
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: feed_.keyTyped(CloseKey); break;
                // The keys go to the new window now: the old ones can go.
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    system_->keyboardCame();
                    if (window_ && event.window.windowID == SDL_GetWindowID(window_->window)) dropRetired();
                    break;
                // The surface still holds the picture: the window system is handed all of it
                // again, with what changed while the window was not shown.
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                    if (isCurrent(event.window.windowID)) windowHidden_ = false;
                    presentation_.showAllAgain();
                    refreshWanted_ = true;
                    break;
                // Nothing is drawn in a window that is not shown (minimised, or taken off the
                // desktop): the screen keeps what changes marked until it shows again.
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (isCurrent(event.window.windowID)) windowHidden_ = true;
                    break;
                // SDL makes the surface anew, possibly at the same address and of the same
                // size: the next refresh takes it as new and fills it.
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    presentation_.surfaceChanged();
                    refreshWanted_ = true;
                    break;
                default: break;
            }
            break;
        case SDL_KEYDOWN: {
            if (heldPress_) break;
            SDL_Keysym key = event.key.keysym;
            system_->mendModifiers(key);
            const PressedKey press = pressedKeyOf(key);
            // The text a press types follows it as an event of its own; it is judged by
            // the modifiers of its press, not by those held when it is handled.
            lastModifiers_ = press.modifiers;
            if (const std::uint32_t value = keyValueOfPress(press)) feed_.keyTyped(value);
            break;
        }
        case SDL_MOUSEBUTTONDOWN: feed_.pointerPressed(); break;
        case SDL_MOUSEMOTION: followPointer(); break;
        case SDL_TEXTINPUT:
            if (heldPress_) break;
            for (const char32_t c : decodeUtf8(event.text.text))
                if (const std::uint32_t value = keyValueOfText(c, lastModifiers_)) feed_.keyTyped(value);
            break;
        case SDL_DISPLAYEVENT: followDisplay(); break;
        case SDL_SYSWMEVENT: {
            if (system_->displayChanged(*event.syswm.msg)) followDisplay();
            // A key held down since before a window of the program had the keyboard: nothing
            // that SDL makes of its repeats is typed.
            switch (system_->readKeyMessage(*event.syswm.msg)) {
                case WindowSystem::KeyMessage::Press: heldPress_ = false; break;
                case WindowSystem::KeyMessage::HeldPress: heldPress_ = true; break;
                case WindowSystem::KeyMessage::Other: break;
            }
            const auto ours = [&](const std::unique_ptr<Window>& w) {
                return w && system_->destroyedElsewhere(*event.syswm.msg, w->window);
            };
            if (ours(window_) || std::any_of(retired_.begin(), retired_.end(), ours)) {
                failure_ = "the window was destroyed by another program; ending";
                failed_ = true;
            }
            break;
        }
        // SDL_QUIT follows a close request, which the window event already queued; or the
        // display went away.
        case SDL_QUIT:
            if (window_ && system_->displayLost(window_->window)) {
                failure_ = "the connection to the display was lost; ending";
                failed_ = true;
            }
            break;
        default: break;
    }
}

// The display changed: a window laid over it by hand takes its new place and size (the
// next refresh places the screen in it anew), as a window manager does with the fullscreen
// windows it looks after; a window left wholly or partly off the display comes back to its
// middle.
void SdlPlatform::followDisplay() {
    if (!window_ || (options_.fullscreen && !fullscreenByHand_)) return;
    SDL_Rect display{};
    if (!system_->displayBounds(display)) return;
    SDL_Window* window = window_->window;
    if (options_.fullscreen) {
        SDL_SetWindowPosition(window, display.x, display.y);
        SDL_SetWindowSize(window, display.w, display.h);
        return;
    }
    SDL_Rect place{};
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.w, &place.h);
    SDL_Rect shown{};
    if (SDL_IntersectRect(&place, &display, &shown) && shown.w == place.w && shown.h == place.h) return;
    SDL_SetWindowPosition(window, display.x + (display.w - place.w) / 2, display.y + (display.h - place.h) / 2);
}

// The pointer is told of once it is more than a few pixels from where it rested when the
// window opened (or, where that was not known, where it first came over the window), and from
// then on rests where it was told of.
void SdlPlatform::followPointer() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    if (!pointerKnown_) {
        pointerKnown_ = true;
        pointerX_ = x;
        pointerY_ = y;
        return;
    }
    const int dx = x - pointerX_, dy = y - pointerY_;
    if (dx * dx + dy * dy <= PointerSlack * PointerSlack) return;
    pointerX_ = x;
    pointerY_ = y;
    feed_.pointerMoved();
}

bool SdlPlatform::isCurrent(std::uint32_t windowId) const {
    return window_ && windowId == SDL_GetWindowID(window_->window);
}

// The screen in the window, or in another program's window: that window going away ends
// serving, normally.
void SdlPlatform::refresh() {
    if (host_) {
        if (!presentation_.refresh(*host_)) {
            farewell_ = "the window it drew in is gone; ending";
            finished_ = true;
        }
        return;
    }
    if (!window_ || windowHidden_ || windowKept_) return;
    presentation_.refresh(window_->window, options_.fullscreen ? options_.scale : scale_);
    std::string cells;
    int columns = 0;
    if (system_->showsText() && feed_.takeText(cells, columns)) system_->showText(cells, columns);
}

bool SdlPlatform::serve(std::string& error) {
    using Clock = std::chrono::steady_clock;
    auto lastRefresh = Clock::now() - RefreshGap;
    bool hostNews = false;
    while (!finished_ && !failed_) {
        // The requests are taken off the queue and carried out without its lock: another
        // thread submits or finishes meanwhile, and anything a request calls may do so too.
        std::deque<Request*> taken;
        {
            std::lock_guard guard(requestLock_);
            taken.swap(requests_);
        }
        for (Request* request : taken) {
            carryOut(*request);
            {
                std::lock_guard guard(requestLock_);
                request->done = true;
            }
            requestDone_.notify_all();
        }
        if (failed_) break;

        auto now = Clock::now();
        // A window closed with no successor leaves after a while all the same.
        if (!retired_.empty() && now - retiredAt_ > RetiredWait) dropRetired();
        // What changed is shown at most every RefreshGap; news of another program's window
        // at once.
        if (hostNews || (refreshWanted_ && now - lastRefresh >= RefreshGap)) {
            refreshWanted_ = false;
            hostNews = false;
            refresh();
            lastRefresh = now;
            if (finished_) break;
        }

        // The thread sleeps until something happens: an event, a request, the screen
        // changing, the end; or until a refresh held back is due, or a closed window's time
        // is up.
        now = Clock::now();
        int waitMs = -1;
        const auto until = [&](Clock::time_point then) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(then - now).count();
            const int ms = static_cast<int>(std::clamp<long long>(left, 1, 1000));
            waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
        };
        if (refreshWanted_) until(lastRefresh + RefreshGap);
        if (!retired_.empty()) until(retiredAt_ + RetiredWait);
        SDL_Event event;
        bool arrived = false;
        if (host_) {
            // SDL has no window to wait on: the thread sleeps on the other program's window.
            hostNews = host_->waitForNews(waitMs);
            arrived = SDL_PollEvent(&event);
        } else if (!window_ && retired_.empty()) {
            // Nor here, between windows: SDL would look every millisecond.
            {
                std::unique_lock guard(wakeLock_);
                const auto limit = waitMs < 0 ? WindowlessWait : std::chrono::milliseconds(waitMs);
                windowlessWake_.wait_for(guard, limit, [&] { return wakeCame_; });
                wakeCame_ = false;
            }
            arrived = SDL_PollEvent(&event);
        } else {
            arrived = system_->waitEvent(event, waitMs);
        }
        if (arrived) {
            do {
                if (!system_->isWake(event)) handleEvent(&event);
            } while (!failed_ && SDL_PollEvent(&event));
        }
    }
    {
        std::lock_guard guard(requestLock_);
        for (Request* request : requests_) request->done = true;
        requests_.clear();
    }
    requestDone_.notify_all();
    if (failed_) {
        // The windows may be gone already; the caller ends the process without them.
        claimEnding();
        error = failure_;
        return false;
    }
    dropRetired();
    window_.reset();
    return true;
}

void SdlPlatform::finish() {
    {
        std::lock_guard guard(requestLock_);
        finished_ = true;
    }
    wakeWindowThread();
}

void SdlPlatform::pauseMs(int ms) { platform::pauseMs(ms); }

double SdlPlatform::clockSeconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void SdlPlatform::tone(int frequencyHz, int durationMs) { tone_.sound(frequencyHz, durationMs); }

}  // namespace fogloom::platform
