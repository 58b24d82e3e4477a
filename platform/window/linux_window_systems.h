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

}  // namespace fogloom::platform
