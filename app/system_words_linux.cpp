/*
 * The Linux words for the window program's usage and help: a window handed over by its id or the
 * root window as places to draw, and the xscreensaver environment variable that --demo reads when
 * no place to draw is given.
 */
#include "app/system_words.h"

namespace fogloom::words {

const char* const UsageHosts = "[--window-id ID | --root] ";

const char* const HelpHosts =
    "  --window-id ID    with --demo: draw in the window ID (decimal or 0x hex) that\n"
    "                    another program owns, at the largest whole scale it holds\n"
    "  --root            with --demo: draw on the root window\n";

const char* const HelpScreensaver =
    "As a screensaver: a framework hands its window over by --window-id, or in\n"
    "XSCREENSAVER_WINDOW (xscreensaver and its kin), read by --demo when no place to\n"
    "draw is given, and ends the program with SIGTERM. For xscreensaver, add\n"
    "'fogloom --demo' to the programs in ~/.xscreensaver; the package's launcher\n"
    "makes it silent, so that it runs as\n"
    "  XSCREENSAVER_WINDOW=0x2a00007 fogloom --demo --quiet\n"
    "With --fullscreen, --demo is a screensaver of its own: a key, a click or moving\n"
    "the mouse ends it.\n";

// The same variable name that HelpScreensaver's text tells the user about.
const char* const ScreensaverWindowVariable = "XSCREENSAVER_WINDOW";

}  // namespace fogloom::words
