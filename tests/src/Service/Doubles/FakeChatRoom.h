// A test double of the chat-room service module: counts location fetches.
#pragma once

#include "Module/ModuleSingleton.h"
#include "Service/ChatRoom/IChatRoom.h"

class FakeChatRoom : public ModuleSingleton<FakeChatRoom, IChatRoom> {
public:
    void FetchCurrentLocation() override { ++fetchLocationCalls; }

    int fetchLocationCalls = 0;
};
