// msg.db: the table of stored chat lines.
#include "Service/Im/MsgStore.h"

#include <json/value.h>

#include <exception>
#include <memory>

#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Util/Log.h"
#include "Util/SqliteFile.h"

namespace {

constexpr const char* kTagLogin = "login";
constexpr const char* kTagDb = "im.db";
constexpr const char* kCreateTable =
    "create table if not exists Question(id text primary key, time int, sender text, senderName text, situation int, "
    "convType int, conv text, content text)";
constexpr const char* kReplace =
    "replace into Question(id, time, sender, senderName, situation, convType, conv, content) "
    "values(?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelect =
    "select id, time, sender, senderName, situation, convType, conv, content from Question where conv = ?";
constexpr const char* kLogOpenFail = "open msg.db fail. code:%d";
constexpr const char* kLogCreateFail = "create table Question fail. code:%d";
constexpr const char* kLogSaveFail = "save msg error. code:%d";
constexpr const char* kLogQueryFail = "query msg error. code:%d";

using SqliteFile::BindText;
using SqliteFile::Column;
using SqliteFile::Statement;

}  // namespace

namespace Im {

bool MsgStore::Open(const std::string& file) {
    return db_.Open(file, kCreateTable, kTagLogin, kLogOpenFail, kLogCreateFail);
}

void MsgStore::Close() { db_.Close(); }

void MsgStore::Save(const ImMsg& msg) {
    const Conversation* conversation = msg.GetConversation();
    if (!db_.IsOpen() || conversation == nullptr) return;
    Statement statement;
    int rc = sqlite3_prepare_v2(db_.Get(), kReplace, -1, &statement.handle, nullptr);
    if (rc == SQLITE_OK) {
        const bool room = conversation->GetType() == Conversation::kChatRoom;
        const MsgContent* content = msg.GetContent();
        BindText(statement.handle, 1, msg.GetId());
        sqlite3_bind_int64(statement.handle, 2, msg.GetTime());
        BindText(statement.handle, 3, msg.GetSender());
        BindText(statement.handle, 4, msg.GetSenderName());
        sqlite3_bind_int(statement.handle, 5, content ? content->GetSituation() : 0);
        sqlite3_bind_int(statement.handle, 6, conversation->GetType());
        BindText(statement.handle, 7, room ? conversation->GetId() : std::string());
        BindText(statement.handle, 8, content ? ItemsToJson(*content) : std::string("[]"));
        rc = sqlite3_step(statement.handle);
    }
    if (rc != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogSaveFail, rc);
}

std::vector<ImMsg*> MsgStore::Query(const Conversation& conversation) {
    std::vector<ImMsg*> msgs;
    if (!db_.IsOpen()) return msgs;
    Statement statement;
    int rc = sqlite3_prepare_v2(db_.Get(), kSelect, -1, &statement.handle, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagDb, kLogQueryFail, rc);
        return msgs;
    }
    BindText(statement.handle, 1, conversation.GetId());
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        auto* msg = new ImMsg;
        msg->SetId(Column(statement.handle, 0));
        msg->SetTime(sqlite3_column_int64(statement.handle, 1));
        msg->SetSender(Column(statement.handle, 2));
        msg->SetSenderName(Column(statement.handle, 3));
        if (sqlite3_column_int(statement.handle, 5) == Conversation::kChatRoom) {
            auto* room = new ConvChatRoom(Column(statement.handle, 6));
            msg->SetConversation(room);
            room->Release();
        }
        auto* content = new MsgContent;
        content->SetSituation(sqlite3_column_int(statement.handle, 4));
        ItemsFromJson(*content, Column(statement.handle, 7));
        msg->SetContent(content);
        content->Release();
        msgs.push_back(msg);
    }
    if (rc != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogQueryFail, rc);
    return msgs;
}

std::string ItemsToJson(const MsgContent& content) {
    Json::Value items(Json::arrayValue);
    for (int i = 0; i < content.GetItemCount(); ++i) {
        const ImItem* item = content.GetItem(i);
        Json::Value entry(Json::arrayValue);
        entry.append(item->GetType());
        if (item->GetType() == ImItem::kText) entry.append(static_cast<const ItemText*>(item)->GetText());
        if (item->GetType() == ImItem::kEmoticon) entry.append(static_cast<const ItemEmoticon*>(item)->GetCode());
        items.append(entry);
    }
    return CompactJson(items);
}

void ItemsFromJson(MsgContent& content, const std::string& text) {
    Json::Value items;
    try {
        if (!ParseJsonText(text, items) || !items.isArray()) return;
    } catch (const std::exception&) {
        return;
    }
    for (const Json::Value& entry : items) {
        if (!entry.isArray() || entry.size() < 2 || !entry[0].isInt() || !entry[1].isString()) continue;
        if (entry[0].asInt() == ImItem::kText) content.AppendItem(std::make_unique<ItemText>(entry[1].asString()));
        if (entry[0].asInt() == ImItem::kEmoticon)
            content.AppendItem(std::make_unique<ItemEmoticon>(entry[1].asString()));
    }
}

}  // namespace Im
