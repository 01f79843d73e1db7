// The Zego cloud as the loopback hub server runs it for every connected process (the server side of
// zego/RemoteCloud.h): one in-process cloud over the server's router of the layer, whose sinks are the processes'
// parties, each known by its process's connection and the number the process gave it.
//
// A process publishes only under a user id one of its parties of the layer is signed in with (it cannot speak for
// another's account). Frames and sound frames reach players as droppable pushes, one whole frame each (the server
// drops the oldest for a process that does not keep up); side information is never dropped. A process that leaves ends
// its streams (the room's members get 2002) and its plays.
//
// Threads: every method is safe from any thread (the server calls it from its connections' threads).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "hub/IHubService.h"
#include "zego/ZegoCloud.h"

namespace hub {
class IRouter;
}

namespace zego {

class CloudService : public hub::IHubService {
public:
    explicit CloudService(hub::IRouter& router);
    ~CloudService() override;
    CloudService(const CloudService&) = delete;
    CloudService& operator=(const CloudService&) = delete;

    Json::Value Call(hub::IServiceConnection& from, const Json::Value& header, const std::string& bytes) override;
    void Closed(hub::IServiceConnection& from) override;
    void Reset() override;

private:
    class RemoteSink;

    // The sink of a process's party (made on first use); null for number 0.
    RemoteSink* SinkOf(hub::IServiceConnection& from, uint64_t id);
    // Ends the streams and plays of the sinks of one process (all: every process) and forgets them.
    void EndSinks(const uint64_t* connection);

    ZegoCloud cloud_;
    std::mutex mutex_;  // guards sinks_; never held around a cloud call
    std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<RemoteSink>> sinks_;
};

}  // namespace zego
