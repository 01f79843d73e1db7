// Test helpers for the room engine's store.
#include "libonair/libVKLive/StoreTestSupport.h"

namespace onair_test {

namespace {

// The cut is at the first "] ". The brackets of the prefix touch as "][", so the first match is
// the one after the level: "[f:a:1][INFO] x] y" gives "x] y". A text without that mark is returned
// whole.
std::string BodyOf(const std::string& text) {
    const size_t at = text.find("] ");
    return at == std::string::npos ? text : text.substr(at + 2);
}

}  // namespace

std::vector<LogBody> Bodies(const LogCapture& log) {
    std::vector<LogBody> out;
    for (const auto& line : log.Lines()) out.push_back({line.level, BodyOf(line.text)});
    return out;
}

std::vector<LogBody> BodiesStarting(const LogCapture& log, const std::string& start) {
    std::vector<LogBody> out;
    for (const auto& body : Bodies(log)) {
        // rfind with position 0 tests the very beginning only. The comparison sees the text after
        // the prefix was cut, and an empty start matches all lines.
        if (body.text.rfind(start, 0) == 0) out.push_back(body);
    }
    return out;
}

VKLiveMerge::MergeDeviceItem Item(int kind, const std::string& id, const std::string& name, intptr_t handle) {
    VKLiveMerge::MergeDeviceItem item;
    item.kind = kind;
    item.deviceId = id;
    item.deviceName = name;
    item.extra = handle;
    return item;
}

std::shared_ptr<VKLIVE_INTER::PullStreamInfo> PullInfo(int sid, const std::string& uid) {
    auto info = std::make_shared<VKLIVE_INTER::PullStreamInfo>();
    info->sid = sid;
    info->uid = uid;
    // Names are derived from the id, so sid 3 gives "sn3" and "msid3" and tests can predict them.
    info->sn = "sn" + std::to_string(sid);
    info->msid = "msid" + std::to_string(sid);
    return info;
}

std::shared_ptr<VKLIVE_INTER::CStream> PushStream(int streamId, int streamType) {
    auto info = std::make_shared<VKLIVE_INTER::PushStreamInfo>();
    info->streamId = streamId;
    info->streamType = streamType;
    info->streamName = "push" + std::to_string(streamId);
    // Each call makes a new object, which lets tests pair equal ids with different pointers.
    return std::make_shared<VKLIVE_INTER::CStream>(info, VKLIVE_INTER::CStream::PushContext{});
}

std::shared_ptr<VKLIVE_INTER::CStream> PullStream(int sid, const std::string& uid) {
    return std::make_shared<VKLIVE_INTER::CStream>(PullInfo(sid, uid));
}

}  // namespace onair_test
