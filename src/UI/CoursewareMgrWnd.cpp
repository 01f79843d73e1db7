#include "UI/CoursewareMgrWnd.h"

CoursewareMgrWnd::CoursewareMgrWnd() : RoomWnd("layout:courseware_mgr") {}
