#include "UI/AssistantWnd.h"

AssistantWnd::AssistantWnd() : RoomWnd("layout:ask_assistant_list") {}
