// One process's connection as a layer's service at the hub server sees it: where the service's pushes to that process
// go, and which identifiers its parties of the layer are signed in with.
//
// Threads: every method is safe from any thread; the connection outlasts the service's Closed call for it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace hub {

class IServiceConnection {
public:
    virtual ~IServiceConnection() = default;

    // A number the server gives the connection, unique while the server runs.
    virtual uint64_t Id() const = 0;
    // Queues a push of the layer's service to the process, after everything queued for it before. A droppable push (a
    // video frame) may be dropped when the process does not keep up; others never are.
    virtual void Push(const Json::Value& header, std::string bytes, bool droppable) = 0;
    // Whether one of the process's parties of the layer is signed in as `identifier` now.
    virtual bool SignedInAs(const std::string& identifier) const = 0;
};

}  // namespace hub
