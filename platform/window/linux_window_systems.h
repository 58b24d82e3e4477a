// The window systems of a Linux desktop, each from its own file, for port_linux.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/window/window_system.h"

namespace fogloom::platform {

// X11 (x11_window_system.cpp), and another program's window or the root window to draw in
// there (x11_host_window.cpp).
std::unique_ptr<WindowSystem> x11WindowSystem(const std::string& program);
std::unique_ptr<HostWindow> x11HostWindow(std::optional<std::uint32_t> id, std::string& error);

// Wayland (wayland_window_system.cpp), and what it asks of SDL before its video starts.
std::unique_ptr<WindowSystem> waylandWindowSystem(const std::string& program);
void prepareWaylandVideo();
// From now on libwayland's words reach stderr as the program's own lines ("PROGRAM: ..."); until
// then (while SDL tries its drivers, which say in the program's words why none could start)
// they go nowhere. For the Wayland window system, once it begins.
void sayWaylandWords(const std::string& program);

}  // namespace fogloom::platform
