// The room time table: opening the file, inserting and deleting checkpoint rows, and reading them back.
#include "Service/ChatRoom/RoomAttrDb.h"

#include <sqlite3.h>

#include <cinttypes>
#include <cstdio>

#include "Util/Log.h"
#include "Util/SysUtil.h"

namespace {

// Keeps checkpoint rows, each an in and out time for a room and key, in an SQLite table. Open must
// come first; without a connection the inserts, replacements and reads log an error and return
// false or an empty list. Writes go through InsertRow, which gives every row a fresh guid, and the
// reads hand that guid back so that Replace can delete exactly those rows. All but the fixed
// statements run through Statement, which binds values by position.
constexpr const char* kTagLogin = "login";
constexpr const char* kTagDb = "db";
constexpr const char* kLogOpenFail = "open chatRoom.db fail. code:%d";
constexpr const char* kLogCreateFail = "create table ChatRoomAttr fail. code:%d";
constexpr const char* kLogSaveFail = "save room attr error. code:%d";
constexpr const char* kLogDeleteFail = "delete room attr error. code:%d";
constexpr const char* kLogGetFail = "get room attr error. code:%d";
constexpr const char* kLogNoConnection = "%s: room attr database not open";

// InsertRow binds these thirteen placeholders by number, so a change to the column order must be
// made there too.
constexpr const char* kInsert =
    "insert into ChatRoomAttr(roomId, attrKey, attrValue, liveType, dataSource, guid, province, provinceCn, city, "
    "cityCn, district, orgFullPath, orgFullPathCn) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kDeleteGuid = "delete from ChatRoomAttr where guid = ?";
// ReadRows picks columns by index, so this order is shared with kSelectOtherKeys, and its first
// four columns with kSelectKey.
constexpr const char* kSelectRoomKey =
    "select guid, roomId, attrKey, attrValue, liveType, dataSource, province, provinceCn, city, cityCn, district, "
    "orgFullPath, orgFullPathCn from ChatRoomAttr where roomId = ? and attrKey = ?";
constexpr const char* kSelectOtherKeys =
    "select guid, roomId, attrKey, attrValue, liveType, dataSource, province, provinceCn, city, cityCn, district, "
    "orgFullPath, orgFullPathCn from ChatRoomAttr where attrKey != ?";
constexpr const char* kSelectKey = "select guid, roomId, attrKey, attrValue from ChatRoomAttr where attrKey = ?";

// One prepared statement, finalized when it goes.
class Statement {
public:
    // On failure stmt_ stays null and the code is kept for Step to return, so callers check for
    // errors in one place.
    Statement(sqlite3* db, const char* sql) { prepareCode_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, which lets callers pass temporaries such as
        // value.ToText(). Bind indexes start at 1, column indexes at 0.
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Bind(int index, int value) { sqlite3_bind_int(stmt_, index, value); }
    // The step's result (the prepare's error when it failed).
    int Step() {
        // A null statement with an OK code comes from SQL that holds no statement; it is reported
        // as misuse rather than stepped.
        return stmt_ == nullptr ? (prepareCode_ != SQLITE_OK ? prepareCode_ : SQLITE_MISUSE) : sqlite3_step(stmt_);
    }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        // A NULL column becomes an empty string, as building a std::string from a null pointer
        // isn't allowed.
        return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
    }
    int Int(int column) const { return sqlite3_column_int(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepareCode_ = SQLITE_OK;
};

// Reads the rows of a select whose columns are those of kSelectRoomKey (`full`) or of kSelectKey.
std::vector<DataReportDuration> ReadRows(Statement& statement, bool full) {
    std::vector<DataReportDuration> rows;
    int rc = SQLITE_DONE;
    // Any code other than a row ends the loop. On an error the rows read so far are still
    // returned, so callers can't tell a partial list from a full one.
    while ((rc = statement.Step()) == SQLITE_ROW) {
        DataReportDuration row;
        row.guid = statement.Text(0);
        row.roomId = statement.Text(1);
        row.attrKey = statement.Text(2);
        row.value = DataReport::FromText(statement.Text(3));
        if (full) {
            row.liveType = statement.Int(4);
            row.dataSource = statement.Int(5);
            row.region.province = statement.Text(6);
            row.region.provinceCN = statement.Text(7);
            row.region.city = statement.Text(8);
            row.region.cityCN = statement.Text(9);
            row.region.district = statement.Text(10);
            row.orgFullPath = statement.Text(11);
            row.orgFullPathCn = statement.Text(12);
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogGetFail, rc);
    return rows;
}

}  // namespace

std::string DataReport::ToText() const {
    // Two 64-bit numbers take at most 20 characters each, so with the bar and the terminator 42
    // bytes are needed. Times 100 and 160 give "100|160".
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 "|%" PRId64, inTime, outTime);
    return text;
}

DataReport DataReport::FromText(const std::string& text) {
    DataReport report;
    int64_t in = 0;
    int64_t out = 0;
    // Both numbers must parse: "100|" yields only one, and the report then keeps its default
    // times.
    if (std::sscanf(text.c_str(), "%" SCNd64 "|%" SCNd64, &in, &out) == 2) {
        report.inTime = in;
        report.outTime = out;
    }
    return report;
}

RoomAttrDb::~RoomAttrDb() { Close(); }

bool RoomAttrDb::Open(const std::string& folder) {
    Close();
    const std::string path = folder + kFileName;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        VKLOG_ERROR(kTagLogin, kLogOpenFail, rc);
        // SQLite usually hands out a handle even when opening fails, and it has to be closed all
        // the same.
        Close();
        return false;
    }
    const int created = sqlite3_exec(db_, kCreateStatement, nullptr, nullptr, nullptr);
    if (created != SQLITE_OK) {
        VKLOG_ERROR(kTagLogin, kLogCreateFail, created);
        return false;
    }
    return true;
}

void RoomAttrDb::Close() {
    if (db_ == nullptr) return;
    // The v2 close accepts statements not yet finalized and frees the connection once the last of
    // them goes.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool RoomAttrDb::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool RoomAttrDb::InsertRow(const std::string& roomId, const std::string& attrKey, const DataReport& value,
                           const RoomAttrContext& context) {
    Statement statement(db_, kInsert);
    statement.Bind(1, roomId);
    statement.Bind(2, attrKey);
    statement.Bind(3, value.ToText());
    statement.Bind(4, context.liveType);
    statement.Bind(5, context.dataSource);
    statement.Bind(6, NewGuidString());
    // Made anew for each insert, so a row kept through Replace comes back under a different guid.
    statement.Bind(7, context.region.province);
    statement.Bind(8, context.region.provinceCN);
    statement.Bind(9, context.region.city);
    statement.Bind(10, context.region.cityCN);
    statement.Bind(11, context.region.district);
    statement.Bind(12, context.orgFullPath);
    statement.Bind(13, context.orgFullPathCn);
    const int rc = statement.Step();
    if (rc != SQLITE_DONE) VKLOG_ERROR(kTagDb, kLogSaveFail, rc);
    return rc == SQLITE_DONE;
}

bool RoomAttrDb::Insert(const std::string& roomId, const std::string& attrKey, const DataReport& value,
                        const RoomAttrContext& context) {
    if (db_ == nullptr) {
        VKLOG_ERROR(kTagDb, kLogNoConnection, "SetRoomAttr");
        return false;
    }
    return InsertRow(roomId, attrKey, value, context);
}

// Deletes the listed rows and, when `keep` is given, inserts one row in their place, all in one
// transaction: either everything takes effect or the table stays as it was. An empty list with a
// `keep` row is simply an insert.
bool RoomAttrDb::Replace(const std::vector<std::string>& guids, const KeptRow* keep) {
    if (db_ == nullptr) {
        VKLOG_ERROR(kTagDb, kLogNoConnection, "DelRoomAttr");
        return false;
    }
    // An immediate transaction takes the write lock at once, so a database locked by another
    // writer fails here, before any row is touched.
    if (!Exec("begin immediate")) {
        VKLOG_ERROR(kTagDb, kLogDeleteFail, sqlite3_errcode(db_));
        return false;
    }
    bool ok = true;
    for (const std::string& guid : guids) {
        Statement statement(db_, kDeleteGuid);
        statement.Bind(1, guid);
        const int rc = statement.Step();
        // A guid that matches no row still ends in SQLITE_DONE, so rows already deleted don't
        // count as a failure.
        if (rc != SQLITE_DONE) {
            VKLOG_ERROR(kTagDb, kLogDeleteFail, rc);
            ok = false;
            break;
        }
    }
    if (ok && keep != nullptr) ok = InsertRow(keep->roomId, keep->attrKey, keep->value, keep->context);
    // A failed commit falls through to the rollback, so no transaction is left open to block the
    // next "begin".
    if (ok && Exec("commit")) return true;
    Exec("rollback");
    return false;
}

std::vector<DataReportDuration> RoomAttrDb::RoomRows(const std::string& roomId, const std::string& attrKey) {
    if (db_ == nullptr) {
        VKLOG_ERROR(kTagDb, kLogNoConnection, "GetRoomReportAttr");
        return {};
    }
    Statement statement(db_, kSelectRoomKey);
    statement.Bind(1, roomId);
    statement.Bind(2, attrKey);
    return ReadRows(statement, true);
}

std::vector<DataReportDuration> RoomAttrDb::RowsExceptKey(const std::string& attrKey) {
    if (db_ == nullptr) {
        VKLOG_ERROR(kTagDb, kLogNoConnection, "GetViewerReportAttr");
        return {};
    }
    Statement statement(db_, kSelectOtherKeys);
    statement.Bind(1, attrKey);
    return ReadRows(statement, true);
}

std::vector<DataReportDuration> RoomAttrDb::RowsOfKey(const std::string& attrKey) {
    if (db_ == nullptr) {
        VKLOG_ERROR(kTagDb, kLogNoConnection, "GetAnchorReportAttr");
        return {};
    }
    Statement statement(db_, kSelectKey);
    statement.Bind(1, attrKey);
    // This select has only four columns, so the live type, data source, region and organisation
    // paths keep their defaults in these rows.
    return ReadRows(statement, false);
}
