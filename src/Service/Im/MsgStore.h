// The user's stored chat lines: msg.db in the user's data folder, one table Question keyed by message id (a line with
// the id of a stored one replaces it). The IM service opens it at each login and closes it at logout; without an
// open database saving and reading do nothing.
//
// Lines are written on the client's database thread: Save only queues a copy of the line's row and, when no write is
// under way, posts one to that thread, which writes every row queued by then in one transaction. Guarantees: rows are
// written in the order Save was called, each at most once; Open, Close and Query first write every row queued before
// them (so a query sees every line saved before it, a new user's file gets none of the last user's lines, and a close
// loses none); a write posted after the store closed, or one the thread never runs, writes nothing itself and leaves
// its rows for the next of those. Without a thread service (or when its database thread does not take the task), the
// rows are written at once on the caller's thread.
//
// Threads: Open, Close, IsOpen, Save and Query on the owner's thread (the UI thread); the writes on the database
// thread. Nothing is guaranteed about when a queued row reaches the file before the next Open, Close or Query.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Service/Im/Conversation.h"
#include "Service/Im/ImMsg.h"
#include "base/ThreadChecker.h"

class ITrd;

namespace Im {

class MsgStore {
public:
    MsgStore();
    MsgStore(const MsgStore&) = delete;
    MsgStore& operator=(const MsgStore&) = delete;
    // Closes the database (writing what is queued).
    ~MsgStore();

    // The thread service whose database thread writes the rows; null writes them at once on the owner's thread.
    void SetTrd(ITrd* trd) { trd_ = trd; }

    // Writes what is queued into the database held so far and closes it, then opens (creating) `file` and its table.
    // False, with nothing open, when either fails (logged).
    bool Open(const std::string& file);
    // Writes what is queued, then closes the database.
    void Close();
    bool IsOpen() const { return open_; }

    // Queues `msg`'s row (it must have a conversation and an id); a failed write is logged.
    void Save(const ImMsg& msg);
    // Writes what is queued, then reads the stored lines of the conversation's id, each with one reference for the
    // caller; on a read failure, the lines read so far.
    std::vector<ImMsg*> Query(const Conversation& conversation);

private:
    struct Row;
    struct Shared;

    // Posts a write of the queued rows unless one is posted and not yet begun; writes them here when it cannot post.
    void PostWrite();

    std::shared_ptr<Shared> shared_;
    ITrd* trd_ = nullptr;
    bool open_ = false;
    VK_THREAD_CHECKER(ownerThread_);
};

// The stored form of a content's items: a compact JSON array of [0, text], [1, code], and [type] for the others.
std::string ItemsToJson(const MsgContent& content);
// Appends the text and emoticon items of a stored array to `content`; other entries and unreadable text add nothing.
void ItemsFromJson(MsgContent& content, const std::string& text);

}  // namespace Im
