// What an RTMP output handler tells its push stream about the connection. Every operation has an empty body, so a
// listener overrides only what it needs.
//
// Threads: called on libobs's output threads (the RTMP connect and send threads); implementations only post.
#pragma once

#include <string>

namespace livemanager {

class VKLiveConnCallBack {
public:
    virtual ~VKLiveConnCallBack() = default;
    virtual void OnConnected() {}
    virtual void OnDisconnected(int code, const std::string& text) {
        (void)code;
        (void)text;
    }
    virtual void OnReconnect() {}
    virtual void OnReconnectSuccess() {}
    virtual void OnDeactivate() {}
    virtual void OnIsDropFrame(bool drop) { (void)drop; }
    // The first media packet of a connection went out.
    virtual void OnMediaSent() {}
};

}  // namespace livemanager
