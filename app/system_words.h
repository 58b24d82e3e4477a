// What the window program's usage and help say that is not the same on every system: the
// places to draw in that a screensaver framework hands over, and how the system's own
// screensaver settings find the program. One file a system: system_words_linux.cpp,
// system_words_windows.cpp, system_words_web.cpp.
#pragma once

namespace fogloom::words {

// The end of the usage's second line, after "[--quiet] ": the places to draw given on the
// command line ("" where there are none).
extern const char* const UsageHosts;
// The help's lines for those options, each ending in a line break ("" where there are none).
extern const char* const HelpHosts;
// The help's last paragraph: the program as a screensaver on this system.
extern const char* const HelpScreensaver;
// The environment variable through which a screensaver framework hands its window over to
// --demo, or null where no framework does.
extern const char* const ScreensaverWindowVariable;

}  // namespace fogloom::words
