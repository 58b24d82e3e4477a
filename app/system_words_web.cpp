#include "app/system_words.h"

namespace fogloom::words {

// The page has one place to draw, its own canvas.
const char* const UsageHosts = "";
const char* const HelpHosts = "";
const char* const HelpScreensaver = "With --demo, pictures follow one another until a key or a click.\n";
const char* const ScreensaverWindowVariable = nullptr;

}  // namespace fogloom::words
