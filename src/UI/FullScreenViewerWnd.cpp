#include "UI/FullScreenViewerWnd.h"

FullScreenViewerWnd::FullScreenViewerWnd() : RoomWnd("layout:full_screen_viewer") {}
