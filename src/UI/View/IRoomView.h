// What the live room's controller and its features see of the main window. For now the window itself; it becomes
// the interfaces of the window's parts (list page, room header and counters, seats and big view, chat panel,
// toolbar and status bar), which the main window implements.
#pragma once

#include "UI/MainWnd.h"

using IRoomView = MainWnd;
