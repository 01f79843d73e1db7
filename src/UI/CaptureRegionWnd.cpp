#include "UI/CaptureRegionWnd.h"

CaptureRegionWnd::CaptureRegionWnd() : RoomWnd("layout:capture_region") {}
