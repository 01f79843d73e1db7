// SQLite steps shared by the client's database files.
#include "Util/SqliteFile.h"

#include "Util/Log.h"

namespace SqliteFile {

bool Connection::Open(const std::string& file, const char* createTable, const char* tag, const char* logOpenFail,
                      const char* logCreateFail) {
    Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(tag, logOpenFail, rc);
        // SQLite can hand back a handle even when opening fails, holding the error state, so it is
        // closed here too; closing a null handle does nothing.
        sqlite3_close(db);
        return false;
    }
    const int created = sqlite3_exec(db, createTable, nullptr, nullptr, nullptr);
    if (created != SQLITE_OK) {
        VKLOG_ERROR(tag, logCreateFail, created);
        sqlite3_close(db);
        return false;
    }
    // The member is set after both steps have succeeded, so a failed Open leaves IsOpen false and
    // Get null.
    db_ = db;
    return true;
}

void Connection::Close() {
    if (db_ == nullptr) return;
    sqlite3_close(db_);
    db_ = nullptr;
}

std::string Column(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    // The byte count is asked for after the text, since fetching the text may convert the value to
    // UTF-8 and change its length. Passing the length keeps zero bytes inside the text.
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column))
                : std::string();
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace SqliteFile
