// The gift service against the loopback platform server: the catalogue kept in a real gift.db and synchronised at
// login with its pictures, the gift pictures' paths, the platform requests and the room's effect messages.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Service/App/IApp.h"
#include "Service/Gift/GiftService.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

constexpr const char* kListPath = "/learn/app/clientapi/live/gift/listAll.do";

struct Row {
    std::string id, name, pic, local;
    int price = 0;
    bool operator==(const Row&) const = default;
};

// A second connection to gift.db: reads the rows and can hold the database's lock.
class Peer {
public:
    explicit Peer(const std::string& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK); }
    ~Peer() { sqlite3_close(db_); }
    void Exec(const char* sql) { EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    std::vector<Row> Rows() {
        std::vector<Row> rows;
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db_, "select id, name, pic, local, price from Gift order by id", -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            auto text = [&](int i) {
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, i)));
            };
            rows.push_back({text(0), text(1), text(2), text(3), sqlite3_column_int(select, 4)});
        }
        sqlite3_finalize(select);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

class GiftServiceTest : public ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        AddRow<GiftService>();
    }

    std::string PicUrl(const std::string& name) { return server.HttpUrl() + "/gifts/" + name; }
    // The server's catalogue: (id, name, picture name, price text).
    void RouteList(const std::vector<std::array<std::string, 4>>& gifts) {
        Json::Value body;
        body["gifts"] = Json::Value(Json::arrayValue);
        for (const auto& [id, name, pic, price] : gifts) {
            Json::Value gift;
            gift["giftCode"] = id;
            gift["giftName"] = name;
            gift["giftPic"] = PicUrl(pic);
            gift["giftPrice"] = price;
            body["gifts"].append(gift);
        }
        server.Route("POST", kListPath, Reply("0", body));
        for (const auto& gift : gifts) {
            server.Route("GET", "/gifts/" + gift[2], vktest::ServerReply::Bytes("PNG " + gift[2], "image/png"));
        }
    }
    // Logs in with the server's catalogue `gifts` and waits for its synchronisation to end.
    void LoginWith(const std::vector<std::array<std::string, 4>>& gifts) {
        RouteList(gifts);
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        gift = GiftService::Create();
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !gift->SyncRunning() && gift->Gifts().size() == gifts.size(); }));
    }
    // A later login of the same user with the server's catalogue `gifts`; waits for its synchronisation to end.
    // The cached picture files are removed first, so that every picture asked for reaches the server.
    void Relogin(const std::vector<std::array<std::string, 4>>& gifts) {
        for (const Row& row : Peer(DbFile()).Rows()) {
            std::string local = row.local;
            while (!local.empty() && local.back() == '#') local.pop_back();  // a test's mark
            std::filesystem::remove(local);
        }
        RouteList(gifts);
        LogCapture log;
        gift->OnLogin();
        ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("gift list synchronised"); })) << log.All();
    }
    std::string DbFile() { return session->GetUserInfo().userDir + "gift.db"; }
    // Descriptors of this process open on gift.db.
    static int OpenDescriptors() {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(entry.path(), error);
            if (!error && target.filename() == "gift.db") ++count;
        }
        return count;
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (const Gift& g : gift->Gifts()) ids.push_back(g.GetId());
        return ids;
    }

    GiftService* gift = nullptr;
};

const std::vector<std::array<std::string, 4>> kBase = {{"g1", "Rose", "g1.png", "100"},
                                                       {"g2", "Cake", "g2.png", "250"}};

TEST_F(GiftServiceTest, TheFirstLoginStoresTheCatalogueWithItsDownloadedPictures) {
    ASSERT_NO_FATAL_FAILURE(LoginWith(kBase));
    const auto rows = Peer(DbFile()).Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "g1");
    EXPECT_EQ(rows[0].name, "Rose");
    EXPECT_EQ(rows[0].pic, PicUrl("g1.png"));
    EXPECT_EQ(rows[1].price, 250);
    for (const Row& row : rows) {
        ASSERT_FALSE(row.local.empty());
        std::ifstream in(row.local);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PNG " + row.id + ".png");
        EXPECT_EQ(gift->GetGiftPicPath(row.id), row.local);
    }
    ASSERT_NO_FATAL_FAILURE(Relogin(kBase));
    EXPECT_EQ(LastTo(kListPath).Query("appId"), session->GetUserInfo().appId);
}

TEST_F(GiftServiceTest, OnlyAChangedCatalogueIsWrittenAndEveryPictureIsFetchedAgain) {
    struct Case {
        const char* name;
        std::vector<std::array<std::string, 4>> gifts;
        bool written;
    };
    const std::vector<Case> cases = {
        {"equal list", kBase, false},
        {"added", {kBase[0], kBase[1], {"g3", "Star", "g3.png", "5"}}, true},
        {"removed", {kBase[0]}, true},
        {"picture", {{"g1", "Rose", "g1b.png", "100"}, kBase[1]}, true},
        {"name", {{"g1", "Red rose", "g1.png", "100"}, kBase[1]}, true},
        {"price", {{"g1", "Rose", "g1.png", "101"}, kBase[1]}, true},
    };
    ASSERT_NO_FATAL_FAILURE(LoginWith(kBase));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Relogin(kBase));  // the table holds the base list again
        Peer(DbFile()).Exec("update Gift set local = rtrim(local, '#')");
        const auto saved = Peer(DbFile()).Rows();
        ASSERT_EQ(saved.size(), 2u);
        // A marked path shows whether the table was rewritten (the login loads the marked row into memory).
        Peer(DbFile()).Exec("update Gift set local = local || '#' where id = 'g2'");
        server.ClearRequests();
        ASSERT_NO_FATAL_FAILURE(Relogin(c.gifts));
        for (const auto& g : c.gifts) EXPECT_EQ(server.RequestsTo("/gifts/" + g[2]).size(), 1u) << g[2];
        const auto rows = Peer(DbFile()).Rows();
        std::vector<std::string> ids;
        for (const Row& row : rows) ids.push_back(row.id);
        if (!c.written) {
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[1].local, saved[1].local + "#");  // untouched
            EXPECT_EQ(Ids(), (std::vector<std::string>{"g1", "g2"}));
            continue;
        }
        std::vector<std::string> expected;
        for (const auto& g : c.gifts) expected.push_back(g[0]);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(Ids().size(), c.gifts.size());
        for (const Row& row : rows) {
            EXPECT_FALSE(row.local.empty()) << row.id;
            EXPECT_EQ(row.local.back() == '#', false) << row.id;  // every picture's new path
        }
    }
}

TEST_F(GiftServiceTest, AFailedPictureKeepsTheOldLocalPath) {
    ASSERT_NO_FATAL_FAILURE(LoginWith(kBase));
    const std::string oldLocal = Peer(DbFile()).Rows()[0].local;
    RouteList({{"g1", "Rose", "g1.png", "100"}, {"g2", "Cake", "g2.png", "300"}});
    server.Route("GET", "/gifts/g1.png", vktest::ServerReply::Text("gone", 404));
    // The cache answers from its copy while it has one; remove it so the download is asked for again.
    std::filesystem::remove(oldLocal);
    gift->OnLogin();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !gift->SyncRunning() && Peer(DbFile()).Rows()[1].price == 300; }));
    EXPECT_EQ(Peer(DbFile()).Rows()[0].local, oldLocal);
}

TEST_F(GiftServiceTest, ANewerLoginOrALogoutKeepsAnOlderSynchronisationFromWriting) {
    ASSERT_NO_FATAL_FAILURE(LoginWith(kBase));
    // Newer login: the first synchronisation's picture stalls, the second one completes and writes.
    RouteList({{"g5", "Old", "g5.png", "1"}});
    server.Route("GET", "/gifts/g5.png", vktest::ServerReply::Bytes("PNG").StalledAfter(0));
    gift->OnLogin();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.StalledCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(Relogin({{"g6", "New", "g6.png", "2"}}));
    server.ReleaseStalls();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.StalledCount() == 0; }));
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    ASSERT_EQ(Peer(DbFile()).Rows().size(), 1u);
    EXPECT_EQ(Peer(DbFile()).Rows()[0].id, "g6");
    EXPECT_EQ(Ids(), std::vector<std::string>{"g6"});

    // Logout while a picture downloads: nothing is written when it ends.
    RouteList({{"g7", "Late", "g7.png", "3"}});
    server.Route("GET", "/gifts/g7.png", vktest::ServerReply::Bytes("PNG").StalledAfter(0));
    gift->OnLogin();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.StalledCount() == 1; }));
    EXPECT_EQ(OpenDescriptors(), 1);  // the later logins reused no connection
    const std::string file = DbFile();
    ASSERT_EQ(DoLogout().code, 0);
    EXPECT_EQ(OpenDescriptors(), 0);
    EXPECT_FALSE(gift->SyncRunning());
    server.ReleaseStalls();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.StalledCount() == 0; }));
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(Peer(file).Rows()[0].id, "g6");
    EXPECT_EQ(Ids(), std::vector<std::string>{"g6"});
}

TEST_F(GiftServiceTest, AnOlderLoginsLateListNeverReplacesTheNewerOne) {
    ASSERT_NO_FATAL_FAILURE(LoginWith(kBase));
    RouteList({{"g5", "Old", "g5.png", "1"}});
    Json::Value old;
    old["gifts"][0]["giftCode"] = "g5";
    old["gifts"][0]["giftPic"] = PicUrl("g5.png");
    server.Route("POST", kListPath, Reply("0", old).StalledAfter(0));
    gift->OnLogin();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.StalledCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(Relogin({{"g6", "New", "g6.png", "2"}}));
    server.ReleaseStalls();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.StalledCount() == 0; }));
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_FALSE(gift->SyncRunning());
    EXPECT_EQ(server.RequestsTo("/gifts/g5.png").size(), 0u);
    EXPECT_EQ(Ids(), std::vector<std::string>{"g6"});
    ASSERT_EQ(Peer(DbFile()).Rows().size(), 1u);
    EXPECT_EQ(Peer(DbFile()).Rows()[0].id, "g6");
}

TEST_F(GiftServiceTest, AFailedDeleteOrCommitKeepsTheOldRowsAndTheNextSynchronisationSaves) {
    ASSERT_NO_FATAL_FAILURE(LoginWith(kBase));
    const std::vector<std::array<std::string, 4>> changed = {{"g9", "Nine", "g9.png", "9"}};
    // The other connection's write lock makes "delete from Gift" fail; its read lock makes "commit" fail.
    for (const char* lock : {"begin immediate", "begin; select count(*) from Gift"}) {
        SCOPED_TRACE(lock);
        {
            Peer holder(DbFile());
            holder.Exec(lock);
            ASSERT_NO_FATAL_FAILURE(Relogin(changed));
            holder.Exec("rollback");
        }
        EXPECT_EQ(Peer(DbFile()).Rows().size(), 2u);
        EXPECT_EQ(Peer(DbFile()).Rows()[0].id, "g1");
        // No transaction was left open: the next synchronisation (the stored list differs again) saves.
        ASSERT_NO_FATAL_FAILURE(Relogin(changed));
        ASSERT_EQ(Peer(DbFile()).Rows().size(), 1u);
        EXPECT_EQ(Peer(DbFile()).Rows()[0].id, "g9");
        ASSERT_NO_FATAL_FAILURE(Relogin(kBase));
    }
}

TEST_F(GiftServiceTest, PicturePathsComeFromTheCatalogueTheGiftFolderOrTheFallback) {
    ASSERT_NO_FATAL_FAILURE(LoginWith(kBase));
    const std::string folder = Get<IApp>()->GetGiftDir();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/g8.png") << "png";
    EXPECT_EQ(gift->GetGiftPicPath("g1"), Peer(DbFile()).Rows()[0].local);
    EXPECT_EQ(std::filesystem::path(gift->GetGiftPicPath("g8")), std::filesystem::path(folder) / "g8.png");
    for (const char* id : {"g404", "../g8", "a/b", ""}) {
        EXPECT_EQ(std::filesystem::path(gift->GetGiftPicPath(id)), std::filesystem::path(folder) / "10001.png") << id;
    }
}

}  // namespace
}  // namespace chatroomtest
