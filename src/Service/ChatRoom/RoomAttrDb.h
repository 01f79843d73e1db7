// The local table of measured room time: `ChatRoomAttr` of `chatRoom2-002.db` in the user's data folder. Each row is
// one checkpoint of a viewing session (attrKey the session id) or of a broadcast (attrKey "AnchorReport"); rows are
// only inserted and deleted, and stay until a report that covers them is accepted.
//
// Every statement binds its values. A statement without an open connection, or one that fails, logs its code and
// changes nothing; readers then answer the rows read so far.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Service/ChatRoom/RegionInfo.h"

struct sqlite3;

// One measured stretch of server time, in milliseconds since 1970.
struct DataReport {
    int64_t inTime = 0;
    int64_t outTime = 0;

    // "inTime|outTime" in decimal, as stored.
    std::string ToText() const;
    // The stored text back; a text that does not parse gives 0 in both fields.
    static DataReport FromText(const std::string& text);
};

// One row read back.
struct DataReportDuration {
    std::string guid;
    std::string roomId;
    std::string attrKey;
    int dataSource = 0;
    int liveType = 0;
    RegionInfo region;  // districtCN is never stored and reads empty
    std::string orgFullPath;
    std::string orgFullPathCn;
    DataReport value;
};

// What a new row carries besides its room, key and value.
struct RoomAttrContext {
    int liveType = 0;
    int dataSource = 0;
    RegionInfo region;
    std::string orgFullPath;
    std::string orgFullPathCn;
};

class RoomAttrDb {
public:
    static constexpr const char* kFileName = "chatRoom2-002.db";
    static constexpr const char* kAnchorKey = "AnchorReport";
    static constexpr const char* kCreateStatement =
        "create table if not exists ChatRoomAttr(guid text, roomId text, attrKey text, liveType int, dataSource int, "
        "attrValue text, province text, provinceCn text, city text, cityCn text, district text, orgFullPath text, "
        "orgFullPathCn text, primary key(guid) )";

    RoomAttrDb() = default;
    ~RoomAttrDb();
    RoomAttrDb(const RoomAttrDb&) = delete;
    RoomAttrDb& operator=(const RoomAttrDb&) = delete;

    // Opens `folder` + the file name (closing a connection already open) and creates the table; false on failure,
    // logged.
    bool Open(const std::string& folder);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    // Inserts one row under a new guid; false on failure.
    bool Insert(const std::string& roomId, const std::string& attrKey, const DataReport& value,
                const RoomAttrContext& context);
    // In one transaction: deletes the rows named by `guids` and, when `keep` has a room, inserts that row. Either all
    // of it happens or none.
    struct KeptRow {
        std::string roomId;
        std::string attrKey;
        DataReport value;
        RoomAttrContext context;
    };
    bool Replace(const std::vector<std::string>& guids, const KeptRow* keep);

    // Every row of the room and key.
    std::vector<DataReportDuration> RoomRows(const std::string& roomId, const std::string& attrKey);
    // Every row whose key differs from `attrKey` (the viewer rows).
    std::vector<DataReportDuration> RowsExceptKey(const std::string& attrKey);
    // Every row of `attrKey` (the anchor rows), with guid, room, key and value.
    std::vector<DataReportDuration> RowsOfKey(const std::string& attrKey);

private:
    bool InsertRow(const std::string& roomId, const std::string& attrKey, const DataReport& value,
                   const RoomAttrContext& context);
    bool Exec(const char* sql);

    sqlite3* db_ = nullptr;
};
