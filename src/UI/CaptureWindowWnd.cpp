#include "UI/CaptureWindowWnd.h"

CaptureWindowWnd::CaptureWindowWnd() : RoomWnd("layout:capture_wnd") {}
