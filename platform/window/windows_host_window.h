// Another program's window to draw in on Windows (windows_host_window.cpp), for port_windows.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/window/window_system.h"

namespace fogloom::platform {

// The window `id` (a window handle, as screensaver settings hand it over) to draw in, through
// a child window of the program's own that covers its client area. None, with the reason in
// one line, when there is no such window, or with no id: the desktop is not drawn on.
std::unique_ptr<HostWindow> windowsHostWindow(std::optional<std::uint32_t> id, std::string& error);

}  // namespace fogloom::platform
