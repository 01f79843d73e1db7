// The Zego cloud as its parties use it: which streams are published in which room and by whom, who plays them, and
// the delivery of their frames, sound and side information. The in-process cloud (zego/ZegoCloud.h) and the cloud at
// the loopback hub server (zego/RemoteCloud.h) implement it alike.
//
// Guarantees: a stream id is published by one party at a time. Frames, sound and side information reach every party
// that plays the stream, in send order per sender. Players keep their play when the stream stops and receive again when
// it is published anew. After StopPlay or StopAllPlays has returned, nothing more of those plays reaches the sink.
//
// Threads: every method is safe from any thread. Sinks are called with the cloud's lock held (zego/StreamSink.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/SoundPacket.h"
#include "zego/CloudStream.h"
#include "zego/I420Frame.h"

namespace zego {

class StreamSink;

class ICloud {
public:
    virtual ~ICloud() = default;

    // kOk, or kErrStreamExists when another publisher has the id. Tells the room's members (2001).
    virtual int Publish(const StreamSink& publisher, const CloudStream& stream) = 0;
    // Ends the stream when that publisher has it, telling the room's members (2002). True when it ended.
    virtual bool Unpublish(const StreamSink& publisher, const std::string& streamId) = 0;
    // Ends every stream of the publisher.
    virtual void UnpublishAll(const StreamSink& publisher) = 0;
    virtual std::vector<CloudStream> StreamsIn(const std::string& room) const = 0;
    virtual std::optional<CloudStream> Find(const std::string& streamId) const = 0;

    // kOk when the stream is published in that room (the play starts), else kErrStreamNotFound.
    virtual int Play(StreamSink& player, const std::string& room, const std::string& streamId) = 0;
    virtual void StopPlay(StreamSink& player, const std::string& streamId) = 0;
    virtual void StopAllPlays(StreamSink& player) = 0;

    // kErrNotPublishing unless the sender publishes the stream.
    virtual int SendFrame(const StreamSink& publisher, const std::string& streamId,
                          std::shared_ptr<const I420Frame> frame) = 0;
    // kErrNotPublishing unless the sender publishes the stream.
    virtual int SendSound(const StreamSink& publisher, const std::string& streamId, const sound::Packet& packet) = 0;
    // The players receive the message type (network order) and then bytes.
    virtual int SendSideInfo(const StreamSink& publisher, const std::string& streamId, uint32_t type,
                             const std::string& bytes) = 0;

    // Forgets every stream and play (at a hub server: this process's own).
    virtual void Reset() = 0;
};

}  // namespace zego
