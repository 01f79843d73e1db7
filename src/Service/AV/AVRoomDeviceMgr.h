// The in-room device manager: its place in the service's strategy,
// its name and activation. Its devices, pushes and shares come with their own work; until then it keeps the defaults.
//
// Threads: the AV thread.
#pragma once

#include "Service/AV/AVDeviceMgrBase.h"

class AVRoomDeviceMgr : public AVDeviceMgrBase {
public:
    const char* GetName() override;
    void OnActive(AVService* service, ResultCallback done) override;
    void OnDeactive(ResultCallback done) override;

private:
    AVService* service_ = nullptr;
};
