// fogloom.scr: Fogloom as one of Windows' screensavers. Windows' Screen Saver settings list
// the .scr files of the system folder and start them with what they are to do:
//   /s              the demo full screen, until a key, a click or the mouse moving
//   /p HWND         the demo in the settings' small preview, the window HWND (decimal),
//                   until that window goes; /p:HWND as well
//   /c, /c:HWND     the settings (also with no argument at all)
// '-' may stand for '/', in either case. The settings are the hold of each finished picture and
// whether the tone sounds; they live in the user's registry hive and are read by /s and /p.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/screensaver_settings_windows.h"
#include "app/window_program.h"
#include "cli/command_line.h"
#include "files/said.h"
#include "platform/system/process.h"

namespace {

constexpr char Usage[] = "usage: fogloom.scr [/s | /p HWND | /c]\n";

int refuse(const std::string& reason) {
    std::fprintf(stderr, "fogloom.scr: %s\n%s", reason.c_str(), Usage);
    return 2;
}

// The argument's letter when it is one of /s, /p, /c (or with '-', in either case), with
// what follows a ':' in `rest`.
char verbOf(std::string_view argument, std::string_view& rest) {
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return 0;
    const char letter = static_cast<char>(argument[1] | 0x20);
    if (letter != 's' && letter != 'p' && letter != 'c') return 0;
    if (argument.size() == 2) {
        rest = {};
        return letter;
    }
    if (argument[2] != ':') return 0;
    rest = argument.substr(3);
    return letter;
}

}  // namespace

int main(int argc, char** argv) {
    fogloom::platform::guardStandardStreams();
    std::string_view rest;
    const char verb = argc < 2 ? 'c' : verbOf(argv[1], rest);
    if (verb == 0) return refuse("unknown argument " + fogloom::quote(argv[1]));
    const fogloom::ScreensaverSettings settings = fogloom::readScreensaverSettings();
    if (verb == 'c') {
        // The window to be the settings' owner, when one is given, is no more than that.
        if (argc > 2) return refuse("unknown argument " + fogloom::quote(argv[2]));
        return fogloom::showScreensaverSettings(settings);
    }
    fogloom::Options options;
    options.demo = true;
    options.holdSeconds = settings.holdSeconds;
    options.quiet = !settings.sound;
    if (verb == 's') {
        if (!rest.empty() || argc > 2) return refuse("unknown argument " + fogloom::quote(argv[argc > 2 ? 2 : 1]));
        options.fullscreen = true;
        options.scale = 0;  // the largest that fits
        return fogloom::runWindowProgram(options);
    }
    // The preview: its window handed over by its handle, in the same argument or the next.
    std::string_view id = rest;
    if (id.empty()) {
        if (argc < 3) return refuse("/p needs the handle of the window to draw in");
        id = argv[2];
    } else if (argc > 2) {
        return refuse("unknown argument " + fogloom::quote(argv[2]));
    }
    const std::optional<long long> window = fogloom::cli::wholeNumber(id, 1, 0xFFFFFFFFLL);
    if (!window) return refuse("/p takes a window handle in decimal, not " + fogloom::quote(id));
    options.hostWindow = static_cast<std::uint32_t>(*window);
    // A preview is small and beside the settings: never a sound.
    options.quiet = true;
    return fogloom::runWindowProgram(options);
}
