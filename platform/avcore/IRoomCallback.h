// Room reports of the core library: login, logout and a lost connection. Called on the client's callback thread.
#pragma once

#include <cstdint>

namespace VKL::AVCORE {

class IRoomCallback {
public:
    virtual void onLogin(int errorCode, uint32_t roomId) = 0;
    virtual void onLogout(int errorCode, uint32_t roomId) = 0;
    virtual void onDisconnect(int reason, uint32_t roomId) = 0;
    virtual ~IRoomCallback() = default;
};

}  // namespace VKL::AVCORE
