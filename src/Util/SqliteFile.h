// The small steps every SQLite file of the client takes alike: a connection to a file opened (created) with its table
// and closed when it goes, a text column read, a text bound, and a statement that is finalised on every path.
//
// Threads: a connection and its statements stay on one thread at a time; the functions keep no state.
#pragma once

#include <sqlite3.h>

#include <string>

namespace SqliteFile {

class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Close(); }

    // Closes the file held so far, then opens (creating) `file` and runs `createTable` on it. False, with nothing
    // open, when either fails: the failure is logged under `tag` with `logOpenFail` or `logCreateFail`, each
    // formatting the SQLite code (one "%d").
    bool Open(const std::string& file, const char* createTable, const char* tag, const char* logOpenFail,
              const char* logCreateFail);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // The open connection, or nullptr.
    sqlite3* Get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// A text column ("" for NULL).
std::string Column(sqlite3_stmt* statement, int column);

// Binds `text` (copied by SQLite) to the 1-based parameter `index`.
void BindText(sqlite3_stmt* statement, int index, const std::string& text);

// A prepared statement, finalised when it goes.
struct Statement {
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(handle); }

    sqlite3_stmt* handle = nullptr;
};

}  // namespace SqliteFile
