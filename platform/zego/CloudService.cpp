// The Zego cloud at the hub server: the processes' service calls acted on one in-process cloud, and what it delivers
// pushed to the players' processes.
#include "zego/CloudService.h"

#include <cstring>
#include <vector>

#include "hub/IServiceConnection.h"
#include "hub/Wire.h"
#include "zego/CloudWire.h"
#include "zego/StreamSink.h"
#include "zego/ZegoCodes.h"

namespace zego {
namespace {

namespace wire = hub::wire;
namespace cw = cloudwire;

constexpr int64_t kMaxSide = 1 << 14;  // the largest frame side a process may send

Json::Value Header() { return Json::Value(Json::objectValue); }

}  // namespace

// A party of a connected process as the cloud's sink: what it plays is pushed to its process.
class CloudService::RemoteSink : public StreamSink {
public:
    RemoteSink(hub::IServiceConnection& to, uint64_t id) : to_(to), id_(id) {}

    void OnStreamFrame(const std::string& streamId, const std::shared_ptr<const I420Frame>& frame) override {
        Json::Value header = Addressed(cw::kFrame, streamId);
        header[cw::kWidth] = frame->Width();
        header[cw::kHeight] = frame->Height();
        header[cw::kTimestamp] = static_cast<Json::UInt64>(frame->timestampMs);
        const std::vector<uint8_t>& data = frame->Data();
        to_.Push(header, std::string(reinterpret_cast<const char*>(data.data()), data.size()), true);
    }
    void OnStreamSound(const std::string& streamId, const sound::Packet& packet) override {
        Json::Value header = Addressed(cw::kSound, streamId);
        header[cw::kNumber] = static_cast<Json::UInt>(packet.seq);
        header[cw::kTimestamp] = static_cast<Json::UInt64>(packet.captureMs);
        to_.Push(header, packet.opus, true);
    }
    void OnStreamSideInfo(const std::string& streamId, const std::string& bytes) override {
        to_.Push(Addressed(cw::kSide, streamId), bytes, false);
    }

private:
    Json::Value Addressed(const char* op, const std::string& streamId) const {
        Json::Value header = Header();
        header[cw::kOp] = op;
        header[cw::kSink] = static_cast<Json::UInt64>(id_);
        header[cw::kStreamId] = streamId;
        return header;
    }

    hub::IServiceConnection& to_;
    const uint64_t id_;
};

CloudService::CloudService(hub::IRouter& router) : cloud_(router) {}

CloudService::~CloudService() { Reset(); }

CloudService::RemoteSink* CloudService::SinkOf(hub::IServiceConnection& from, uint64_t id) {
    if (id == 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<RemoteSink>& sink = sinks_[{from.Id(), id}];
    if (!sink) {
        sink = std::make_unique<RemoteSink>(from, id);
    }
    return sink.get();
}

void CloudService::EndSinks(const uint64_t* connection) {
    std::vector<std::unique_ptr<RemoteSink>> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = sinks_.begin(); it != sinks_.end();) {
            if (connection != nullptr && it->first.first != *connection) {
                ++it;
                continue;
            }
            ended.push_back(std::move(it->second));
            it = sinks_.erase(it);
        }
    }
    for (auto& sink : ended) {
        cloud_.UnpublishAll(*sink);
        cloud_.StopAllPlays(*sink);  // nothing is delivered to it from now on
    }
}

void CloudService::Closed(hub::IServiceConnection& from) {
    const uint64_t connection = from.Id();
    EndSinks(&connection);
}

void CloudService::Reset() {
    EndSinks(nullptr);
    cloud_.Reset();
}

Json::Value CloudService::Call(hub::IServiceConnection& from, const Json::Value& header, const std::string& bytes) {
    const std::string op = wire::TextOf(header, cw::kOp);
    const std::string streamId = wire::TextOf(header, cw::kStreamId);
    Json::Value reply = Header();
    if (op == cw::kStreamsIn) {
        Json::Value streams(Json::arrayValue);
        for (const CloudStream& stream : cloud_.StreamsIn(wire::TextOf(header, cw::kRoom))) {
            streams.append(cw::StreamJson(stream));
        }
        reply[cw::kStreams] = std::move(streams);
        return reply;
    }
    if (op == cw::kFind) {
        if (std::optional<CloudStream> stream = cloud_.Find(streamId)) {
            reply[cw::kStream] = cw::StreamJson(*stream);
        }
        return reply;
    }
    if (op == cw::kReset) {
        Closed(from);
        return reply;
    }
    RemoteSink* sink = SinkOf(from, wire::IdOf(header, cw::kSink));
    int code = kOk;
    if (sink == nullptr) {
        code = kErrInvalidParam;
    } else if (op == cw::kPublish) {
        const std::optional<CloudStream> stream = cw::StreamOf(header[cw::kStream]);
        if (!stream || stream->streamId.empty()) {
            code = kErrInvalidParam;
        } else if (!from.SignedInAs(stream->userId)) {
            code = kErrNotLoggedIn;  // a process publishes only under its own parties' user ids
        } else {
            code = cloud_.Publish(*sink, *stream);
        }
    } else if (op == cw::kUnpublish) {
        reply[cw::kEnded] = cloud_.Unpublish(*sink, streamId);
    } else if (op == cw::kUnpublishAll) {
        cloud_.UnpublishAll(*sink);
    } else if (op == cw::kPlay) {
        code = cloud_.Play(*sink, wire::TextOf(header, cw::kRoom), streamId);
    } else if (op == cw::kStopPlay) {
        cloud_.StopPlay(*sink, streamId);
    } else if (op == cw::kStopAllPlays) {
        cloud_.StopAllPlays(*sink);
    } else if (op == cw::kFrame) {
        const int64_t width = wire::IntOf(header, cw::kWidth);
        const int64_t height = wire::IntOf(header, cw::kHeight);
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
            bytes.size() != I420Frame::SizeFor(static_cast<int>(width), static_cast<int>(height))) {
            code = kErrInvalidParam;
        } else {
            std::shared_ptr<I420Frame> frame = I420Frame::Make(static_cast<int>(width), static_cast<int>(height));
            std::memcpy(frame->Y(), bytes.data(), bytes.size());
            frame->timestampMs = wire::IdOf(header, cw::kTimestamp);
            code = cloud_.SendFrame(*sink, streamId, std::move(frame));
        }
    } else if (op == cw::kSound) {
        const std::optional<sound::Packet> packet = cw::SoundOf(header, bytes);
        code = packet ? cloud_.SendSound(*sink, streamId, *packet) : kErrInvalidParam;
    } else if (op == cw::kSide) {
        code = cloud_.SendSideInfo(*sink, streamId, static_cast<uint32_t>(wire::IdOf(header, cw::kType)), bytes);
    } else {
        code = kErrInvalidParam;
    }
    reply[cw::kCode] = code;
    return reply;
}

}  // namespace zego
