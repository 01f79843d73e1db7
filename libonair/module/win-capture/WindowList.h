// The windows a window capture can share: the "window" list of the window source's properties, one item per
// capturable top-level window, named "title:class:executable" (each part with "#" as "#22" and ":" as "#3A") and
// valued with the window handle.
//
// Threads: any thread (libobs's property calls).
#pragma once

#include <obs.h>

#include <string>

#include "win/Message.h"

namespace win_capture {

// Fills `list` with the capturable windows in the desktop's order.
void ListCaptureWindows(obs_property_t* list);
// Adds one window unless it belongs to this process or to one of the system processes.
void AddWindowListItem(obs_property_t* list, win::HWND window);
// The executable's file name of the process owning `window`: false for this process; "unknown" when the process
// cannot be read.
bool GetWindowProcessName(win::HWND window, std::string* name);
// One part of an item name: every "#" becomes "#22", then every ":" becomes "#3A".
std::string EncodeItemPart(const std::string& text);

}  // namespace win_capture
