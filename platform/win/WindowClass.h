// The class of a top-level window: stands in for GetClassName. Window handles are X window ids (pointer-sized) or the
// display layer's tagged window handles (XServer.h); the class is the class part of the window's WM_CLASS property
// on the X display named by $DISPLAY.
//
// Not provided: window classes registered by the program itself (platform/win's message-only windows have none),
// class styles and atoms.
//
// Threads: any thread. Each query opens its own display connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace win {

// The window's class name, or "" when there is no display, no such window or no WM_CLASS.
std::string GetWindowClassName(uintptr_t window);

namespace test {
// Answers `className` for that handle without asking the display; nullopt removes the override.
void SetWindowClassName(uintptr_t window, std::optional<std::string> className);
}  // namespace test

}  // namespace win
