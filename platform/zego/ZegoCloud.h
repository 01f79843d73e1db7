// The Zego cloud of the stand-in: which streams are published in which room and by whom, who plays them, and the
// delivery of their frames and side information. Rooms and their members are the hub core's router; the cloud tells
// a room's members of streams that start and stop as a server message (Broadcast) that ParseStreamUpdate reads.
//
// Guarantees: a stream id is published by one party at a time. Frames and side information reach every party that
// plays the stream when they are sent, in send order per sender. Players keep their play when the stream stops and
// receive again when it is published anew.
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

#include "zego/I420Frame.h"
#include "zego/StreamSink.h"

namespace hub {
class IRouter;
}

namespace zego {

// One published stream.
struct CloudStream {
    std::string streamId;
    std::string room;
    std::string userId;
    std::string userName;
    std::string extraInfo;
};

// A room's stream update as its members receive it.
struct StreamUpdate {
    int type = 0;  // 2001 added, 2002 deleted
    std::string room;
    std::vector<CloudStream> streams;
};

class ZegoCloud {
public:
    explicit ZegoCloud(hub::IRouter& router);
    ZegoCloud(const ZegoCloud&) = delete;
    ZegoCloud& operator=(const ZegoCloud&) = delete;

    // kOk, or kErrStreamExists when another publisher has the id. Tells the room's members (2001).
    int Publish(const StreamSink& publisher, const CloudStream& stream);
    // Ends the stream when that publisher has it, telling the room's members (2002). True when it ended.
    bool Unpublish(const StreamSink& publisher, const std::string& streamId);
    // Ends every stream of the publisher.
    void UnpublishAll(const StreamSink& publisher);
    std::vector<CloudStream> StreamsIn(const std::string& room) const;
    std::optional<CloudStream> Find(const std::string& streamId) const;

    // kOk when the stream is published in that room (the play starts), else kErrStreamNotFound.
    int Play(StreamSink& player, const std::string& room, const std::string& streamId);
    void StopPlay(StreamSink& player, const std::string& streamId);
    void StopAllPlays(StreamSink& player);

    // kErrNotPublishing unless the sender publishes the stream.
    int SendFrame(const StreamSink& publisher, const std::string& streamId, std::shared_ptr<const I420Frame> frame);
    // The players receive the message type (network order) and then bytes.
    int SendSideInfo(const StreamSink& publisher, const std::string& streamId, uint32_t type, const std::string& bytes);

    // Forgets every stream and play.
    void Reset();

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
