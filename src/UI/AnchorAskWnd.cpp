#include "UI/AnchorAskWnd.h"

AnchorAskWnd::AnchorAskWnd() : RoomWnd("layout:ask_anchor_list") {}
