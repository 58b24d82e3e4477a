// What holds for the SDL window on any window system.
#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/window_system.h"

namespace fogloom::platform {
namespace {

// Where the program's last words go: stderr, or, while the sound library is being kept
// quiet, the descriptor that stderr was saved to.
std::atomic<int> lastWords{STDERR_FILENO};

}  // namespace

bool WindowSystem::begin(std::string&) { return true; }

bool WindowSystem::displayBounds(SDL_Rect& bounds) { return SDL_GetDisplayBounds(0, &bounds) == 0; }

void WindowSystem::setCaption(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, windows1252ToUtf8(title).c_str());
}

void endAtOnce(const char* line, std::size_t length) {
    writeAtOnce(lastWords.load(), line, length);
    std::_Exit(1);
}

void sendLastWordsTo(int descriptor) { lastWords = descriptor < 0 ? STDERR_FILENO : descriptor; }

}  // namespace fogloom::platform
