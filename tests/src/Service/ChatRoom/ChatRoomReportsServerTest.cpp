// The duration reports over the room time table: the rows in the real SQLite file, the viewer's and the anchor's
// reports against the loopback server, held and failed replies, a crash and the next login, and a computer that slept.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>

#include "Service/ChatRoom/RoomAttrDb.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomEntryFixture.h"
#include "support/ReplyGate.h"

namespace chatroomtest {
namespace {

// One row of the file as the test reads it.
struct Row {
    std::string roomId;
    std::string attrKey;
    int64_t inTime = 0;
    int64_t outTime = 0;
};

// The room time table read and written directly, as another run of the client would have left it.
class AttrFile {
public:
    explicit AttrFile(std::string path) : path_(std::move(path)) {}

    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        Each("select roomId, attrKey, attrValue from ChatRoomAttr order by rowid", [&rows](sqlite3_stmt* s) {
            Row row;
            row.roomId = Text(s, 0);
            row.attrKey = Text(s, 1);
            const DataReport value = DataReport::FromText(Text(s, 2));
            row.inTime = value.inTime;
            row.outTime = value.outTime;
            rows.push_back(row);
        });
        return rows;
    }
    std::string Schema() const {
        std::string sql;
        Each("select sql from sqlite_master where name = 'ChatRoomAttr'",
             [&sql](sqlite3_stmt* s) { sql = Text(s, 0); });
        return sql;
    }
    void Insert(const std::string& roomId, const std::string& attrKey, int64_t in, int64_t out) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "insert into ChatRoomAttr(guid, roomId, attrKey, attrValue) values(?, ?, ?, ?)", -1, &s,
                           nullptr);
        const std::string guid = "G" + std::to_string(++inserted_);
        const std::string value = DataReport{in, out}.ToText();
        for (const auto& [index, text] : {std::pair{1, &guid}, {2, &roomId}, {3, &attrKey}, {4, &value}}) {
            sqlite3_bind_text(s, index, text->c_str(), -1, SQLITE_TRANSIENT);
        }
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // Descriptors of this process open on the file.
    size_t OpenCount() const {
        size_t count = 0;
        DIR* dir = opendir("/proc/self/fd");
        while (dirent* entry = dir ? readdir(dir) : nullptr) {
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, n) == path_) ++count;
        }
        if (dir) closedir(dir);
        return count;
    }

private:
    static std::string Text(sqlite3_stmt* s, int column) {
        const unsigned char* text = sqlite3_column_text(s, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    template <class F>
    void Each(const char* sql, F each) const {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) each(s);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }

    std::string path_;
    int inserted_ = 0;
};

class ChatRoomReportsTest : public ChatRoomEntryTest {
protected:
    void Begin() {
        ASSERT_NO_FATAL_FAILURE(Start());
        for (const char* path : {kPlayDurationPath, kViewDurationPath}) {
            server.Route("POST", path, Reply("0", Json::Value(Json::objectValue)));
        }
        file = std::make_unique<AttrFile>(session->GetUserInfo().userDir + RoomAttrDb::kFileName);
        start = static_cast<int64_t>(Get<ITimer>()->GetServerTimeStamp());
    }
    // Logs out and in again: the service opens the file anew and sends what it holds.
    void Relogin() {
        DoLogout();
        ASSERT_EQ(PasswordLogin().code, 0);
        Settle();
    }
    bool WaitRows(size_t count) {
        return trdtest::PumpUntil([&] { return file->Rows().size() == count; });
    }
    // The anchor reports so far: the seconds sent per room, in arrival order.
    std::map<std::string, std::vector<int>> PlayReports() {
        std::map<std::string, std::vector<int>> sent;
        for (const auto& request : server.RequestsTo(kPlayDurationPath)) {
            sent[request.Query("roomId")].push_back(std::stoi(request.Query("durationSec")));
        }
        return sent;
    }
    static int64_t Num(const vktest::RecordedRequest& request, const char* key) {
        return std::stoll(request.Query(key));
    }

    std::unique_ptr<AttrFile> file;
    int64_t start = 0;
};

TEST_F(ChatRoomReportsTest, TheTableHasItsSchemaAndAViewerOfThirtySecondsReportsThemOnce) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    const std::string statement = RoomAttrDb::kCreateStatement;
    const std::string prefix = "create table if not exists ";
    EXPECT_EQ(file->Schema(), "CREATE TABLE " + statement.substr(prefix.size()));
    ChatRoomDetail* room = EnterForReal(RoomBody("R1", "3"));
    ASSERT_NE(room, nullptr);
    const std::string session = room->guid;
    const int64_t in = static_cast<int64_t>(Get<ITimer>()->GetServerTimeStamp());
    chat->StartViewerReport(300);
    chat->StartViewerReport(300);  // running already
    ASSERT_EQ(CountTo(kViewDurationPath, 1), 1u);
    const auto first = LastTo(kViewDurationPath);
    EXPECT_EQ(first.Query("duration"), "1000");  // never less than a second
    EXPECT_EQ(Num(first, "inTime"), in);
    EXPECT_EQ(Num(first, "outTime"), in);
    EXPECT_EQ(first.Query("sessionId"), session);
    EXPECT_EQ(first.Query("source"), "PC");
    EXPECT_EQ(first.Query("dataSource"), "1");
    Pass(30000);
    chat->KillViewerReport();
    chat->KillViewerReport();  // stopped already
    ASSERT_EQ(CountTo(kViewDurationPath, 2), 2u);
    const auto last = LastTo(kViewDurationPath);
    EXPECT_EQ(last.Query("duration"), "30000");
    EXPECT_EQ(Num(last, "inTime"), in);
    EXPECT_EQ(Num(last, "outTime"), in + 30000);
    EXPECT_NE(last.Query("id"), first.Query("id"));
    EXPECT_TRUE(WaitRows(0));
    EXPECT_EQ(CountTo(kViewDurationPath), 2u);
}

TEST_F(ChatRoomReportsTest, FailedViewerReportsLeaveCheckpointsTheNextFlushSendsAndDeletes) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_NE(EnterForReal(RoomBody("R1", "3")), nullptr);
    server.Route("POST", kViewDurationPath, Reply("1", Json::Value(Json::objectValue)));
    const int64_t in = static_cast<int64_t>(Get<ITimer>()->GetServerTimeStamp());
    chat->StartViewerReport(60);
    ASSERT_TRUE(WaitRows(1));  // the failed first report
    Pass(60000);               // the minute's checkpoint and the failed tick
    ASSERT_TRUE(WaitRows(3));
    for (const Row& row : file->Rows()) EXPECT_EQ(row.inTime, in);
    server.Route("POST", kViewDurationPath, Reply("0", Json::Value(Json::objectValue)));
    chat->KillViewerReport();
    EXPECT_TRUE(WaitRows(0));
    const auto last = LastTo(kViewDurationPath);
    EXPECT_EQ(Num(last, "outTime"), in + 60000);
    EXPECT_EQ(last.Query("duration"), "60000");
}

TEST_F(ChatRoomReportsTest, ACheckpointWrittenWhileAReportIsHeldSurvivesItsSuccessAndIsSentNext) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_NE(EnterForReal(RoomBody("R1", "3")), nullptr);
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kViewDurationPath, gate.Hold(Reply("0", Json::Value(Json::objectValue))));
    const int64_t in = static_cast<int64_t>(Get<ITimer>()->GetServerTimeStamp());
    chat->StartViewerReport(300);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gate.Held() >= 1; }));
    Pass(60000);
    ASSERT_TRUE(WaitRows(1));
    gate.Open();
    // The reply covered no row: the checkpoint stays.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return ChatRoomServiceTestPeer::ReportsInFlight(chat) == 0; }));
    ASSERT_EQ(file->Rows().size(), 1u);
    EXPECT_EQ(file->Rows()[0].outTime, in + 60000);
    chat->KillViewerReport();
    EXPECT_TRUE(WaitRows(0));
    ASSERT_EQ(CountTo(kViewDurationPath, 2), 2u);
    EXPECT_EQ(Num(LastTo(kViewDurationPath), "outTime"), in + 60000);
}

TEST_F(ChatRoomReportsTest, AnchorReportsEveryStretchOnceAndStartsAndStopsOnce) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_NE(EnterForReal(RoomBody("R1", "1")), nullptr);
    chat->StartAnchorReport(60);
    chat->StartAnchorReport(60);
    ASSERT_EQ(CountTo(kPlayDurationPath, 1), 1u);
    ASSERT_TRUE(WaitRows(0));
    Pass(60000);
    ASSERT_EQ(CountTo(kPlayDurationPath, 2), 2u);
    ASSERT_TRUE(WaitRows(0));
    Pass(30000);
    chat->KillAnchorReport();
    chat->KillAnchorReport();
    ASSERT_EQ(CountTo(kPlayDurationPath, 3), 3u);
    EXPECT_TRUE(WaitRows(0));
    EXPECT_EQ(PlayReports()["R1"], (std::vector<int>{1, 60, 30}));
}

TEST_F(ChatRoomReportsTest, RowsOfACrashedRunGoAtTheNextLoginAndHeldFlushesSendEachStretchOnce) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_NE(EnterForReal(RoomBody("R1", "1")), nullptr);
    // A run whose reports all fail, and which ends without stopping its report.
    server.Route("POST", kPlayDurationPath, Reply("1", Json::Value(Json::objectValue)));
    chat->StartAnchorReport(60);
    Pass(60000);
    ASSERT_TRUE(WaitRows(2));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return ChatRoomServiceTestPeer::ReportsInFlight(chat) == 0; }));
    // The group discussion listens to the chat-room service's events: it stops with it and starts again after it.
    discuss->UnLoad();
    chat->UnLoad();
    chat->Release();
    // The next run: its login sends the 61 s left, held; entering, starting and a tick flush meanwhile.
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kPlayDurationPath, gate.Hold(Reply("0", Json::Value(Json::objectValue))));
    server.ClearRequests();
    chat = ChatRoomService::Create();
    chat->Load();
    discuss->Load();
    Relogin();
    ASSERT_TRUE(
        trdtest::PumpUntil([&] { return gate.Held() >= 1 && server.RequestsTo(kPlayDurationPath).size() == 1; }));
    ASSERT_NE(EnterForReal(RoomBody("R1", "1")), nullptr);
    chat->StartAnchorReport(30);
    Pass(30000);
    ASSERT_EQ(file->Rows().size(), 4u);
    EXPECT_EQ(server.RequestsTo(kPlayDurationPath).size(), 1u);
    gate.Open();
    // The held report deletes exactly its two rows; the flush asked for meanwhile goes once with the other two.
    EXPECT_TRUE(WaitRows(0));
    EXPECT_EQ(CountTo(kPlayDurationPath, 2), 2u);
    EXPECT_EQ(PlayReports()["R1"], (std::vector<int>{61, 31}));
}

TEST_F(ChatRoomReportsTest, StoredRowsAreSentByTheirRulesAtLogin) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    const std::string anchor = RoomAttrDb::kAnchorKey;
    // A viewing session with three checkpoints: only the latest goes, and all three go away.
    file->Insert("R5", "S1", 50, 100);
    file->Insert("R5", "S1", 50, 300);
    file->Insert("R5", "S1", 50, 200);
    // Two rooms of anchor time: one report per room with all its seconds.
    file->Insert("R7", anchor, 0, 90000);
    file->Insert("R7", anchor, 100000, 145000);
    file->Insert("R8", anchor, 0, 5000);
    Relogin();
    EXPECT_TRUE(WaitRows(0));
    ASSERT_EQ(CountTo(kViewDurationPath, 1), 1u);
    const auto view = LastTo(kViewDurationPath);
    EXPECT_EQ(view.Query("sessionId"), "S1");
    EXPECT_EQ(view.Query("outTime"), "300");
    EXPECT_EQ(view.Query("duration"), "1000");
    CountTo(kPlayDurationPath, 2);
    auto sent = PlayReports();
    EXPECT_EQ(sent["R7"], std::vector<int>{135});
    EXPECT_EQ(sent["R8"], std::vector<int>{5});
    // Two stretches of 1999 ms: 3 s in all, and 998 ms kept for later.
    server.ClearRequests();
    file->Insert("R9", anchor, 10000, 11999);
    Relogin();
    ASSERT_EQ(CountTo(kPlayDurationPath, 1), 1u);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return file->Rows().size() == 1 && file->Rows()[0].inTime == 11000; }));
    file->Insert("R9", anchor, 20000, 21999);
    Relogin();
    ASSERT_EQ(CountTo(kPlayDurationPath, 2), 2u);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return file->Rows().size() == 1 && file->Rows()[0].inTime == 21001; }));
    EXPECT_EQ(PlayReports()["R9"], (std::vector<int>{1, 2}));
    EXPECT_EQ(file->Rows()[0].outTime, 21999);
    // Each login opened the file again and closed the connection before.
    EXPECT_EQ(file->OpenCount(), 1u);
    chat->UnLoad();
    EXPECT_EQ(file->OpenCount(), 0u);
}

TEST_F(ChatRoomReportsTest, AFailedAnchorReportKeepsItsRowsForTheNextFlush) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    file->Insert("R7", RoomAttrDb::kAnchorKey, 0, 90000);
    server.Route("POST", kPlayDurationPath, Reply("1", Json::Value(Json::objectValue)));
    Relogin();
    ASSERT_EQ(CountTo(kPlayDurationPath, 1), 1u);
    Settle();
    EXPECT_EQ(file->Rows().size(), 1u);
    server.Route("POST", kPlayDurationPath, Reply("0", Json::Value(Json::objectValue)));
    Relogin();
    EXPECT_TRUE(WaitRows(0));
    EXPECT_EQ(PlayReports()["R7"], (std::vector<int>{90, 90}));
}

struct SleepCase {
    const char* name;
    long interval;  // the anchor report's, in seconds
};

TEST_F(ChatRoomReportsTest, ASleepStoresTheTimeUpToTheLastAwakeMomentAndEndsTheReportOnce) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    for (const SleepCase& c : {SleepCase{"the watch sees it first", 60}, SleepCase{"the report sees it first", 30}}) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        ASSERT_NE(EnterForReal(RoomBody("R1", "1")), nullptr);
        ChatRoomEventLog events(chat);
        chat->StartAnchorReport(c.interval);
        ASSERT_TRUE(WaitRows(0));
        Pass(20000);  // the watch saw the computer awake
        clock->Advance(600000);
        Settle();
        Pass(1000);
        EXPECT_EQ(CountTo(kPlayDurationPath, 2), 2u);
        EXPECT_TRUE(WaitRows(0));
        // The stretch ends at the last awake moment: 20 s, not the ten minutes asleep.
        EXPECT_EQ(PlayReports()["R1"], (std::vector<int>{1, 20}));
        EXPECT_EQ(ChatRoomServiceTestPeer::AnchorReportTimer(chat), 0u);
        EXPECT_EQ(ChatRoomServiceTestPeer::SleepWatchTimer(chat), 0u);
        Pass(120000);
        chat->KillAnchorReport();
        const auto names = events.TakeNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "OnAnchorReportEnded"), 1);
        EXPECT_EQ(CountTo(kPlayDurationPath), 2u);
        Result left;
        chat->LeaveRoom(Into(left));
    }
}

}  // namespace
}  // namespace chatroomtest
