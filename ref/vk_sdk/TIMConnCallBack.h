// The library's IM connection notice interface, declared with the library for the client's own use: no library
// operation takes one and the library never calls it.
#pragma once

namespace NS_VelkanliveSdk {

class TIMConnCallBack {
public:
    virtual ~TIMConnCallBack() = default;
    virtual void OnConnected() = 0;
    virtual void OnDisconnected() = 0;
};

}  // namespace NS_VelkanliveSdk
