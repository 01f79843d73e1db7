// The media library's IM messages for the client: custom messages parsed into IM records for the IM service, group
// reports and tips for the chat-room service, text messages logged.
#include "Service/AV/IMMsgCallback.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <exception>
#include <memory>

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Im/IImService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogTextMessage[] = "'%s' send msg: '%s'";
constexpr char kLogParseThrew[] = "custom message parse stopped: %s";
constexpr char kLogDropped[] = "%s dropped: no %s module";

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

// A fixed text field of the IM layer, read within its size.
std::string Bounded(const char* text, size_t size) {
    if (text == nullptr) return std::string();
    return std::string(text, strnlen(text, size));
}

std::string Text(const char* text) { return text ? text : ""; }

// A member of `root` as text, the way jsoncpp converts it (null or missing empty, numbers as decimal text, booleans
// "true"/"false"); an object or array, which has no text, reads as empty.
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

// Parses `text` as JSON with comments collected into `out`; false when the text is not JSON (what was read stays).
bool ParseJson(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

// An object in jsoncpp's styled layout (short arrays on one line, a nested value on its member's line), without its
// final line break.
std::string StyledText(const Json::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    std::string text = writer.write(value);
#pragma GCC diagnostic pop
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void ReadActionParam(const Json::Value& root, Im::TxCustomMsg& record) {
    if (!root.isObject()) return;
    const Json::Value& param = root[kKeyActionParam];
    if (param.isString()) {
        record.actionParam = param.asString();
        Json::Value parsed;
        if (ParseJson(record.actionParam, parsed)) record.actionParamValue = parsed;
        return;
    }
    if (param.isObject()) {
        record.actionParamValue = param;
        record.actionParam = StyledText(param);
    }
}

}  // namespace

Im::TxCustomMsg IMMsgCallback::ParseCustomMessage(const std::string& data, const std::string& sender,
                                                  Json::Value& root) {
    Im::TxCustomMsg record;
    record.sender = sender;
    try {
        // A failed parse is not reported: the record takes whatever the reader produced.
        ParseJson(data, root);
    } catch (const std::exception& e) {
        VKLOG_WARN(kTag, kLogParseThrew, e.what());
    }
    try {
        record.id = MemberText(root, kKeyId);
        record.userAction = MemberText(root, kKeyUserAction);
        record.NickName = MemberText(root, kKeyNickName);
        record.RoomId = MemberText(root, kKeyRoomId);
        record.HeadUrl = MemberText(root, kKeyHeadUrl);
        record.Company = MemberText(root, kKeyCompany);
        ReadActionParam(root, record);
        const std::string type = MemberText(root, kKeyType);
        if (type == kTypeRequest) {
            record.type = Im::TxCustomMsg::kRequest;
        } else if (type == kTypeResponse) {
            record.type = Im::TxCustomMsg::kResponse;
        } else {
            record.type = Im::TxCustomMsg::kNotify;
        }
    } catch (const std::exception& e) {
        // The record goes on with what was read.
        VKLOG_WARN(kTag, kLogParseThrew, e.what());
    }
    return record;
}

void IMMsgCallback::onTextMessage(const IMSender* sender, const char* text) {
    const std::string from = sender ? Bounded(sender->userId, sizeof sender->userId) : std::string();
    VKLOG_INFO(kTag, kLogTextMessage, from.c_str(), Text(text).c_str());
}

void IMMsgCallback::onCustomMessage(const IMSender* sender, const IMCustomMsg* msg) {
    const std::string from = sender ? Bounded(sender->userId, sizeof sender->userId) : std::string();
    const std::string data = msg ? Bounded(msg->data, sizeof msg->data) : std::string();
    Json::Value root;
    Im::TxCustomMsg record = ParseCustomMessage(data, from, root);
    Im::IImService* im = Get<Im::IImService>();
    if (im == nullptr) {
        VKLOG_WARN(kTag, kLogDropped, "custom message", "IM");
        return;
    }
    try {
        im->HandleCustomMsgIncoming(root, record, false);
    } catch (const std::exception& e) {
        // The IM thread goes on with the next message.
        VKLOG_WARN(kTag, kLogParseThrew, e.what());
    }
}

void IMMsgCallback::onGroupReportMessage(int reportType, const char* groupId, int value) {
    IChatRoom* chatRoom = Get<IChatRoom>();
    if (chatRoom == nullptr) {
        VKLOG_WARN(kTag, kLogDropped, "group report", "chat-room");
        return;
    }
    const std::string data = std::to_string(value);
    chatRoom->onGroupReportMessage(reportType, Text(groupId).c_str(), data.c_str());
}

void IMMsgCallback::onGroupTipsMessage(const char* groupId, int tipType, int memberCount) {
    IChatRoom* chatRoom = Get<IChatRoom>();
    if (chatRoom == nullptr) {
        VKLOG_WARN(kTag, kLogDropped, "group tips", "chat-room");
        return;
    }
    chatRoom->onGroupTipsMessage(Text(groupId).c_str(), tipType, memberCount);
}
