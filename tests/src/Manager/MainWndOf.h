// The main window behind the room controller's view, for tests that reach the window's controls.
#pragma once

#include "Manager/LiveRoomManager.h"
#include "UI/MainWnd.h"

inline MainWnd* MainOf(const LiveRoomManager* mgr) { return mgr ? dynamic_cast<MainWnd*>(mgr->GetMainWnd()) : nullptr; }
