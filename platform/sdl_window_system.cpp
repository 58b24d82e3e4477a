// What holds for the SDL window on any window system.
#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/window_system.h"

namespace fogloom::platform {
namespace {

// Where the program's last words go: stderr, or, while the sound library is being kept
// quiet, the descriptor that stderr was saved to.
std::atomic<int> lastWords{STDERR_FILENO};
// Set by the first thread that ends the process: the others say nothing more.
std::atomic_flag ending = ATOMIC_FLAG_INIT;

[[noreturn]] void awaitEnd() {
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

bool WindowSystem::begin(std::string&) { return true; }

bool WindowSystem::displayBounds(SDL_Rect& bounds) { return SDL_GetDisplayBounds(0, &bounds) == 0; }

std::unique_ptr<HostWindow> WindowSystem::hostWindow(std::optional<std::uint32_t> id, std::string& error) {
    error = std::string(id ? "drawing in another program's window" : "drawing on the root window") +
            " is not available here";
    return nullptr;
}

void WindowSystem::setCaption(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, windows1252ToUtf8(title).c_str());
}

void endAtOnce(const char* line, std::size_t length) {
    if (ending.test_and_set()) awaitEnd();
    writeAtOnce(lastWords.load(), line, length);
    endProcess(1);
}

void claimEnding() {
    if (ending.test_and_set()) awaitEnd();
}

void sendLastWordsTo(int descriptor) { lastWords = descriptor < 0 ? STDERR_FILENO : descriptor; }

}  // namespace fogloom::platform
