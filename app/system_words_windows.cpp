/*
 * The Windows words: --window-id as the only place to draw, installation of fogloom.scr in the
 * help, and no environment variable, since the Screen Saver settings start fogloom.scr with its
 * own arguments.
 */
#include "app/system_words.h"

namespace fogloom::words {

const char* const UsageHosts = "[--window-id HWND] ";

const char* const HelpHosts =
    "  --window-id HWND  with --demo: draw in the window HWND (decimal or 0x hex)\n"
    "                    that another program owns, at the largest whole scale it holds\n";

const char* const HelpScreensaver =
    "As a screensaver: fogloom.scr is Fogloom in Windows' Screen Saver settings (the\n"
    "installer puts it in the system folder; from the zip, right-click it and choose\n"
    "Install), with its own settings for the hold and the tone.\n"
    "With --fullscreen, --demo is a screensaver of its own: a key, a click or moving\n"
    "the mouse ends it.\n";

// Null: no framework on this system hands a window over through the environment.
const char* const ScreensaverWindowVariable = nullptr;

}  // namespace fogloom::words
