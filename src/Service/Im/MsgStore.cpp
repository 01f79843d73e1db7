// msg.db: the table of stored chat lines.
#include "Service/Im/MsgStore.h"

#include <json/value.h>

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/Thread/ITrd.h"
#include "Util/Log.h"
#include "Util/SqliteFile.h"

namespace {

// Keeps chat lines in a SQLite table, fed through a queue shared with the database thread. Save
// copies a message into a plain row, and PostWrite has a posted task, or the caller when posting
// fails, drain the queue. Open, Close, Query and the destructor drain it themselves first, while
// holding `dbMutex`. Reading runs the other way: Query rebuilds messages from the columns and
// turns the JSON column back into items. Where both mutexes are held, `dbMutex` is taken first.
constexpr const char* kTagLogin = "login";
constexpr const char* kTagDb = "im.db";
constexpr const char* kCreateTable =
    "create table if not exists Question(id text primary key, time int, sender text, senderName text, situation int, "
    "convType int, conv text, content text)";
constexpr const char* kReplace =
    "replace into Question(id, time, sender, senderName, situation, convType, conv, content) "
    "values(?, ?, ?, ?, ?, ?, ?, ?)";
// How long a write waits for another connection's read of the file to end before it fails.
constexpr int kBusyWaitMs = 5000;
constexpr const char* kBegin = "begin";
constexpr const char* kCommit = "commit";
constexpr const char* kRollback = "rollback";
constexpr const char* kSelect =
    "select id, time, sender, senderName, situation, convType, conv, content from Question where conv = ?";
constexpr const char* kLogOpenFail = "open msg.db fail. code:%d";
constexpr const char* kLogCreateFail = "create table Question fail. code:%d";
constexpr const char* kLogSaveFail = "save msg error. code:%d";
constexpr const char* kLogCommitFail = "save msgs commit error. code:%d rows:%zu";
constexpr const char* kLogQueryFail = "query msg error. code:%d";

using SqliteFile::BindText;
using SqliteFile::Column;
using SqliteFile::Statement;

}  // namespace

namespace Im {

// One line's row as it goes to the table, copied from the message on the owner's thread.
struct MsgStore::Row {
    std::string id;
    int64_t time = 0;
    std::string sender;
    std::string senderName;
    int situation = 0;
    int convType = 0;
    std::string conv;
    std::vector<std::pair<int, std::string>> items;  // type, and the text or code of text and emoticon items
};

// What the owner and the database thread share. `dbMutex` is held while rows are written, so writes run one at a
// time and take the queue in order; the owner holds `queueMutex` only to add a row.
struct MsgStore::Shared {
    std::mutex queueMutex;
    std::vector<Row> queue;
    // Guarded by `queueMutex`. Whichever call drains the queue clears it, even if the posted task
    // has not run yet.
    bool writePosted = false;  // a write is posted and has not yet taken the queue

    std::mutex dbMutex;
    SqliteFile::Connection db;

    // Writes every queued row, in order, in one transaction. Called with dbMutex held.
    void WriteQueued();
};

namespace {

using Items = std::vector<std::pair<int, std::string>>;

// A content's items as rows keep them.
Items ItemsOf(const MsgContent& content) {
    Items items;
    for (int i = 0; i < content.GetItemCount(); ++i) {
        // Not null for any index in range, since AppendItem drops null items.
        const ImItem* item = content.GetItem(i);
        std::string text;
        if (item->GetType() == ImItem::kText) text = static_cast<const ItemText*>(item)->GetText();
        if (item->GetType() == ImItem::kEmoticon) text = static_cast<const ItemEmoticon*>(item)->GetCode();
        items.emplace_back(item->GetType(), std::move(text));
    }
    return items;
}

std::string ItemsJson(const Items& items) {
    Json::Value array(Json::arrayValue);
    for (const auto& [type, text] : items) {
        Json::Value entry(Json::arrayValue);
        entry.append(type);
        // A text "hi", an emoticon "0007" and a gift become [[0,"hi"],[1,"0007"],[n]], n being the
        // gift's type number: its place in the order is kept, its data is not.
        if (type == ImItem::kText || type == ImItem::kEmoticon) entry.append(text);
        array.append(entry);
    }
    return CompactJson(array);
}

}  // namespace

void MsgStore::Shared::WriteQueued() {
    std::vector<Row> rows;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // Swapping empties the queue in one short step, so Save on the owner's thread does not
        // wait for `queueMutex` during the disk work below.
        rows.swap(queue);
        // Cleared under the same lock as the swap: a row queued earlier is in `rows`, and one
        // queued later sees false and posts a new write. Clearing it after unlocking could leave a
        // row with no write coming.
        writePosted = false;
    }
    // A task that runs after Close ends here: Close has drained the queue, and Save adds nothing
    // while the store is closed.
    if (rows.empty() || !db.IsOpen()) return;
    // If the transaction cannot begin, the rows are still written, each committed by SQLite on its
    // own, and the commit below is skipped.
    const bool batch = sqlite3_exec(db.Get(), kBegin, nullptr, nullptr, nullptr) == SQLITE_OK;
    {
        // The block ends the statement's life before the commit.
        Statement statement;
        const int prepared = sqlite3_prepare_v2(db.Get(), kReplace, -1, &statement.handle, nullptr);
        if (prepared != SQLITE_OK) VKLOG_ERROR(kTagDb, kLogSaveFail, prepared);
        for (size_t i = 0; prepared == SQLITE_OK && i < rows.size(); ++i) {
            const Row& row = rows[i];
            // SQLite refuses new bindings on a statement that has been stepped and not reset; on
            // the first pass this changes nothing.
            sqlite3_reset(statement.handle);
            BindText(statement.handle, 1, row.id);
            sqlite3_bind_int64(statement.handle, 2, row.time);
            BindText(statement.handle, 3, row.sender);
            BindText(statement.handle, 4, row.senderName);
            sqlite3_bind_int(statement.handle, 5, row.situation);
            sqlite3_bind_int(statement.handle, 6, row.convType);
            BindText(statement.handle, 7, row.conv);
            BindText(statement.handle, 8, ItemsJson(row.items));
            const int rc = sqlite3_step(statement.handle);
            // A failed row is logged and passed over, so the rows after it still get their turn in
            // the same transaction.
            if (rc != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogSaveFail, rc);
        }
    }
    if (!batch) return;
    const int committed = sqlite3_exec(db.Get(), kCommit, nullptr, nullptr, nullptr);
    if (committed == SQLITE_OK) return;
    VKLOG_ERROR(kTagDb, kLogCommitFail, committed, rows.size());
    // A failed commit can leave the transaction open, and the next "begin" on this connection
    // would then fail. The batch is given up, not queued again.
    sqlite3_exec(db.Get(), kRollback, nullptr, nullptr, nullptr);
}

MsgStore::MsgStore() : shared_(std::make_shared<Shared>()) {}

MsgStore::~MsgStore() {
    std::lock_guard<std::mutex> lock(shared_->dbMutex);
    shared_->WriteQueued();
    shared_->db.Close();
}

bool MsgStore::Open(const std::string& file) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    std::lock_guard<std::mutex> lock(shared_->dbMutex);
    // Must come before the connection is replaced, or rows saved for the previous file would land
    // in the new one.
    shared_->WriteQueued();
    open_ = shared_->db.Open(file, kCreateTable, kTagLogin, kLogOpenFail, kLogCreateFail);
    // The setting belongs to the connection, so it is made anew after each successful open.
    if (open_) sqlite3_busy_timeout(shared_->db.Get(), kBusyWaitMs);
    return open_;
}

void MsgStore::Close() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    std::lock_guard<std::mutex> lock(shared_->dbMutex);
    shared_->WriteQueued();
    shared_->db.Close();
    open_ = false;
}

void MsgStore::Save(const ImMsg& msg) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const Conversation* conversation = msg.GetConversation();
    if (!open_ || conversation == nullptr) return;
    Row row;
    const bool room = conversation->GetType() == Conversation::kChatRoom;
    const MsgContent* content = msg.GetContent();
    row.id = msg.GetId();
    row.time = msg.GetTime();
    row.sender = msg.GetSender();
    row.senderName = msg.GetSenderName();
    row.situation = content ? content->GetSituation() : 0;
    row.convType = conversation->GetType();
    // For any other kind of conversation `conv` stays empty and `convType` alone tells what it
    // was.
    if (room) row.conv = conversation->GetId();
    if (content != nullptr) row.items = ItemsOf(*content);
    {
        std::lock_guard<std::mutex> lock(shared_->queueMutex);
        shared_->queue.push_back(std::move(row));
    }
    PostWrite();
}

// Merges bursts: three saves made before the database thread gets to run cause one post, and that
// task writes all three rows together.
void MsgStore::PostWrite() {
    {
        std::lock_guard<std::mutex> lock(shared_->queueMutex);
        if (shared_->writePosted) return;
        shared_->writePosted = true;
    }
    if (trd_ != nullptr && trd_->Post(
                               ITrd::kDbThread,
                               [shared = shared_](void*) {
                                   std::lock_guard<std::mutex> lock(shared->dbMutex);
                                   shared->WriteQueued();
                               },
                               nullptr)) {
        return;
    }
    // Reached without a thread service or when the post was refused. Draining here also clears
    // `writePosted`, so the next Save tries to post again.
    std::lock_guard<std::mutex> lock(shared_->dbMutex);
    shared_->WriteQueued();
}

std::vector<ImMsg*> MsgStore::Query(const Conversation& conversation) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    std::vector<ImMsg*> msgs;
    // Held until the read ends: the call first waits for a write in progress, and no other write
    // can start on the connection meanwhile.
    std::lock_guard<std::mutex> lock(shared_->dbMutex);
    shared_->WriteQueued();
    sqlite3* db = shared_->db.Get();
    if (db == nullptr) return msgs;
    Statement statement;
    int rc = sqlite3_prepare_v2(db, kSelect, -1, &statement.handle, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagDb, kLogQueryFail, rc);
        return msgs;
    }
    BindText(statement.handle, 1, conversation.GetId());
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        // The reference from `new` is not released here; it passes to the caller with the vector.
        auto* msg = new ImMsg;
        msg->SetId(Column(statement.handle, 0));
        msg->SetTime(sqlite3_column_int64(statement.handle, 1));
        msg->SetSender(Column(statement.handle, 2));
        msg->SetSenderName(Column(statement.handle, 3));
        // A row of another kind yields a message without a conversation.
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
    // The loop ends on any result but a row; only SQLITE_DONE means that every match was read.
    if (rc != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogQueryFail, rc);
    return msgs;
}

std::string ItemsToJson(const MsgContent& content) { return ItemsJson(ItemsOf(content)); }

void ItemsFromJson(MsgContent& content, const std::string& text) {
    Json::Value items;
    try {
        // Text that fails to parse, throws or is not an array leaves `content` as it was.
        if (!ParseJsonText(text, items) || !items.isArray()) return;
    } catch (const std::exception&) {
        return;
    }
    for (const Json::Value& entry : items) {
        // Checked before the conversions, which can throw on a wrong type. The one-element entries
        // written for other items stop here, so [[0,"hi"],[5]] gives back a single text item.
        if (!entry.isArray() || entry.size() < 2 || !entry[0].isInt() || !entry[1].isString()) continue;
        // Bold is not part of the stored form, so the text comes back plain.
        if (entry[0].asInt() == ImItem::kText) content.AppendItem(std::make_unique<ItemText>(entry[1].asString()));
        if (entry[0].asInt() == ImItem::kEmoticon)
            content.AppendItem(std::make_unique<ItemEmoticon>(entry[1].asString()));
    }
}

}  // namespace Im
