// A layer's own service at the loopback hub server, beside the layer's router: what the layer keeps in its cloud
// besides sign-ins and rooms (the vendor's stream table, its players and the delivery of frames and side
// information). The server hands it the layer's service calls of every process and tells it when a process leaves.
//
// Threads: the server calls it from any of its connections' threads at once; it guards its own state.
#pragma once

#include <json/value.h>

#include <string>

namespace hub {

class IServiceConnection;

class IHubService {
public:
    virtual ~IHubService() = default;

    // A service call of a process; answers the reply's header (the server adds the request's sequence number).
    virtual Json::Value Call(IServiceConnection& from, const Json::Value& header, const std::string& bytes) = 0;
    // The process has gone (or its connection failed): everything it had ends, as the layer's cloud would end it.
    // Nothing is pushed to `from` after this returns.
    virtual void Closed(IServiceConnection& from) = 0;
    // Forgets everything (the server's own reset).
    virtual void Reset() = 0;
};

}  // namespace hub
