// A party of the Zego cloud that plays streams: the process's own client or a test's peer. The cloud hands it the
// frames, sound and side information of the streams it plays.
//
// Threads: called on the sender's thread with the cloud's lock held: a sink only records or posts what it gets and
// must not call the cloud or take a lock held around cloud calls.
#pragma once

#include <memory>
#include <string>

#include "sound/SoundPacket.h"
#include "zego/I420Frame.h"

namespace zego {

class StreamSink {
public:
    virtual ~StreamSink() = default;

    virtual void OnStreamFrame(const std::string& streamId, const std::shared_ptr<const I420Frame>& frame) = 0;
    // bytes: the 4-byte message type in network order, then the bytes the publisher sent.
    virtual void OnStreamSideInfo(const std::string& streamId, const std::string& bytes) = 0;
    // One encoded sound frame of the stream (a sink that plays no sound leaves it).
    virtual void OnStreamSound(const std::string& streamId, const sound::Packet& packet) {
        (void)streamId;
        (void)packet;
    }
};

}  // namespace zego
