#include "UI/GuestHandupWnd.h"

GuestHandupWnd::GuestHandupWnd() : RoomWnd("layout:guest_handup") {}
