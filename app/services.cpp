#include "app/services.h"

#include "platform/core/platform.h"

namespace fogloom {

double clockSeconds() { return platform::current().clockSeconds(); }

void beep() { platform::current().tone(1000, 250); }

}  // namespace fogloom
