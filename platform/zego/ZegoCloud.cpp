// The Zego cloud: published streams, their players, delivery, and the server messages of stream updates.
#include "zego/ZegoCloud.h"

#include <jansson.h>

#include "base/JsonRead.h"
#include "hub/IRouter.h"
#include "zego/ZegoCodes.h"

namespace zego {
namespace {

// Keys and values shared by StreamUpdateMessage, which writes them, and ParseStreamUpdate, which
// reads them; the two must change together. The kind entry is what tells a stream update from
// other payloads.
constexpr char kKeyKind[] = "zego";
constexpr char kKindStreams[] = "streams";
constexpr char kKeyType[] = "type";
constexpr char kKeyRoom[] = "room";
constexpr char kKeyStreams[] = "streams";
constexpr char kKeyUserId[] = "user_id";
constexpr char kKeyUserName[] = "user_name";
constexpr char kKeyStreamId[] = "stream_id";
constexpr char kKeyExtra[] = "extra";
constexpr int kStreamAdded = 2001;
constexpr int kStreamDeleted = 2002;

struct JsonFree {
    void operator()(json_t* j) const { json_decref(j); }
};
using Json = std::unique_ptr<json_t, JsonFree>;

// Yields an empty string when the key is missing, its value is not a string, or the JSON is not an
// object, since jansson answers null in each case. Callers therefore can't tell a missing text
// from an empty one.
std::string Text(const json_t* object, const char* key) {
    const char* text = json_string_value(json_object_get(object, key));
    return text != nullptr ? text : "";
}

}  // namespace

ZegoCloud::ZegoCloud(hub::IRouter& router) : router_(router) {}

// Stream ids are unique across all rooms, because streams_ is keyed by id alone. The publisher is
// recognised by its address, so a second sink asking for the same id gets kErrStreamExists even
// from another room.
int ZegoCloud::Publish(const StreamSink& publisher, const CloudStream& stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(stream.streamId);
    if (it != streams_.end()) {
        if (it->second.publisher != &publisher) {
            return kErrStreamExists;
        }
        return kOk;  // published again by its publisher: nothing changes
    }
    streams_[stream.streamId] = {stream, &publisher};
    Announce(kStreamAdded, stream);
    return kOk;
}

bool ZegoCloud::Unpublish(const StreamSink& publisher, const std::string& streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Published* published = PublishedBy(publisher, streamId);
    if (published == nullptr) {
        return false;
    }
    // Copied because the erase below destroys the entry that published points into, while the
    // announcement still needs its room and user.
    const CloudStream stream = published->stream;
    streams_.erase(streamId);
    Announce(kStreamDeleted, stream);
    return true;
}

// Announces each removed stream in a message of its own. The map keeps the publisher's raw
// pointer, so a sink has to be taken out here, and through StopAllPlays, before it is destroyed.
void ZegoCloud::UnpublishAll(const StreamSink& publisher) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = streams_.begin(); it != streams_.end();) {
        if (it->second.publisher != &publisher) {
            ++it;
            continue;
        }
        const CloudStream stream = it->second.stream;
        it = streams_.erase(it);
        Announce(kStreamDeleted, stream);
    }
}

std::vector<CloudStream> ZegoCloud::StreamsIn(const std::string& room) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CloudStream> out;
    for (const auto& [id, published] : streams_) {
        if (published.stream.room == room) {
            out.push_back(published.stream);
        }
    }
    return out;
}

std::optional<CloudStream> ZegoCloud::Find(const std::string& streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(streamId);
    if (it == streams_.end()) {
        return std::nullopt;
    }
    return it->second.stream;
}

// A stream in another room is answered like one that does not exist. Playing twice has no further
// effect, as the players form a set. The entry outlives Unpublish: if the id is published again,
// its players receive it without a new Play.
int ZegoCloud::Play(StreamSink& player, const std::string& room, const std::string& streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(streamId);
    if (it == streams_.end() || it->second.stream.room != room) {
        return kErrStreamNotFound;
    }
    players_[streamId].insert(&player);
    return kOk;
}

void ZegoCloud::StopPlay(StreamSink& player, const std::string& streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = players_.find(streamId);
    if (it == players_.end()) {
        return;
    }
    it->second.erase(&player);
    // An id keeps an entry in players_ only while at least one sink plays it.
    if (it->second.empty()) {
        players_.erase(it);
    }
}

void ZegoCloud::StopAllPlays(StreamSink& player) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = players_.begin(); it != players_.end();) {
        it->second.erase(&player);
        it = it->second.empty() ? players_.erase(it) : std::next(it);
    }
}

int ZegoCloud::SendFrame(const StreamSink& publisher, const std::string& streamId,
                         std::shared_ptr<const I420Frame> frame) {
    return ToPlayers(publisher, streamId, [&](StreamSink& player) { player.OnStreamFrame(streamId, frame); });
}

int ZegoCloud::SendSound(const StreamSink& publisher, const std::string& streamId, const sound::Packet& packet) {
    return ToPlayers(publisher, streamId, [&](StreamSink& player) { player.OnStreamSound(streamId, packet); });
}

int ZegoCloud::SendSideInfo(const StreamSink& publisher, const std::string& streamId, uint32_t type,
                            const std::string& bytes) {
    // The type goes in front of the bytes as four bytes, highest first: type 1000 (0x3E8) becomes
    // 00 00 03 E8. The string carries its length, so zero bytes in the header or the data do not
    // cut it short.
    std::string message(4, '\0');
    message[0] = static_cast<char>((type >> 24) & 0xFF);
    message[1] = static_cast<char>((type >> 16) & 0xFF);
    message[2] = static_cast<char>((type >> 8) & 0xFF);
    message[3] = static_cast<char>(type & 0xFF);
    message += bytes;
    return ToPlayers(publisher, streamId, [&](StreamSink& player) { player.OnStreamSideInfo(streamId, message); });
}

// Delivers with mutex_ held, so once StopPlay has returned, that player gets nothing more of the
// stream. The price is that a sink must not call back into the cloud from its handler: the mutex
// is not recursive and the call would deadlock.
int ZegoCloud::ToPlayers(const StreamSink& publisher, const std::string& streamId,
                         const std::function<void(StreamSink&)>& deliver) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (PublishedBy(publisher, streamId) == nullptr) {
        return kErrNotPublishing;
    }
    auto it = players_.find(streamId);
    // Publishing without players is a success; the frame, sound or side information is dropped.
    if (it == players_.end()) {
        return kOk;
    }
    for (StreamSink* player : it->second) {
        deliver(*player);
    }
    return kOk;
}

// Forgets streams and players without announcing anything to the rooms.
void ZegoCloud::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    streams_.clear();
    players_.clear();
}

// Called with mutex_ held, so updates are broadcast in the order the streams changed. The router's
// work thus runs inside the cloud's lock, and whatever receives the message there must not call
// the cloud.
void ZegoCloud::Announce(int type, const CloudStream& stream) {
    router_.Broadcast(stream.room, StreamUpdateMessage({type, stream.room, {stream}}));
}

// The caller holds mutex_, and the pointer is good only until the entry is erased. Null covers
// both an unknown id and another sink's stream.
const ZegoCloud::Published* ZegoCloud::PublishedBy(const StreamSink& publisher, const std::string& streamId) const {
    auto it = streams_.find(streamId);
    if (it == streams_.end() || it->second.publisher != &publisher) {
        return nullptr;
    }
    return &it->second;
}

// Adding stream s1 to room r1 gives {"zego":"streams","type":2001,"room":"r1","streams":[...]},
// with one object per stream. The result is empty if the JSON cannot be built, for instance when
// the room is not valid UTF-8.
std::string ZegoCloud::StreamUpdateMessage(const StreamUpdate& update) {
    Json streams(json_array());
    for (const CloudStream& s : update.streams) {
        json_array_append_new(streams.get(), json_pack("{s:s,s:s,s:s,s:s}", kKeyUserId, s.userId.c_str(), kKeyUserName,
                                                       s.userName.c_str(), kKeyStreamId, s.streamId.c_str(), kKeyExtra,
                                                       s.extraInfo.c_str()));
    }
    // The O format takes its own reference to the array, so streams and message each release
    // theirs; a lowercase o would hand over the only one and lead to a double release.
    Json message(json_pack("{s:s,s:i,s:s,s:O}", kKeyKind, kKindStreams, kKeyType, update.type, kKeyRoom,
                           update.room.c_str(), kKeyStreams, streams.get()));
    if (!message) {
        return {};
    }
    char* text = json_dumps(message.get(), JSON_COMPACT);
    std::string out = text != nullptr ? text : "";
    free(text);
    return out;
}

std::optional<StreamUpdate> ZegoCloud::ParseStreamUpdate(const std::string& payload) {
    // release() passes the reference on to Json, whose deleter drops it on every return path.
    Json root(base::ReadJansson(payload, 0).release());
    if (!root || Text(root.get(), kKeyKind) != kKindStreams) {
        return std::nullopt;
    }
    const json_t* streams = json_object_get(root.get(), kKeyStreams);
    const json_t* type = json_object_get(root.get(), kKeyType);
    if (!json_is_array(streams) || !json_is_integer(type)) {
        return std::nullopt;
    }
    StreamUpdate update;
    update.type = static_cast<int>(json_integer_value(type));
    update.room = Text(root.get(), kKeyRoom);
    size_t i = 0;
    const json_t* s = nullptr;
    json_array_foreach(streams, i, s) {
        // The room stands once in the message, not in each stream, so it is copied into every
        // entry here.
        update.streams.push_back(
            {Text(s, kKeyStreamId), update.room, Text(s, kKeyUserId), Text(s, kKeyUserName), Text(s, kKeyExtra)});
    }
    return update;
}

}  // namespace zego
