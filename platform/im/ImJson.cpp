// The IM stand-in's JSON texts: message checks, stamped envelopes and group tips.
#include "im/ImJson.h"

#include <cstdlib>

#include "im/ImCloudRules.h"
#include "im/ImCodes.h"
#include "im/TimApi.h"
#include "win/Clock.h"

namespace im {
namespace {

// Checks outgoing messages, stamps them with what the hub knows, and builds the group-tips texts.
// Each function parses or builds a Jansson tree, sets keys on it and dumps it to compact text, so
// no state is shared between calls. Setting a key replaces the value already there, which is how a
// sender's own claims about sender or read state are overridden.
constexpr char kKeyElemArray[] = "message_elem_array";
constexpr char kKeySender[] = "message_sender";
constexpr char kKeyClientTime[] = "message_client_time";
constexpr char kKeyServerTime[] = "message_server_time";
constexpr char kKeyConvId[] = "message_conv_id";
constexpr char kKeyConvType[] = "message_conv_type";
constexpr char kKeyIsRead[] = "message_is_read";

// Any kind other than kJoined is reported as a quit. The caller owns the returned element.
JsonPtr TipsElement(const hub::RoomEvent& event) {
    const int tipType = event.kind == hub::RoomEvent::Kind::kJoined ? kTimGroupTipJoin : kTimGroupTipQuit;
    JsonPtr elem(json_object());
    json_object_set_new(elem.get(), "elem_type", json_integer(kTimElemGroupTips));
    json_object_set_new(elem.get(), "group_tips_elem_tip_type", json_integer(tipType));
    json_object_set_new(elem.get(), "group_tips_elem_group_id", json_string(event.room.c_str()));
    json_object_set_new(elem.get(), "group_tips_elem_member_num", json_integer(json_int_t(event.memberCount)));
    return elem;
}

}  // namespace

// Null when the text does not parse; an object that repeats a key, such as {"a":1,"a":2}, counts
// as not parsing.
JsonPtr ParseJson(const std::string& text) { return base::ReadJansson(text, JSON_REJECT_DUPLICATES); }

std::string DumpJson(const json_t* value) {
    // Jansson allocates this text and the caller must free it, hence the copy below; null means
    // the dump failed and becomes an empty string.
    char* s = json_dumps(value, JSON_COMPACT);
    if (s == nullptr) {
        return {};
    }
    std::string out(s);
    free(s);
    return out;
}

int64_t NowSeconds() { return win::WallMs() / 1000; }

int CheckMessage(const char* convId, int convType, const char* json) {
    if (convId == nullptr || *convId == '\0' || (convType != kTimConvC2C && convType != kTimConvGroup)) {
        return kErrInvalidParam;
    }
    if (json == nullptr) {
        return kErrInvalidJson;
    }
    // Parsed here although RefusalOf parses again: a syntax error must answer kErrInvalidJson,
    // while every refusal from RefusalOf becomes kErrInvalidParam.
    JsonPtr msg = ParseJson(json);
    if (!msg) {
        return kErrInvalidJson;
    }
    if (!json_is_object(msg.get()) || !json_is_array(json_object_get(msg.get(), kKeyElemArray))) {
        return kErrInvalidParam;
    }
    // What the cloud would refuse is refused here already.
    return RefusalOf(json).empty() ? 0 : kErrInvalidParam;
}

std::optional<StampedMessage> StampMessage(const std::string& messageJson, const std::string& sender,
                                           const std::string& convId, int convType) {
    JsonPtr msg = ParseJson(messageJson);
    if (!msg) {
        return std::nullopt;
    }
    StampedMessage out;
    json_object_set_new(msg.get(), kKeySender, json_string(sender.c_str()));
    json_object_set_new(msg.get(), kKeyServerTime, json_integer(NowSeconds()));
    json_object_set_new(msg.get(), kKeyConvType, json_integer(convType));
    json_object_set_new(msg.get(), kKeyConvId, json_string(convId.c_str()));
    // The two copies come from one tree, so order matters: the sender's copy is dumped as read
    // before the flag and conversation id change for the receiver. When "a" writes to "b"
    // directly, sent carries conversation "b" and delivered carries "a"; for a group both keep the
    // group id.
    json_object_set_new(msg.get(), kKeyIsRead, json_true());
    out.sent = DumpJson(msg.get());
    json_object_set_new(msg.get(), kKeyIsRead, json_false());
    if (convType == kTimConvC2C) {
        // The addressee sees the conversation under the sender's id.
        json_object_set_new(msg.get(), kKeyConvId, json_string(sender.c_str()));
    }
    out.delivered = DumpJson(msg.get());
    return out;
}

std::optional<std::string> ReceivedMessage(const hub::Message& message) {
    JsonPtr msg = ParseJson(message.payload);
    if (!msg || !json_is_object(msg.get())) {
        return std::nullopt;
    }
    json_object_set_new(msg.get(), kKeySender, json_string(message.from.c_str()));
    // An empty sender marks a message the cloud made itself, so the flag is set either way and a
    // payload cannot claim it.
    json_object_set_new(msg.get(), kTimKeyFromCloud, json_boolean(message.from.empty()));
    // Only a direct message from a party is refiled under its sender; group messages and the
    // cloud's own keep the payload's conversation id.
    if (message.room.empty() && !message.from.empty()) {
        json_object_set_new(msg.get(), kKeyConvId, json_string(message.from.c_str()));
    }
    return DumpJson(msg.get());
}

std::string GroupTipsElement(const hub::RoomEvent& event) { return DumpJson(TipsElement(event).get()); }

std::string GroupTipsMessage(const hub::RoomEvent& event) {
    JsonPtr elem = TipsElement(event);
    JsonPtr msg(json_object());
    // "O" takes its own reference to the element, so both the array and elem may release it; "o"
    // would hand over the one elem still holds.
    json_object_set_new(msg.get(), kKeyElemArray, json_pack("[O]", elem.get()));
    json_object_set_new(msg.get(), kKeySender, json_string(event.member.c_str()));
    json_object_set_new(msg.get(), kKeyClientTime, json_integer(NowSeconds()));
    json_object_set_new(msg.get(), kKeyServerTime, json_integer(NowSeconds()));
    json_object_set_new(msg.get(), kKeyConvId, json_string(event.room.c_str()));
    json_object_set_new(msg.get(), kKeyConvType, json_integer(kTimConvGroup));
    json_object_set_new(msg.get(), kKeyIsRead, json_false());
    json_object_set_new(msg.get(), kTimKeyFromCloud, json_true());
    return DumpJson(msg.get());
}

}  // namespace im
