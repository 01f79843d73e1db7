// The Zego cloud at the loopback hub server (zego/ICloud.h): when the process is given the server's address, the
// stream table, the plays and the delivery of frames, sound and side information are the server's
// (zego/CloudService.h), shared by every process; stream updates reach a room's members through the layer's router as
// in-process.
//
// Guarantees (ICloud's, across processes): each operation answers when the server has acted; frames, sound and side
// information of what this process's sinks play reach them on the link's receiving thread, in the server's order.
// Reset ends this process's streams and plays only. While the link is down, Publish, Play and the sends answer
// kErrNotLoggedIn, Unpublish false, and the lists nothing.
//
// Threads: every method is safe from any thread but the link's receiving thread. Sinks are called on that thread with
// this cloud's lock held.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "hub/HubLink.h"
#include "zego/ICloud.h"

namespace zego {

class RemoteCloud : public ICloud {
public:
    // `layer` is the layer's hub name, whose service at the server keeps the cloud.
    RemoteCloud(hub::HubLink& link, std::string layer);
    ~RemoteCloud() override;
    RemoteCloud(const RemoteCloud&) = delete;
    RemoteCloud& operator=(const RemoteCloud&) = delete;

    int Publish(const StreamSink& publisher, const CloudStream& stream) override;
    bool Unpublish(const StreamSink& publisher, const std::string& streamId) override;
    void UnpublishAll(const StreamSink& publisher) override;
    std::vector<CloudStream> StreamsIn(const std::string& room) const override;
    std::optional<CloudStream> Find(const std::string& streamId) const override;
    int Play(StreamSink& player, const std::string& room, const std::string& streamId) override;
    void StopPlay(StreamSink& player, const std::string& streamId) override;
    void StopAllPlays(StreamSink& player) override;
    int SendFrame(const StreamSink& publisher, const std::string& streamId,
                  std::shared_ptr<const I420Frame> frame) override;
    int SendSound(const StreamSink& publisher, const std::string& streamId, const sound::Packet& packet) override;
    int SendSideInfo(const StreamSink& publisher, const std::string& streamId, uint32_t type,
                     const std::string& bytes) override;
    void Reset() override;

private:
    // The sink's number at the server, given now when it has none.
    uint64_t SinkId(const StreamSink& sink);
    // As SinkId, for a sink that is to receive.
    uint64_t PlayerId(StreamSink& sink);
    // One service call; nothing when the link failed.
    std::optional<hub::HubLink::Answer> Ask(const char* op, Json::Value header, const std::string& bytes = {}) const;
    // A call about a sink whose answer is a result code.
    int CodeCall(const char* op, uint64_t sink, Json::Value header, const std::string& bytes = {});
    // What the server pushes to this process's players (receiving thread).
    void Deliver(const hub::wire::Frame& push);

    hub::HubLink& link_;
    const std::string layer_;
    mutable std::mutex mutex_;  // guards the numbers; held while a sink is called
    std::map<const StreamSink*, uint64_t> ids_;
    std::map<uint64_t, StreamSink*> players_;
    uint64_t nextId_ = 1;
};

}  // namespace zego
