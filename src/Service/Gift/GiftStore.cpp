// gift.db: the table of the stored gift catalogue.
#include "Service/Gift/GiftStore.h"

#include "Util/Log.h"

namespace {

constexpr const char* kTagLogin = "login";
constexpr const char* kTagDb = "db";
constexpr const char* kCreateTable =
    "create table if not exists Gift(id text primary key, name text, pic text, local text, price int)";
constexpr const char* kSelect = "select id, name, pic, local, price from Gift";
constexpr const char* kBegin = "begin";
constexpr const char* kDelete = "delete from Gift";
constexpr const char* kInsert = "insert into Gift(id, name, pic, local, price) values(?, ?, ?, ?, ?)";
constexpr const char* kCommit = "commit";
constexpr const char* kRollback = "rollback";
constexpr const char* kLogOpenFail = "open gift.db fail. code:%d";
constexpr const char* kLogCreateFail = "create table Gift fail. code:%d";
constexpr const char* kLogQueryFail = "query gift error. code:%d";
constexpr const char* kLogBeginFail = "begin fail. code:%d";
constexpr const char* kLogDeleteFail = "delete Gift fail. code:%d";
constexpr const char* kLogSaveFail = "save gift error. code:%d";
constexpr const char* kLogCommitFail = "commit fail. code:%d";
constexpr const char* kLogRollbackFail = "rollback fail. code:%d";

// A text column ("" for NULL).
std::string Column(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column))
                : std::string();
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The statement, finalised when it goes, on every path.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

}  // namespace

GiftStore::~GiftStore() { Close(); }

bool GiftStore::Open(const std::string& file) {
    Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagLogin, kLogOpenFail, rc);
        sqlite3_close(db);
        return false;
    }
    const int created = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    if (created != SQLITE_OK) {
        VKLOG_ERROR(kTagLogin, kLogCreateFail, created);
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    return true;
}

void GiftStore::Close() {
    if (db_ == nullptr) return;
    sqlite3_close(db_);
    db_ = nullptr;
}

std::vector<Gift> GiftStore::LoadAll() {
    std::vector<Gift> gifts;
    if (db_ == nullptr) return gifts;
    Statement select;
    int rc = sqlite3_prepare_v2(db_, kSelect, -1, &select.handle, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(select.handle);
        if (rc != SQLITE_ROW) break;
        gifts.emplace_back(Column(select.handle, 0), Column(select.handle, 1), Column(select.handle, 2),
                           Column(select.handle, 3), sqlite3_column_int(select.handle, 4));
    }
    if (rc != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogQueryFail, rc);
    return gifts;
}

bool GiftStore::SaveAll(const std::vector<Gift>& gifts) {
    if (db_ == nullptr) return false;
    int rc = sqlite3_exec(db_, kBegin, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagDb, kLogBeginFail, rc);
        return false;
    }
    // A transaction that cannot end well is rolled back, so the next save can begin again.
    auto rollBack = [this] {
        const int rolled = sqlite3_exec(db_, kRollback, nullptr, nullptr, nullptr);
        if (rolled != SQLITE_OK) VKLOG_ERROR(kTagDb, kLogRollbackFail, rolled);
    };
    rc = sqlite3_exec(db_, kDelete, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagLogin, kLogDeleteFail, rc);
        rollBack();
        return false;
    }
    Statement insert;
    rc = sqlite3_prepare_v2(db_, kInsert, -1, &insert.handle, nullptr);
    for (const Gift& gift : gifts) {
        if (rc != SQLITE_OK) {
            VKLOG_ERROR(kTagDb, kLogSaveFail, rc);
            continue;
        }
        BindText(insert.handle, 1, gift.GetId());
        BindText(insert.handle, 2, gift.GetName());
        BindText(insert.handle, 3, gift.GetPic());
        BindText(insert.handle, 4, gift.GetLocal());
        sqlite3_bind_int(insert.handle, 5, gift.GetPrice());
        const int stepped = sqlite3_step(insert.handle);
        if (stepped != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogSaveFail, stepped);
        sqlite3_reset(insert.handle);
    }
    rc = sqlite3_exec(db_, kCommit, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagDb, kLogCommitFail, rc);
        rollBack();
        return false;
    }
    return true;
}
