// Test helper: a room listener whose every entry does nothing; tests override the entries they watch.
#pragma once

#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace onair_test {

class QuietRoomEvent : public NS_VelkanliveSdk::ILiveRoomEvent {
public:
    void OnStreamUpdated(NS_VelkanliveSdk::RoomStreamUpdateType, const char*, const NS_VelkanliveSdk::RoomStreamInfo*,
                         int) override {}
    void OnPushStop() override {}
    void OnCompleteJoinLive(int) override {}
    void OnChangeRoleJoinLive(int) override {}
    void OnChangeRoleRound(int) override {}
    void OnReserved5(int, int) override {}
    void OnReserved6(int, int) override {}
    void OnJoinLiveRequest(const char*, const char*) override {}
    void OnJoinLiveRespond(int, const char*) override {}
    void OnMonitor(const char*) override {}
    void OnRound(int) override {}
};

}  // namespace onair_test
