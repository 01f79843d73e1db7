// The real chat-room service with one slot replaced by a record: it counts location fetches. Registered under
// IChatRoom with rows of its own.
#pragma once

#include "Service/ChatRoom/ChatRoomService.h"

class FakeChatRoom : public ChatRoomService {
public:
    using Interface = IChatRoom;

    static void* InstanceRow() { return static_cast<IChatRoom*>(Create()); }
    static IModule* ModuleRow() { return static_cast<IModule*>(Create()); }
    static bool ExistsRow() { return instance_ != nullptr; }
    static FakeChatRoom* Create() {
        if (instance_ == nullptr) instance_ = new FakeChatRoom;
        return instance_;
    }
    void Release() override {
        FakeChatRoom* doomed = instance_;
        instance_ = nullptr;
        delete doomed;
    }

    void FetchCurrentLocation() override { ++fetchLocationCalls; }

    int fetchLocationCalls = 0;

private:
    FakeChatRoom() = default;
    ~FakeChatRoom() override = default;

    static inline FakeChatRoom* instance_ = nullptr;
};
