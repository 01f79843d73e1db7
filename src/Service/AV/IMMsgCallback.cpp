// The media library's IM messages for the client: custom messages parsed into IM records for the IM service, group
// reports and tips for the chat-room service, text messages logged.
#include "Service/AV/IMMsgCallback.h"

#include <cstring>
#include <exception>

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Im/IImService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogTextMessage[] = "'%s' send msg: '%s'";
constexpr char kLogParseThrew[] = "custom message parse stopped: %s";
constexpr char kLogDropped[] = "%s dropped: no %s module";

// A fixed text field of the IM layer, read within its size.
std::string Bounded(const char* text, size_t size) {
    if (text == nullptr) return std::string();
    return std::string(text, strnlen(text, size));
}

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

Im::TxCustomMsg IMMsgCallback::ParseCustomMessage(const std::string& data, const std::string& sender,
                                                  Json::Value& root) {
    try {
        // A failed parse is not reported: the record takes whatever the reader produced.
        Im::ParseJsonText(data, root);
    } catch (const std::exception& e) {
        VKLOG_WARN(kTag, kLogParseThrew, e.what());
    }
    return Im::ReadTxCustomMsg(root, sender);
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
    if (sender) record.rawSender = Bounded(sender->userExtra, sizeof sender->userExtra);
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
