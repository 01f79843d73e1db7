// The in-process Zego cloud of the stand-in (zego/ICloud.h): which streams are published in which room and by whom, who
// plays them, and the delivery of their frames and side information. Rooms and their members are the hub core's
// router; the cloud tells a room's members of streams that start and stop as a server message (Broadcast) that
// ParseStreamUpdate reads. The loopback hub server runs one of these over its own router for every process.
//
// Threads: every method is safe from any thread. Sinks are called with the cloud's lock held (zego/StreamSink.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zego/CloudStream.h"
#include "zego/I420Frame.h"
#include "zego/ICloud.h"
#include "zego/StreamSink.h"

namespace hub {
class IRouter;
}

namespace zego {

class ZegoCloud : public ICloud {
public:
    explicit ZegoCloud(hub::IRouter& router);
    ZegoCloud(const ZegoCloud&) = delete;
    ZegoCloud& operator=(const ZegoCloud&) = delete;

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

    // The server message of a stream update, and its reading (nothing for any other payload).
    static std::string StreamUpdateMessage(const StreamUpdate& update);
    static std::optional<StreamUpdate> ParseStreamUpdate(const std::string& payload);

private:
    struct Published {
        CloudStream stream;
        const StreamSink* publisher = nullptr;
    };

    // With mutex_ held.
    void Announce(int type, const CloudStream& stream);
    const Published* PublishedBy(const StreamSink& publisher, const std::string& streamId) const;
    // Hands something to every player of a stream the publisher publishes (kErrNotPublishing otherwise).
    int ToPlayers(const StreamSink& publisher, const std::string& streamId,
                  const std::function<void(StreamSink&)>& deliver);

    hub::IRouter& router_;
    mutable std::mutex mutex_;
    std::map<std::string, Published> streams_;              // by stream id
    std::map<std::string, std::set<StreamSink*>> players_;  // stream id -> players
};

}  // namespace zego
