// gift.db: the table of the stored gift catalogue.
#include "Service/Gift/GiftStore.h"

#include "Util/Log.h"
#include "Util/SqliteFile.h"

namespace {

// Loads and replaces a whole gift catalogue in one SQLite table through the connection db_. Open
// must succeed first, since loading and saving check the connection before touching the table. A
// save deletes the old rows and inserts the new ones between "begin" and "commit", so a later load
// sees either the earlier catalogue or the new one. SQL and log texts stand together here as
// constants.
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

using SqliteFile::BindText;
using SqliteFile::Column;
using SqliteFile::Statement;

}  // namespace

bool GiftStore::Open(const std::string& file) {
    return db_.Open(file, kCreateTable, kTagLogin, kLogOpenFail, kLogCreateFail);
}

void GiftStore::Close() { db_.Close(); }

std::vector<Gift> GiftStore::LoadAll() {
    std::vector<Gift> gifts;
    if (!db_.IsOpen()) return gifts;
    Statement select;
    int rc = sqlite3_prepare_v2(db_.Get(), kSelect, -1, &select.handle, nullptr);
    // SQLITE_OK can only come from the prepare and lets the first step run; after that each
    // SQLITE_ROW continues. An empty table gives SQLITE_DONE at once and an empty result without a
    // log line.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(select.handle);
        if (rc != SQLITE_ROW) break;
        gifts.emplace_back(Column(select.handle, 0), Column(select.handle, 1), Column(select.handle, 2),
                           Column(select.handle, 3), sqlite3_column_int(select.handle, 4));
    }
    // A failed prepare skips the loop and is logged here too, with its own code.
    if (rc != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogQueryFail, rc);
    return gifts;
}

bool GiftStore::SaveAll(const std::vector<Gift>& gifts) {
    if (!db_.IsOpen()) return false;
    int rc = sqlite3_exec(db_.Get(), kBegin, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagDb, kLogBeginFail, rc);
        return false;
    }
    // A transaction that cannot end well is rolled back, so the next save can begin again.
    auto rollBack = [this] {
        const int rolled = sqlite3_exec(db_.Get(), kRollback, nullptr, nullptr, nullptr);
        if (rolled != SQLITE_OK) VKLOG_ERROR(kTagDb, kLogRollbackFail, rolled);
    };
    rc = sqlite3_exec(db_.Get(), kDelete, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagLogin, kLogDeleteFail, rc);
        rollBack();
        return false;
    }
    Statement insert;
    rc = sqlite3_prepare_v2(db_.Get(), kInsert, -1, &insert.handle, nullptr);
    for (const Gift& gift : gifts) {
        if (rc != SQLITE_OK) {
            VKLOG_ERROR(kTagDb, kLogSaveFail, rc);
            continue;
        }
        // Parameters count from 1 in the order of kInsert, while the columns read in LoadAll count
        // from 0.
        BindText(insert.handle, 1, gift.GetId());
        BindText(insert.handle, 2, gift.GetName());
        BindText(insert.handle, 3, gift.GetPic());
        BindText(insert.handle, 4, gift.GetLocal());
        sqlite3_bind_int(insert.handle, 5, gift.GetPrice());
        const int stepped = sqlite3_step(insert.handle);
        // A second gift with an id already inserted breaks the primary key: it is logged, the
        // first stays and the transaction goes on.
        if (stepped != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogSaveFail, stepped);
        // SQLite refuses new bindings on a stepped statement until it is reset.
        sqlite3_reset(insert.handle);
    }
    rc = sqlite3_exec(db_.Get(), kCommit, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagDb, kLogCommitFail, rc);
        rollBack();
        return false;
    }
    return true;
}
