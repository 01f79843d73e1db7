// Live system message records: JSON reading and writing of the fifteen commands' records.
#include "libim/IMLiveSysMsg.h"

#include <cctype>
#include <cstdio>

#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "util/OnairLog.h"

using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetInt64;
using VKLIVE_COMMON::JsonGetString;
using VKLIVE_COMMON::JsonSetInt;
using VKLIVE_COMMON::JsonSetString;

namespace {

// Turns the JSON of room commands into typed records, and some of them back into JSON. A derived
// parse runs the base parse first, which reads the version and checks the integer ranges. Apart
// from the merge record, the derived parses still fill their own fields when that check fails, so
// the result must be looked at before the fields are used. The write methods also start with the
// base and add their own keys only if it succeeds.
constexpr char kKeyCmd[] = "cmd";
constexpr char kKeyVersion[] = "vs";
constexpr char kKeyCustomCmd[] = "custom_cmd";
// Setting that holds the custom-command marker, and its default (72 printable ASCII characters).
constexpr char kSettingMarker[] = "im.customCmdMarker";
constexpr char kDefaultMarker[] = "VKLIVE.CUSTOM.COMMAND.MARKER:3f9a-61c2-d84e-07b5-9ac1-e2f0-5d37-b86a-c4=";
// sizeof counts the closing null character, hence the minus one. A default of another length stops
// the build.
static_assert(sizeof(kDefaultMarker) - 1 == 72, "the custom-command marker has 72 characters");

// Registered when the library is loaded, so the settings list the marker with its default.
const bool kMarkerRegistered = (VKLIVE_COMMON::Settings().SetDefault(kSettingMarker, kDefaultMarker), true);

// The members that hold unsigned 32-bit values; every other integer member holds a signed 32-bit one.
constexpr const char* kUnsignedKeys[] = {"seq", "tt", nullptr};

// A record built in code starts with version 1, so -1 shows that the message carried no usable
// version.
void ReadVersion(const json_t* obj, int& version) { version = JsonGetInt(obj, kKeyVersion, -1); }

}  // namespace

// ---- base record ----

bool IMLiveSysMsg::parse(const json_t* obj) {
    if (obj == nullptr) {
        return false;
    }
    ReadVersion(obj, version);
    // The check is handed the whole object rather than this record's own keys. The version has
    // already been overwritten when it fails.
    return VKLIVE_COMMON::JsonIntegersFit(obj, kUnsignedKeys);
}

bool IMLiveSysMsg::write(json_t* obj) const {
    if (obj == nullptr) {
        return false;
    }
    JsonSetInt(obj, kKeyCmd, cmd);
    JsonSetInt(obj, kKeyVersion, version);
    return true;
}

std::string IMLiveSysMsg::describe() const {
    char buf[64];
    // Two 32-bit numbers of at most 11 characters each, plus the labels, need 31 characters, so
    // the buffer does not cut the text.
    snprintf(buf, sizeof(buf), "cmd:%d ver:%d", cmd, version);
    return buf;
}

namespace NS_VelkanliveSdk {

bool LiveSysMsgPushStart::parse(const json_t* obj) {
    const bool fits = IMLiveSysMsg::parse(obj);
    // The stream is parsed first so that it is filled even when the range check failed. With the
    // operands swapped, the log line below could show values from before this call.
    const bool ok = stream.parse(obj) && fits;
    const PushStreamInfo& s = stream;
    ONAIR_LOGV(
        "parsePushStart pusherId:%d/'%s' streamName:%d/'%s' streamType:%d WxH:%dx%d nUrltype:%d streamState:%d "
        "rateH:%d rateM:%d rateL:%d mainSub:%d msid:'%s'",
        s.ms, s.uid.c_str(), s.sid, s.sn.c_str(), s.st, s.vw, s.vh, s.t, s.ss, s.e720, s.e480, s.e240, s.mainSub,
        s.msid.c_str());
    return ok;
}

bool LiveSysMsgStreamBreak::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    streamName = JsonGetString(obj, "sn");
    // A sid of 42 becomes the text 42 and a missing one becomes -1, so the text is not empty after
    // a parse.
    streamId = std::to_string(JsonGetInt(obj, "sid", -1));
    return ok;
}

bool LiveSysMsgPushEndPause::parse(const json_t* obj) {
    // The parent fills streamName and streamId from the same keys that are read again below. A sid
    // of 42 therefore ends up both as text in streamId and as a number in streamIdNum.
    const bool ok = LiveSysMsgStreamBreak::parse(obj);
    streamType = JsonGetInt(obj, "st", -1);
    streamState = JsonGetInt(obj, "ss", -1);
    streamIdNum = JsonGetInt(obj, "sid", -1);
    streamNameText = JsonGetString(obj, "sn");
    pusherUid = JsonGetString(obj, "uid");
    action = JsonGetInt(obj, "ac", -1);
    pusherMid = JsonGetInt(obj, "ms", -1);
    ONAIR_LOGV("parsePushEnd stream info pusherId:%d/'%s' streamName:%d/'%s' action:%d streamType:%d streamState:%d",
               pusherMid, pusherUid.c_str(), streamIdNum, streamNameText.c_str(), action, streamType, streamState);
    return ok;
}

bool LiveSysMsgRoom::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    uid = JsonGetString(obj, "uid");
    return ok;
}

bool LiveSysMsgDistoryRoom::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    rs = JsonGetString(obj, "rs");
    return ok;
}

bool LiveSysMsgStopPush::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    r = JsonGetInt(obj, "r", -1);
    c = JsonGetInt(obj, "c", -1);
    return ok;
}

bool LiveSysMsgRound::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    // Cleared first so that parsing into a used record does not append to old entries; a missing
    // or non-array member leaves the list empty.
    mids.clear();
    const json_t* arr = obj != nullptr ? json_object_get(obj, "mids") : nullptr;
    if (json_is_array(arr)) {
        size_t i;
        const json_t* item;
        json_array_foreach(arr, i, item) {
            if (json_is_string(item)) {
                // Passing the length keeps text with embedded null characters whole. Items that
                // are not strings are skipped, so an array of a, 5, b gives a and b.
                mids.emplace_back(json_string_value(item), json_string_length(item));
            }
        }
    }
    // Read as a string here, unlike the integer sid of the stream messages.
    sid = JsonGetString(obj, "sid");
    return ok;
}

bool LiveSysMsgAnchor::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    mid = JsonGetString(obj, "mid");
    return ok;
}

bool LiveSysMsgMonitor::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    pushUrl = JsonGetString(obj, "pushUrl");
    return ok;
}

bool LiveSysMsgMergeCMD::parse(const json_t* obj) {
    // Reset before any return, so a failed parse leaves no values from an earlier one.
    ts = -1;
    spf = -1;
    tpf = -1;
    if (obj == nullptr) {
        return false;
    }
    if (!IMLiveSysMsg::parse(obj)) {
        return false;  // the fields stay -1: a time beyond 32 bits is never cut down to one
    }
    ts = static_cast<int64_t>(JsonGetInt(obj, "ts", -1));
    spf = JsonGetInt(obj, "spf", -1);
    tpf = JsonGetInt(obj, "tpf", -1);
    return true;
}

bool LiveSysMsgJoinLive::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    // A missing answer cannot be told from an explicit 0.
    answer = JsonGetInt(obj, "a", 0);
    return ok;
}

bool LiveSysMsgJoinLive::write(json_t* obj) const {
    if (!IMLiveSysMsg::write(obj)) {
        return false;
    }
    JsonSetInt(obj, "a", answer);
    return true;
}

bool LiveSysMsgJoin::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    // A missing seq gives -1, which the cast turns into 4294967295, not the constructor's default
    // of 0.
    seq = static_cast<uint32_t>(JsonGetInt(obj, "seq", -1));
    mid = JsonGetString(obj, "mid");
    uid = JsonGetString(obj, "uid");
    return ok;
}

bool LiveSysMsgJoin::write(json_t* obj) const {
    if (!IMLiveSysMsg::write(obj)) {
        return false;
    }
    JsonSetInt(obj, "seq", seq);
    JsonSetString(obj, "mid", mid);
    JsonSetString(obj, "uid", uid);
    return true;
}

std::string LiveSysMsgJoin::describe() const {
    char buf[96];
    // The fixed buffer holds only the number and labels. The ids have no length limit and are
    // joined as strings, so they are not cut.
    snprintf(buf, sizeof(buf), "seq:%u uId:", seq);
    return IMLiveSysMsg::describe() + " " + buf + uid + " mId:" + mid;
}

bool LiveSysMsgJoinEnd::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    seq = static_cast<uint32_t>(JsonGetInt(obj, "seq", -1));
    // A missing time also becomes 4294967295, so it does not look like a duration of zero.
    time = static_cast<uint32_t>(JsonGetInt(obj, "tt", -1));
    uid = JsonGetString(obj, "uid");
    return ok;
}

bool LiveSysMsgJoinEnd::write(json_t* obj) const {
    if (!IMLiveSysMsg::write(obj)) {
        return false;
    }
    JsonSetInt(obj, "seq", seq);
    JsonSetInt(obj, "tt", time);
    JsonSetString(obj, "uid", uid);
    return true;
}

std::string LiveSysMsgJoinEnd::describe() const {
    char buf[32];
    snprintf(buf, sizeof(buf), " time:%u", time);
    return IMLiveSysMsg::describe() + " seq:" + std::to_string(seq) + " uId:" + uid + buf;
}

bool LiveSysMsgJoinResult::parse(const json_t* obj) {
    const bool ok = IMLiveSysMsg::parse(obj);
    seq = static_cast<uint32_t>(JsonGetInt(obj, "seq", -1));
    result = JsonGetInt(obj, "a", 0);
    uid = JsonGetString(obj, "uid");
    return ok;
}

bool LiveSysMsgJoinResult::write(json_t* obj) const {
    if (!IMLiveSysMsg::write(obj)) {
        return false;
    }
    JsonSetInt(obj, "seq", seq);
    JsonSetString(obj, "uid", uid);
    // The result travels under the same key as the answer in LiveSysMsgJoinLive, so only the
    // command number tells the two apart.
    JsonSetInt(obj, "a", result);
    return true;
}

std::string LiveSysMsgJoinResult::describe() const {
    return IMLiveSysMsg::describe() + " seq:" + std::to_string(seq) + " uId:" + uid +
           " result:" + std::to_string(result);
}

std::string LiveSysMsgCustomCMD::marker() {
    std::string m = VKLIVE_COMMON::Settings().Get(kSettingMarker, kDefaultMarker);
    // An empty marker would match at the start of any text, and parse would then take leading
    // digits for a command number.
    return m.empty() ? std::string(kDefaultMarker) : m;
}

// The digits follow the marker without a separator, because parse starts reading right behind it.
std::string LiveSysMsgCustomCMD::markedText(uint32_t number) { return marker() + std::to_string(number); }

bool LiveSysMsgCustomCMD::parse(const json_t* obj) {
    // Zero stands for no command found: it remains when the object is null, the marker is absent
    // or no digit follows it.
    customCmd = 0;
    if (obj == nullptr) {
        return true;
    }
    const bool ok = IMLiveSysMsg::parse(obj);
    const std::string text = JsonGetString(obj, kKeyCustomCmd);
    // Taken once, so the search and the skipped length use the same marker even if the setting
    // changes.
    const std::string mark = marker();
    const size_t at = text.find(mark);
    if (at == std::string::npos) {
        return ok;
    }
    uint64_t n = 0;
    // Reading ends at the first character that is not a digit, so 12x3 gives 12. The cast is
    // needed because isdigit is undefined for negative char values.
    for (size_t i = at + mark.size(); i < text.size() && isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
        // Testing after every digit keeps n far below the 64-bit limit however long the text is.
        // For example, 4294967296 becomes 4294967295.
        if (n > UINT32_MAX) {  // more digits than the number holds: the largest one
            n = UINT32_MAX;
            break;
        }
    }
    customCmd = static_cast<uint32_t>(n);
    return ok;
}

}  // namespace NS_VelkanliveSdk
