// The Zego cloud at the hub server: each operation one service call over the process's link, and the server's frames
// and side information handed to this process's players.
#include "zego/RemoteCloud.h"

#include <cstring>

#include "zego/CloudWire.h"
#include "zego/StreamSink.h"
#include "zego/ZegoCodes.h"

namespace zego {
namespace {

namespace wire = hub::wire;
namespace cw = cloudwire;

// Turns each cloud operation into a blocking service call on the hub link and hands the server's
// pushes back to local sinks. Sinks are known to the server by number: SinkId gives one to any
// sink, and PlayerId also enters it in the table that Deliver searches. Requests pass through Ask,
// those answered by a result code through CodeCall. One mutex guards both tables; it is not held
// while a call waits for its answer, but it is held while a sink receives.
Json::Value Header() { return Json::Value(Json::objectValue); }

}  // namespace

RemoteCloud::RemoteCloud(hub::HubLink& link, std::string layer) : link_(link), layer_(std::move(layer)) {
    // The handler captures this object, so the destructor must take it off the link before the
    // members go.
    link_.SetHandler(layer_, wire::Kind::kServicePush, [this](const wire::Frame& push) { Deliver(push); });
}

RemoteCloud::~RemoteCloud() { link_.RemoveHandler(layer_, wire::Kind::kServicePush); }

// Numbers count up from 1 in the order sinks are first seen; a sink asked about again gets its old
// number, also after its streams or plays have ended, until Reset empties the table.
uint64_t RemoteCloud::SinkId(const StreamSink& sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ids_.find(&sink);
    if (it != ids_.end()) {
        return it->second;
    }
    const uint64_t id = nextId_++;
    ids_[&sink] = id;
    return id;
}

uint64_t RemoteCloud::PlayerId(StreamSink& sink) {
    // Must come before the lock below: SinkId takes the same mutex, which is not recursive.
    const uint64_t id = SinkId(sink);
    std::lock_guard<std::mutex> lock(mutex_);
    // Entered before the play request is sent, so that a frame pushed right behind the server's
    // answer already finds its sink.
    players_[id] = &sink;
    return id;
}

// The header is taken by value because the operation's name is added to it; callers fill in only
// the operation's own fields.
std::optional<hub::HubLink::Answer> RemoteCloud::Ask(const char* op, Json::Value header,
                                                     const std::string& bytes) const {
    header[cw::kOp] = op;
    return link_.Call(layer_, wire::Kind::kServiceCall, std::move(header), bytes);
}

int RemoteCloud::CodeCall(const char* op, uint64_t sink, Json::Value header, const std::string& bytes) {
    header[cw::kSink] = static_cast<Json::UInt64>(sink);
    const std::optional<hub::HubLink::Answer> answer = Ask(op, std::move(header), bytes);
    if (!answer) {
        // No answer means the link failed, which callers see as not being logged in. The same code
        // is the default for reading the answer's code field.
        return kErrNotLoggedIn;
    }
    return static_cast<int>(wire::IntOf(answer->header, cw::kCode, kErrNotLoggedIn));
}

int RemoteCloud::Publish(const StreamSink& publisher, const CloudStream& stream) {
    Json::Value header = Header();
    header[cw::kStream] = cw::StreamJson(stream);
    return CodeCall(cw::kPublish, SinkId(publisher), std::move(header));
}

// Does not use CodeCall because the answer is a flag, not a code. False covers both a failed link
// and a stream the server did not end.
bool RemoteCloud::Unpublish(const StreamSink& publisher, const std::string& streamId) {
    Json::Value header = Header();
    header[cw::kSink] = static_cast<Json::UInt64>(SinkId(publisher));
    header[cw::kStreamId] = streamId;
    const std::optional<hub::HubLink::Answer> answer = Ask(cw::kUnpublish, std::move(header));
    return answer && wire::BoolOf(answer->header, cw::kEnded);
}

void RemoteCloud::UnpublishAll(const StreamSink& publisher) {
    Json::Value header = Header();
    header[cw::kSink] = static_cast<Json::UInt64>(SinkId(publisher));
    Ask(cw::kUnpublishAll, std::move(header));
}

std::vector<CloudStream> RemoteCloud::StreamsIn(const std::string& room) const {
    Json::Value header = Header();
    header[cw::kRoom] = room;
    const std::optional<hub::HubLink::Answer> answer = Ask(cw::kStreamsIn, std::move(header));
    std::vector<CloudStream> out;
    if (!answer) {
        return out;
    }
    // An entry that does not parse as a stream is left out and the rest are still returned.
    for (const Json::Value& value : answer->header[cw::kStreams]) {
        if (std::optional<CloudStream> stream = cw::StreamOf(value)) {
            out.push_back(std::move(*stream));
        }
    }
    return out;
}

std::optional<CloudStream> RemoteCloud::Find(const std::string& streamId) const {
    Json::Value header = Header();
    header[cw::kStreamId] = streamId;
    const std::optional<hub::HubLink::Answer> answer = Ask(cw::kFind, std::move(header));
    if (!answer) {
        return std::nullopt;
    }
    return cw::StreamOf(answer->header[cw::kStream]);
}

int RemoteCloud::Play(StreamSink& player, const std::string& room, const std::string& streamId) {
    Json::Value header = Header();
    header[cw::kRoom] = room;
    header[cw::kStreamId] = streamId;
    return CodeCall(cw::kPlay, PlayerId(player), std::move(header));
}

// Ends one play but keeps the sink in the player table, since it may be playing other streams;
// StopAllPlays is what removes it.
void RemoteCloud::StopPlay(StreamSink& player, const std::string& streamId) {
    Json::Value header = Header();
    header[cw::kStreamId] = streamId;
    CodeCall(cw::kStopPlay, SinkId(player), std::move(header));
}

void RemoteCloud::StopAllPlays(StreamSink& player) {
    const uint64_t id = SinkId(player);
    CodeCall(cw::kStopAllPlays, id, Header());
    // Deliver holds this lock while it calls a sink, so the erase waits for a delivery in
    // progress. Once it is done, the sink gets no more calls unless it plays again. The lock is
    // taken only after the server's answer, because the link's receiving thread may need it
    // meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    players_.erase(id);  // nothing of its plays comes any more
}

int RemoteCloud::SendFrame(const StreamSink& publisher, const std::string& streamId,
                           std::shared_ptr<const I420Frame> frame) {
    if (!frame) {
        return kErrInvalidParam;
    }
    Json::Value header = Header();
    header[cw::kStreamId] = streamId;
    // The bytes are the bare planes, so the size must travel in the header; Deliver checks one
    // against the other at the receiving end.
    header[cw::kWidth] = frame->Width();
    header[cw::kHeight] = frame->Height();
    header[cw::kTimestamp] = static_cast<Json::UInt64>(frame->timestampMs);
    const std::vector<uint8_t>& data = frame->Data();
    return CodeCall(cw::kFrame, SinkId(publisher), std::move(header),
                    std::string(reinterpret_cast<const char*>(data.data()), data.size()));
}

int RemoteCloud::SendSound(const StreamSink& publisher, const std::string& streamId, const sound::Packet& packet) {
    Json::Value header = Header();
    header[cw::kStreamId] = streamId;
    header[cw::kNumber] = static_cast<Json::UInt>(packet.seq);
    header[cw::kTimestamp] = static_cast<Json::UInt64>(packet.captureMs);
    return CodeCall(cw::kSound, SinkId(publisher), std::move(header), packet.opus);
}

int RemoteCloud::SendSideInfo(const StreamSink& publisher, const std::string& streamId, uint32_t type,
                              const std::string& bytes) {
    Json::Value header = Header();
    header[cw::kStreamId] = streamId;
    header[cw::kType] = static_cast<Json::UInt>(type);
    return CodeCall(cw::kSide, SinkId(publisher), std::move(header), bytes);
}

// nextId_ is not set back, so a late push carrying an old number cannot reach a sink numbered
// after the reset.
void RemoteCloud::Reset() {
    Ask(cw::kReset, Header());
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.clear();
    players_.clear();
}

void RemoteCloud::Deliver(const wire::Frame& push) {
    const std::string op = wire::TextOf(push.header, cw::kOp);
    const std::string streamId = wire::TextOf(push.header, cw::kStreamId);
    std::shared_ptr<I420Frame> frame;
    std::optional<sound::Packet> packet;
    if (op == cw::kSound) {
        packet = cw::SoundOf(push.header, push.bytes);
        if (!packet) {
            return;  // no frame a publisher could have sent
        }
    } else if (op == cw::kFrame) {
        const int64_t width = wire::IntOf(push.header, cw::kWidth);
        const int64_t height = wire::IntOf(push.header, cw::kHeight);
        // The limits are checked on the 64-bit values, before they are narrowed to int and before
        // a frame is allocated. The byte count must match exactly: a 4x2 frame needs 8 + 2 + 2 =
        // 12 bytes.
        if (width <= 0 || height <= 0 || width > 1 << 15 || height > 1 << 15 ||
            push.bytes.size() != I420Frame::SizeFor(static_cast<int>(width), static_cast<int>(height))) {
            return;  // no frame a publisher could have sent
        }
        frame = I420Frame::Make(static_cast<int>(width), static_cast<int>(height));
        // One copy starting at Y fills all three planes, which relies on I420Frame keeping them in
        // one block; the size check above keeps the copy within it.
        std::memcpy(frame->Y(), push.bytes.data(), push.bytes.size());
        frame->timestampMs = wire::IdOf(push.header, cw::kTimestamp);
    } else if (op != cw::kSide) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = players_.find(wire::IdOf(push.header, cw::kSink));
    // A push can arrive after its sink has left the table, for example one sent just before
    // StopAllPlays; it is dropped.
    if (it == players_.end()) {
        return;
    }
    // With neither a packet nor a frame the push is side information, as every other operation has
    // returned above.
    if (packet) {
        it->second->OnStreamSound(streamId, *packet);
    } else if (frame) {
        it->second->OnStreamFrame(streamId, frame);
    } else {
        it->second->OnStreamSideInfo(streamId, push.bytes);
    }
}

}  // namespace zego
