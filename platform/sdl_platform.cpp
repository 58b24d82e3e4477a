#include "platform/sdl_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/codepage.h"
#include "platform/key_conversion.h"
#include "platform/key_values.h"
#include "platform/pause.h"
#include "platform/process.h"
#include "platform/scaling.h"
#include "platform/window_system.h"

namespace fogloom::platform {
namespace {

constexpr int RefreshMs = 10;
// The largest scale a window is asked for.
constexpr int MostScale = 8;
// Changed runs of a screen row closer than this are shown as one; more rectangles than
// this in one refresh are shown as the one that bounds them.
constexpr int ChangeGap = 16;
constexpr std::size_t MostChanges = 32;
// How long a closed window waits for its successor before it leaves all the same.
constexpr int RetiredMs = 500;
// How far the pointer may wander from where it rested, in pixels, before it counts as moved:
// a jitter of a pixel or two is no movement.
constexpr int PointerSlack = 3;

KeyModifiers modifiersOf(Uint16 mod) {
    KeyModifiers m;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.leftAlt = (mod & KMOD_LALT) != 0;
    m.rightAlt = (mod & KMOD_RALT) != 0;
    m.altGr = (mod & KMOD_MODE) != 0;
    m.super = (mod & KMOD_GUI) != 0;
    m.numLock = (mod & KMOD_NUM) != 0;
    return m;
}

// A press in the terms of the key conversion.
PressedKey pressedKeyOf(const SDL_Keysym& key) {
    const SDL_Keycode k = key.sym;
    PressedKey press{KeyName::Other, 0, modifiersOf(key.mod)};
    auto named = [&](KeyName name, int number = 0) {
        press.name = name;
        press.number = number;
        return press;
    };
    if (k >= SDLK_a && k <= SDLK_z) return named(KeyName::Letter, static_cast<int>(k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return named(KeyName::Digit, static_cast<int>(k - SDLK_0));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return named(KeyName::Keypad, static_cast<int>(k - SDLK_KP_1) + 1);
    if (k >= SDLK_F1 && k <= SDLK_F12) return named(KeyName::Function, static_cast<int>(k - SDLK_F1) + 1);
    switch (k) {
        case SDLK_KP_0: return named(KeyName::Keypad, 0);
        case SDLK_KP_PERIOD: return named(KeyName::Keypad, 10);
        case SDLK_KP_ENTER: return named(KeyName::KeypadEnter);
        case SDLK_UP: return named(KeyName::Up);
        case SDLK_DOWN: return named(KeyName::Down);
        case SDLK_LEFT: return named(KeyName::Left);
        case SDLK_RIGHT: return named(KeyName::Right);
        case SDLK_HOME: return named(KeyName::Home);
        case SDLK_END: return named(KeyName::End);
        case SDLK_PAGEUP: return named(KeyName::PageUp);
        case SDLK_PAGEDOWN: return named(KeyName::PageDown);
        case SDLK_INSERT: return named(KeyName::Insert);
        case SDLK_DELETE: return named(KeyName::Delete);
        case SDLK_RETURN: return named(KeyName::Return);
        case SDLK_BACKSPACE: return named(KeyName::Backspace);
        case SDLK_TAB: return named(KeyName::Tab);
        case SDLK_ESCAPE: return named(KeyName::Escape);
        default: return press;
    }
}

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

bool filled(const char* text) { return text != nullptr && *text != '\0'; }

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
    int width = 0, height = 0;  // the screen's, not the window's
    // The window's surface as last drawn on, and where the screen sits in it.
    SDL_Surface* surface = nullptr;
    int surfaceWidth = 0, surfaceHeight = 0;
    Placement placement{};
    ~Window() {
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

SdlPlatform::SdlPlatform(WindowFeed& feed) : SdlPlatform(feed, WindowOptions{}) {}

SdlPlatform::SdlPlatform(WindowFeed& feed, WindowOptions options) : feed_(feed), options_(options) {
    // Under fullscreen a scale of 0 asks for the largest that fits.
    options_.scale = std::clamp(options_.scale, options_.fullscreen ? 0 : 1, MostScale);
    scale_ = std::max(options_.scale, 1);
}

SdlPlatform::~SdlPlatform() {
    host_.reset();
    retired_.clear();
    window_.reset();
    if (audioDevice_ != 0) SDL_CloseAudioDevice(audioDevice_);
    // What the window system watches goes before SDL closes it.
    system_.reset();
    SDL_Quit();
}

bool SdlPlatform::start(std::string& error) {
    // Ctrl+C in a terminal ends the program as usual; only the window's close button is held.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window shows the screen through its own surface, never through a GL renderer
    // that SDL would otherwise put behind it (a window system that has no other way to show
    // a surface allows one again when it begins).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The window system's text (typed characters, input methods) in the user's encoding.
    std::setlocale(LC_CTYPE, "");

    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (!filled(asked) && !displayReachable(error)) return false;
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
        if (!filled(asked) || name != asked) {
            SDL_Quit();
            error = "there is no display to show it on";
            return false;
        }
        std::fprintf(stderr, "fogloom: the window is invisible under the video driver \"%s\"\n", name.c_str());
    }
    system_ = windowSystemFor(name);
    if (!system_->begin(error)) {
        SDL_Quit();
        return false;
    }
    // Fullscreen is a request to the window manager; with none, a borderless window the
    // size of the display is the same thing.
    if (options_.fullscreen) fullscreenByHand_ = system_->fullscreenByHand();
    wakeEvent_ = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    return true;
}

bool SdlPlatform::showInHost(std::optional<std::uint32_t> id, std::string& error) {
    host_ = system_->hostWindow(id, error);
    return host_ != nullptr;
}

bool SdlPlatform::submit(Request& request) {
    std::unique_lock guard(requestLock_);
    if (finished_ || failed_) return false;
    requests_.push_back(&request);
    SDL_Event wake{};
    wake.type = wakeEvent_;
    SDL_PushEvent(&wake);
    wake_.notify_all();
    requestDone_.wait(guard, [&] { return request.done || failed_.load(); });
    return request.done && request.result;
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
void SdlPlatform::retire() {
    if (!window_) return;
    retired_.push_back(std::move(window_));
    retiredAt_ = std::chrono::steady_clock::now();
    if (!system_->keepsClosedWindows()) dropRetired();
}

bool SdlPlatform::openNow(int width, int height, const std::string& title) {
    retire();
    if (host_) {
        // The window is there already, the other program's: the screen is placed in it anew.
        hostedWidth_ = width;
        hostedHeight_ = height;
        hostPlaced_ = false;
        frame_.assign(static_cast<std::size_t>(width) * height, 0);
        incoming_.assign(frame_.size(), 0);
        showEverything_ = true;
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
            if (!fallback.empty()) std::fprintf(stderr, "fogloom: %s\n", fallback.c_str());
        }
    }
    auto w = std::make_unique<Window>();
    w->width = width;
    w->height = height;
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
    system_->setCaption(w->window, title.empty() ? "fogloom" : title);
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
                   "\": " + (filled(why) ? why : "it gives the window no surface to draw on");
        return false;
    }
    SDL_GetGlobalMouseState(&pointerX_, &pointerY_);
    frame_.assign(static_cast<std::size_t>(width) * height, 0);
    incoming_.assign(frame_.size(), 0);
    window_ = std::move(w);
    showEverything_ = true;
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
                    if (window_ && event.window.windowID == SDL_GetWindowID(window_->window)) dropRetired();
                    break;
                // The surface still holds the picture: the window system is handed all of it
                // again.
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED: presentAll_ = true; break;
                // SDL makes the surface anew, possibly at the same address and of the same
                // size: the next refresh takes it as new and fills it.
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (window_) window_->surface = nullptr;
                    presentAll_ = true;
                    break;
                default: break;
            }
            break;
        case SDL_KEYDOWN: {
            if (heldPress_) break;
            const PressedKey press = pressedKeyOf(event.key.keysym);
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
// window opened, and from then on rests where it was told of.
void SdlPlatform::followPointer() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const int dx = x - pointerX_, dy = y - pointerY_;
    if (dx * dx + dy * dy <= PointerSlack * PointerSlack) return;
    pointerX_ = x;
    pointerY_ = y;
    feed_.pointerMoved();
}

// Takes the screen rows changed since the last refresh (every row with `everything`) into
// the frame; returns the areas of the screen to show again, none when nothing changed.
std::vector<ScreenArea> SdlPlatform::takeScreen(int width, int height, bool everything) {
    int first = 0, last = 0;
    if (!feed_.takeRows(incoming_.data(), width, height, everything, first, last)) {
        if (!everything) return {};
        first = 0;  // no screen behind the window yet: show what the frame holds
        last = height - 1;
    }
    showEverything_ = false;
    // Only what changed is widened and handed on: on a menu that is the moving frame.
    if (!everything) return takeChanges(incoming_.data(), frame_.data(), width, first, last, ChangeGap, MostChanges);
    std::copy(incoming_.begin() + static_cast<std::ptrdiff_t>(first) * width,
              incoming_.begin() + static_cast<std::ptrdiff_t>(last + 1) * width,
              frame_.begin() + static_cast<std::ptrdiff_t>(first) * width);
    return {{0, first, width - 1, last}};
}

void SdlPlatform::refresh() {
    if (host_) {
        refreshHost();
        return;
    }
    if (!window_) return;
    Window& w = *window_;
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (surface == nullptr) return;
    bool everything = showEverything_;
    if (surface != w.surface || surface->w != w.surfaceWidth || surface->h != w.surfaceHeight) {
        // A new surface (the window was made, resized or went fullscreen): black, with the
        // screen placed again, centred at the scale asked for or the largest the surface holds.
        w.surface = surface;
        w.surfaceWidth = surface->w;
        w.surfaceHeight = surface->h;
        const int scale =
            chosenScale(w.width, w.height, surface->w, surface->h, options_.fullscreen ? options_.scale : scale_);
        w.placement = centred(w.width, w.height, scale, surface->w, surface->h);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                            surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
        if (direct)
            converted_.clear();
        else
            converted_.assign(static_cast<std::size_t>(surface->w) * surface->h, 0);
        everything = true;
        presentAll_ = true;
    }
    const std::vector<ScreenArea> areas = takeScreen(w.width, w.height, everything);
    if (areas.empty()) {
        if (presentAll_) SDL_UpdateWindowSurface(w.window);
        presentAll_ = false;
        return;
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    std::vector<SDL_Rect> rects;
    for (const ScreenArea& area : areas) {
        const TargetRect rect = targetRect(w.placement, area, surface->w, surface->h);
        if (rect.width == 0) continue;
        rects.push_back({rect.x, rect.y, rect.width, rect.height});
        if (converted_.empty()) {
            scaleArea(frame_.data(), w.width, area, w.placement, static_cast<std::uint32_t*>(surface->pixels),
                      surface->pitch / 4, surface->w, surface->h);
            continue;
        }
        scaleArea(frame_.data(), w.width, area, w.placement, converted_.data(), surface->w, surface->w, surface->h);
        const std::size_t at = static_cast<std::size_t>(rect.y) * surface->w + rect.x;
        convertPixels(converted_.data() + at, surface->w, surface, rect.x, rect.y, rect.width, rect.height);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (presentAll_) {
        SDL_UpdateWindowSurface(w.window);
        presentAll_ = false;
    } else if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(w.window, rects.data(), static_cast<int>(rects.size()));
    }
}

// The screen in another program's window: placed anew when the window's size changes,
// handed over whole when the window lost what it showed, and otherwise as the screen
// changes. The window going away ends serving, normally.
void SdlPlatform::refreshHost() {
    const HostWindow::News news = host_->look();
    if (news.gone) {
        farewell_ = "the window it drew in is gone; ending";
        finished_ = true;
        return;
    }
    if (hostedWidth_ == 0) return;
    HostWindow& host = *host_;
    bool everything = showEverything_;
    bool showAll = news.exposed;
    if (news.resized || !hostPlaced_) {
        const int scale = fittingScale(hostedWidth_, hostedHeight_, host.width(), host.height(), host.height());
        hostPlacement_ = centred(hostedWidth_, hostedHeight_, scale, host.width(), host.height());
        std::fill(host.pixels(), host.pixels() + static_cast<std::size_t>(host.pitch()) * host.height(), 0u);
        hostPlaced_ = true;
        everything = true;
        showAll = true;
    }
    const std::vector<ScreenArea> areas = takeScreen(hostedWidth_, hostedHeight_, everything);
    for (const ScreenArea& area : areas) {
        scaleArea(frame_.data(), hostedWidth_, area, hostPlacement_, host.pixels(), host.pitch(), host.width(),
                  host.height());
        if (showAll) continue;
        const TargetRect rect = targetRect(hostPlacement_, area, host.width(), host.height());
        host.show(rect.x, rect.y, rect.width, rect.height);
    }
    if (showAll) host.show(0, 0, host.width(), host.height());
    if (showAll || !areas.empty()) host.flush();
}

bool SdlPlatform::serve(std::string& error) {
    using Clock = std::chrono::steady_clock;
    auto nextRefresh = Clock::now();
    while (!finished_ && !failed_) {
        {
            std::unique_lock guard(requestLock_);
            while (!requests_.empty()) {
                Request* request = requests_.front();
                requests_.pop_front();
                carryOut(*request);
                request->done = true;
            }
        }
        requestDone_.notify_all();
        if (failed_) break;

        const auto now = Clock::now();
        // A window closed with no successor leaves after a while all the same.
        if (!retired_.empty() && now - retiredAt_ > std::chrono::milliseconds(RetiredMs)) dropRetired();
        if (now >= nextRefresh) {
            refresh();
            nextRefresh = now + std::chrono::milliseconds(RefreshMs);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextRefresh - Clock::now());
        SDL_Event event;
        bool arrived = false;
        if (host_) {
            // SDL has no window to wait on and would look for events every millisecond: the
            // thread sleeps until a request, the end or the next refresh instead.
            {
                std::unique_lock guard(requestLock_);
                wake_.wait_for(guard, std::max(wait, std::chrono::milliseconds(1)),
                               [&] { return !requests_.empty() || finished_.load(); });
            }
            arrived = SDL_PollEvent(&event);
        } else {
            arrived = SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long long>(wait.count(), 1)));
        }
        if (arrived) {
            do {
                if (event.type != wakeEvent_) handleEvent(&event);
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
    wake_.notify_all();
    SDL_Event wake{};
    wake.type = wakeEvent_;
    SDL_PushEvent(&wake);
}

void SdlPlatform::pauseMs(int ms) { platform::pauseMs(ms); }

double SdlPlatform::clockSeconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

namespace {

// Sound libraries report a machine without sound card at length on stderr; the program
// says it once, in its own words, instead. Descriptor 2 is the process's stderr (main made
// sure of that before anything could take it over); while it points to /dev/null, the
// program's own last words go to the copy kept of it.
class QuietStderr {
public:
    QuietStderr() : saved_(silenceStderr()) {
        if (saved_ >= 0) sendLastWordsTo(saved_);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        restoreStderr(saved_);
        sendLastWordsTo(-1);
        // The copy stays open: a last word may be on its way to it from the window thread.
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace

void SdlPlatform::openAudio() {
    audioTried_ = true;
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        audioProblem_ = SDL_GetError();
        return;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audioDevice_ == 0) {
        audioProblem_ = SDL_GetError();
        return;
    }
    audioRate_ = have.freq;
    audioBufferFrames_ = have.samples;
}

void SdlPlatform::tone(int frequencyHz, int durationMs) {
    if (!audioTried_) {
        openAudio();
        if (audioDevice_ == 0)
            std::fprintf(stderr, "fogloom: no sound device (%s); the tone is a silent pause instead\n",
                         audioProblem_.c_str());
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(durationMs);
    if (audioDevice_ != 0 && durationMs > 0) {
        const int frames = audioRate_ * durationMs / 1000;
        const int ramp = std::min(frames / 2, audioRate_ / 200);  // 5 ms in and out: no clicks
        std::vector<Sint16> samples(static_cast<std::size_t>(frames));
        constexpr double Tau = 6.283185307179586;
        for (int i = 0; i < frames; ++i) {
            double level = 0.3;
            if (i < ramp) level *= static_cast<double>(i) / ramp;
            if (frames - 1 - i < ramp) level *= static_cast<double>(frames - 1 - i) / ramp;
            samples[i] = static_cast<Sint16>(32767.0 * level * std::sin(Tau * frequencyHz * i / audioRate_));
        }
        SDL_ClearQueuedAudio(audioDevice_);
        SDL_QueueAudio(audioDevice_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(Sint16)));
        SDL_PauseAudioDevice(audioDevice_, 0);
        // An output that plays nothing (a page whose sound waits for the user's first key)
        // keeps the samples queued: the wait ends a little after the tone's own time then,
        // and the next tone clears what is left.
        const auto latest = end + std::chrono::milliseconds(250);
        while (SDL_GetQueuedAudioSize(audioDevice_) > 0 && std::chrono::steady_clock::now() < latest)
            platform::pauseMs(2);
        // What was handed to the device last still has to be played.
        platform::pauseMs(audioBufferFrames_ * 1000 / std::max(audioRate_, 1));
        SDL_PauseAudioDevice(audioDevice_, 1);
    }
    std::this_thread::sleep_until(end);
}

}  // namespace fogloom::platform
