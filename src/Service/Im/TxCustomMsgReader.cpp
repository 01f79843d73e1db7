// The IM envelope's reader and styled writer.
#include "Service/Im/TxCustomMsgReader.h"

#include <json/writer.h>

#include <exception>
#include <memory>

#include "Util/Log.h"
#include "base/JsonRead.h"

namespace {

// Reads the members of an IM envelope into a flat record and turns JSON values back into text.
// ReadTxCustomMsg drives the reading: the plain fields go through MemberText, which turns an
// unusable member into empty text, while ReadActionParam fills both the text and the parsed form
// of the parameter, whichever of the two was sent. ParseJsonText and StyledJson do the conversion
// between these forms.
constexpr char kTagJson[] = "json";
constexpr char kLogUnreadable[] = "JSON text unreadable: %s";

constexpr char kKeyId[] = "id";
constexpr char kKeyType[] = "type";
constexpr char kKeyUserAction[] = "userAction";
constexpr char kKeyNickName[] = "NickName";
constexpr char kKeyRoomId[] = "RoomId";
constexpr char kKeyHeadUrl[] = "HeadUrl";
constexpr char kKeyCompany[] = "Company";
constexpr char kKeyActionParam[] = "actionParam";
constexpr char kTypeRequest[] = "req";
constexpr char kTypeResponse[] = "resp";

void ReadActionParam(const Json::Value& root, Im::TxCustomMsg& record) {
    // jsoncpp's lookup by key accepts only an object or null, so an array or a number as root is
    // turned away first.
    if (!root.isObject()) return;
    const Json::Value& param = root[kKeyActionParam];
    if (param.isString()) {
        record.actionParam = param.asString();
        Json::Value parsed;
        try {
            // Parsing goes into a local value that is copied only on success, so a text that is
            // not JSON keeps its raw form in actionParam and leaves actionParamValue at its
            // default.
            if (Im::ParseJsonText(record.actionParam, parsed)) record.actionParamValue = parsed;
        } catch (const std::exception&) {
            // A parameter the reader refuses stays unparsed.
        }
        return;
    }
    // A number, a boolean or an array matches neither branch and leaves both fields as the record
    // was made.
    if (param.isObject()) {
        record.actionParamValue = param;
        record.actionParam = Im::StyledJson(param);
    }
}

}  // namespace

namespace Im {

std::string MemberText(const Json::Value& root, const char* key) {
    if (!root.isObject()) return std::string();
    const Json::Value& member = root[key];
    if (member.isObject() || member.isArray()) return std::string();
    try {
        return member.asString();
    } catch (const std::exception&) {
        return std::string();
    }
}

bool ParseJsonText(const std::string& text, Json::Value& out) {
    std::string unreadable;
    if (base::ReadJson(text, &out, &unreadable)) return true;
    VKLOG_WARN(kTagJson, kLogUnreadable, unreadable.c_str());
    return false;
}

std::string StyledJson(const Json::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    std::string text = writer.write(value);
#pragma GCC diagnostic pop
    // StyledWriter ends its text with a line break; exactly one is cut, so {"a":1} ends on its
    // closing brace.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

TxCustomMsg ReadTxCustomMsg(const Json::Value& root, const std::string& sender) {
    TxCustomMsg record;
    record.sender = sender;
    record.id = MemberText(root, kKeyId);
    record.userAction = MemberText(root, kKeyUserAction);
    record.NickName = MemberText(root, kKeyNickName);
    record.RoomId = MemberText(root, kKeyRoomId);
    record.HeadUrl = MemberText(root, kKeyHeadUrl);
    record.Company = MemberText(root, kKeyCompany);
    ReadActionParam(root, record);
    const std::string type = MemberText(root, kKeyType);
    // The match is exact, so "REQ" or a missing type becomes a notification and is not reported as
    // an error.
    if (type == kTypeRequest) {
        record.type = TxCustomMsg::kRequest;
    } else if (type == kTypeResponse) {
        record.type = TxCustomMsg::kResponse;
    } else {
        record.type = TxCustomMsg::kNotify;
    }
    return record;
}

}  // namespace Im
