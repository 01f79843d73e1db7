// Where the application service finds the main window: the window registry's one main window, made hidden on first
// use. The entry point hands it to the application service at start-up.
//
// Threads: UI thread only.
#pragma once

#include "win/Message.h"

// The main window's handle, creating the window first when it does not exist; null without a window registry.
win::HWND MainWndHandleFromRegistry();
