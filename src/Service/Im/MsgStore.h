// The user's stored chat lines: msg.db in the user's data folder, one table Question keyed by message id (a line with
// the id of a stored one replaces it). The IM service opens it at each login and closes it at logout; without an
// open database saving and reading do nothing.
//
// Threads: UI thread only.
#pragma once

#include <string>
#include <vector>

#include "Service/Im/Conversation.h"
#include "Service/Im/ImMsg.h"
#include "Util/SqliteFile.h"

namespace Im {

class MsgStore {
public:
    MsgStore() = default;
    MsgStore(const MsgStore&) = delete;
    MsgStore& operator=(const MsgStore&) = delete;

    // Closes the database held so far, then opens (creating) `file` and its table. False, with nothing open, when
    // either fails (logged).
    bool Open(const std::string& file);
    void Close();
    bool IsOpen() const { return db_.IsOpen(); }

    // Stores `msg` (which must have a conversation and an id); a failure is logged.
    void Save(const ImMsg& msg);
    // The stored lines of the conversation's id, each with one reference for the caller; on a read failure, the lines
    // read so far.
    std::vector<ImMsg*> Query(const Conversation& conversation);

private:
    SqliteFile::Connection db_;
};

// The stored form of a content's items: a compact JSON array of [0, text], [1, code], and [type] for the others.
std::string ItemsToJson(const MsgContent& content);
// Appends the text and emoticon items of a stored array to `content`; other entries and unreadable text add nothing.
void ItemsFromJson(MsgContent& content, const std::string& text);

}  // namespace Im
