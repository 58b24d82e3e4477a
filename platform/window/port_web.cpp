// The port of the SDL window to the browser (emscripten): the page is its one window system. Every window
// is the page's one canvas, and the page does what a window manager would (web/page.js): it
// scales the canvas to the browser window and centres it on black, starts the sound at the
// first key, gives the program its arguments from the address, offers the finished pictures,
// reads the screen's text out to screen readers, turns taps into keys and shows that the
// program has ended.
#include <SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/threading.h>
#include <pthread.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/window_system.h"

namespace fogloom::platform {
namespace {

// SDL's window on the canvas is served on this thread: the page's events reach it as calls
// that the browser's thread queues here, each carrying the window's own data. SDL lets that
// data go with the window while calls made for it may still wait in the queue (a tap that
// ends the program: its touch end and its mouse events come after the press that closed the
// window), and those would then read freed memory. So before a window goes, its handlers are
// taken off the page, on the browser's thread, and whatever they queued until then is
// handled while the window is still whole. (The same targets as SDL's: the canvas, the
// document and the window; keys on the window, SDL's default.)
void takeWindowHandlersOff() {
    const char* canvas = "#canvas";
    emscripten_set_mousemove_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_mousedown_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, 0, nullptr);
    emscripten_set_mouseenter_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_mouseleave_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_wheel_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 0, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 0, nullptr);
    emscripten_set_touchstart_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_touchend_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_touchmove_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_touchcancel_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_pointerlockchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, 0, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 0, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 0, nullptr);
    emscripten_set_keypress_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 0, nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, 0, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 0, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, 0, nullptr);
    emscripten_set_beforeunload_callback(nullptr, nullptr);
    emscripten_current_thread_process_queued_calls();
}

// The window thread sleeps on this word when it has nothing to do; it goes up whenever there
// is something new for the thread: a wake, or a call that the page queued for it.
std::atomic<std::uint32_t> windowNews{0};
// Whether the news is a wake, which ends the wait whether or not an event came.
std::atomic<bool> windowWoken{false};

void tellWindowThread() {
    windowNews.fetch_add(1);
    emscripten_futex_wake(&windowNews, INT_MAX);
}

// The page's events reach the window thread as calls queued for it, and the browser's
// thread posts the thread's worker a message to say so, which a thread that never returns to
// its worker's event loop does not read. So every message posted to that worker also raises
// the word the thread sleeps on: a key typed is handled at once, however long the thread
// sleeps.
void hearPageCalls() {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
    // clang-format off
    MAIN_THREAD_EM_ASM({
        const worker = PThread.pthreads[$0].worker;
        const word = $1 >> 2;
        const post = worker.postMessage;
        worker.postMessage = function() {
            post.apply(worker, arguments);
            Atomics.add(HEAP32, word, 1);
            Atomics.notify(HEAP32, word);
        };
    }, pthread_self(), &windowNews);
    // clang-format on
#pragma clang diagnostic pop
}

class PageWindowSystem final : public WindowSystem {
public:
    // SDL's own wait looks for events every millisecond; this thread sleeps until an event,
    // a wake or the time is there.
    bool waitEvent(SDL_Event& event, int timeoutMs) override {
        if (!hearing_) {
            hearPageCalls();
            hearing_ = true;
        }
        const double end = timeoutMs < 0 ? INFINITY : emscripten_get_now() + timeoutMs;
        for (;;) {
            const std::uint32_t seen = windowNews.load();
            // The page's events queued for this thread become SDL's events here.
            emscripten_current_thread_process_queued_calls();
            if (SDL_PollEvent(&event)) return true;
            if (windowWoken.exchange(false)) return false;
            const double left = end - emscripten_get_now();
            if (left <= 0) return false;
            emscripten_futex_wait(&windowNews, seen, left);
        }
    }
    void wake() override {
        windowWoken = true;
        tellWindowThread();
    }

    // The windows share the one canvas: a window that goes takes the canvas's size and its key
    // handlers with it, so a closed window goes at once, before the next one is made.
    bool keepsClosedWindows() override { return false; }
    void readDelivered(SDL_Window*) override { takeWindowHandlersOff(); }
    // The page's title stays the page's ("Fogloom"); the window's caption is for desktops.
    void setCaption(SDL_Window*, const std::string&) override {}
    // The page reads the screen's text out (web/page.js: its live region, and the lines a
    // tap picks).
    bool showsText() override { return true; }
    void showText(const std::string& cells, int columns) override {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
        // clang-format off
        MAIN_THREAD_EM_ASM({
            if (Module.showScreenText) Module.showScreenText(HEAPU8.slice($0, $0 + $1), $2);
        }, cells.data(), cells.size(), columns);
        // clang-format on
#pragma clang diagnostic pop
    }

private:
    bool hearing_ = false;  // the page raises windowNews with every call it queues here
};

}  // namespace

// What the page types for the user: a tap on a menu line types its digit, a tap on a
// finished picture a space (web/page.js). The character arrives as typed text does, on the
// window's thread; SDL's queue takes events from any thread.
extern "C" EMSCRIPTEN_KEEPALIVE void fogloom_type(int character) {
    if (character < 32 || character > 126) return;
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.text[0] = static_cast<char>(character);
    SDL_PushEvent(&event);
    tellWindowThread();
}

void prepareVideo() {}

// The page is there as long as the program runs.
bool displayReachable(const char*, std::string&) { return true; }

std::string videoFailure(const char*) { return SDL_GetError(); }

std::unique_ptr<WindowSystem> windowSystemFor(const std::string&, const std::string&) {
    return std::make_unique<PageWindowSystem>();
}

// The window's icon is the page's: its favicon, drawn from the icon's pixels (XRGB8888) on the
// browser's thread, where the page is.
void giveIcon(SDL_Window*, SDL_Surface* icon) {
    if (icon->format->BytesPerPixel != 4) return;
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
    // clang-format off
    // (No comma outside brackets in the script: the macro would take it for its own. $0 to $3
    // are the arguments.)
    MAIN_THREAD_EM_ASM({
        const width = $1;
        const height = $2;
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext("2d");
        const picture = context.createImageData(width, height);
        for (let y = 0; y < height; ++y)
            for (let x = 0; x < width; ++x) {
                const p = HEAPU32[($0 >> 2) + y * ($3 >> 2) + x];
                const i = (y * width + x) * 4;
                picture.data[i] = p >>> 16 & 255;
                picture.data[i + 1] = p >>> 8 & 255;
                picture.data[i + 2] = p & 255;
                picture.data[i + 3] = 255;
            }
        context.putImageData(picture, 0, 0);
        let link = document.querySelector("link[rel~=icon]");
        if (!link) {
            link = document.createElement("link");
            link.rel = "icon";
            document.head.appendChild(link);
        }
        link.type = "image/png";
        link.href = canvas.toDataURL("image/png");
    }, icon->pixels, icon->w, icon->h, icon->pitch);
    // clang-format on
#pragma clang diagnostic pop
}

// SDL's surface for the canvas holds 32-bit pixels with red and blue the other way round from
// the screen's (BGR888). The channels are moved by the surface's own masks here rather than
// through SDL_ConvertPixels, which would bring all of SDL's blitters into the page.
void convertPixels(const std::uint32_t* pixels, int pitch, SDL_Surface* surface, int x, int y, int width, int height) {
    const SDL_PixelFormat& format = *surface->format;
    if (format.BytesPerPixel != 4) return;
    const auto shift = [](std::uint32_t mask) {
        int s = 0;
        while (s < 32 && ((mask >> s) & 1) == 0) ++s;
        return s;
    };
    const int red = shift(format.Rmask), green = shift(format.Gmask), blue = shift(format.Bmask);
    for (int row = 0; row < height; ++row) {
        const std::uint32_t* from = pixels + static_cast<std::ptrdiff_t>(row) * pitch;
        auto* to =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + (y + row) * surface->pitch) +
            x;
        for (int i = 0; i < width; ++i) {
            const std::uint32_t p = from[i];
            to[i] = ((p >> 16 & 0xFF) << red) | ((p >> 8 & 0xFF) << green) | ((p & 0xFF) << blue) | format.Amask;
        }
    }
}

}  // namespace fogloom::platform
