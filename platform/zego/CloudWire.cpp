// A stream record in the Zego cloud's service headers.
#include "zego/CloudWire.h"

#include "hub/Wire.h"

namespace zego::cloudwire {
namespace {

constexpr char kUserId[] = "userId";
constexpr char kUserName[] = "userName";
constexpr char kExtra[] = "extra";

}  // namespace

Json::Value StreamJson(const CloudStream& stream) {
    Json::Value out(Json::objectValue);
    out[kStreamId] = stream.streamId;
    out[kRoom] = stream.room;
    out[kUserId] = stream.userId;
    out[kUserName] = stream.userName;
    out[kExtra] = stream.extraInfo;
    return out;
}

std::optional<CloudStream> StreamOf(const Json::Value& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    CloudStream stream;
    const std::pair<const char*, std::string*> fields[] = {{kStreamId, &stream.streamId},
                                                           {kRoom, &stream.room},
                                                           {kUserId, &stream.userId},
                                                           {kUserName, &stream.userName},
                                                           {kExtra, &stream.extraInfo}};
    for (const auto& [key, field] : fields) {
        const Json::Value& text = value[key];
        if (!text.isString()) {
            return std::nullopt;
        }
        *field = text.asString();
    }
    return stream;
}

std::optional<sound::Packet> SoundOf(const Json::Value& header, const std::string& bytes) {
    if (bytes.empty() || bytes.size() > sound::kMaxPacketBytes) {
        return std::nullopt;
    }
    sound::Packet packet;
    packet.seq = static_cast<uint32_t>(hub::wire::IdOf(header, kNumber));
    packet.captureMs = hub::wire::IdOf(header, kTimestamp);
    packet.opus = bytes;
    return packet;
}

}  // namespace zego::cloudwire
