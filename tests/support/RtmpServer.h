// The RTMP server of media tests: nginx with its RTMP module from Debian, on 127.0.0.1 and a free port, with one live
// application ("live") and nothing recorded. Started by the constructor, ended with the object. Owned by one test.
#pragma once

#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace vktest {

class RtmpServer {
public:
    RtmpServer();
    ~RtmpServer();
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;

    // Whether nginx runs and takes connections.
    bool Ok() const { return ok_; }
    int Port() const { return port_; }
    // "rtmp://127.0.0.1:<port>/live/<stream>"
    std::string Url(const std::string& stream) const;
    // nginx's log, for failure messages.
    std::string Log() const;

private:
    TempDir dir_;
    ChildProcess nginx_;
    int port_ = 0;
    bool ok_ = false;
};

}  // namespace vktest
