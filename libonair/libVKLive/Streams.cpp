// Readers of the room engine's stream lists.
#include "libVKLive/Streams.h"

#include "util/OnairLog.h"

namespace VKLIVE_INTER {

namespace {
constexpr int kStateNotListed = 2001;
}

bool parsePull(Streams& list, const json_t* data) {
    const json_t* arr = json_object_get(data, "pullStreams");
    // Jansson's lookup answers null for a missing member or a non-object, and the array test
    // rejects null, so both cases end here.
    if (!json_is_array(arr)) {
        return false;
    }
    const int n = static_cast<int>(json_array_size(arr));
    for (int i = 0; i < n; ++i) {
        auto info = std::make_shared<PullStreamInfo>();
        info->parse(json_array_get(arr, static_cast<size_t>(i)));
        if (info->ss == kStateNotListed) {
            ONAIR_LOGW("parsePull stream info streamState=2001. %d/%d ,sId:%d, uId:'%s'", i, n, info->sid,
                       info->uid.c_str());
            // A dropped stream does not fail the call: the list may grow by fewer entries than the
            // array holds, even by none, and the result is still true.
            continue;
        }
        list.push_back(std::make_shared<CStream>(info));
        ONAIR_LOGI("parsePull  pushback:%d", info->sid);
        ONAIR_LOGV("enterLiveRoom stream info. %d/%d uId:'%s'", i, n, info->uid.c_str());
    }
    return true;
}

bool parsePush(Streams& list, const json_t* data, int encrypt) {
    const json_t* arr = json_object_get(data, "pushStreams");
    if (!json_is_array(arr)) {
        return false;
    }
    const size_t n = json_array_size(arr);
    for (size_t i = 0; i < n; ++i) {
        // The encrypt value is the same for the whole reply and is given at construction, because
        // parse does not read it from the stream object.
        auto info = std::make_shared<PushStreamInfo>(encrypt);
        info->parse(json_array_get(arr, i));
        list.push_back(std::make_shared<CStream>(info));
        ONAIR_LOGI("parsePush  pushback:%d", info->streamId);
    }
    // An empty array also counts as success, with nothing appended.
    return true;
}

}  // namespace VKLIVE_INTER
