// msg.db's rows go to the database thread while the owner keeps saving, querying and reopening the file: the two
// threads share the queue and the connection only under the store's locks, every row is written once and in order,
// and each query sees every line saved before it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgStore.h"
#include "Service/Thread/ThreadService.h"
#include "src/Service/Doubles/FakeApp.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "support/TempDir.h"

namespace {

// The caller owns the returned message and must Release it. The room and content are released here
// right after being set, because the message keeps its own references to them.
Im::ImMsg* Question(const std::string& id) {
    auto* msg = new Im::ImMsg;
    msg->SetId(id);
    msg->SetSender("v1");
    auto* room = new Im::ConvChatRoom("R1");
    msg->SetConversation(room);
    room->Release();
    auto* content = new Im::MsgContent(std::make_unique<Im::ItemText>("why " + id));
    content->SetSituation(2);
    msg->SetContent(content);
    content->Release();
    return msg;
}

// Reads through a separate read-only connection, so only rows that reached the file count.
// Ordering by rowid gives the order of insertion; a failed open yields an empty list.
std::vector<std::string> IdsIn(const std::string& file) {
    std::vector<std::string> ids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "select id from Question order by rowid",
            [](void* out, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(out)->emplace_back(values[0] ? values[0] : "");
                return 0;
            },
            &ids, nullptr);
    }
    // Closed even after a failed open, since SQLite may still hand back a handle then.
    sqlite3_close(db);
    return ids;
}

TEST(MsgStoreRace, TheDatabaseThreadWritesWhileTheOwnerSavesQueriesAndReopens) {
    ModuleManager::TestScope scope;
    ModuleRegistrar<FakeApp> appRow;
    ModuleRegistrar<ThreadService> trdRow;
    ModuleManager::LoadAll();
    ITrd* trd = Get<ITrd>();
    ASSERT_NE(trd, nullptr);
    // Post can fail until the database thread is up, so an empty task is retried first.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
    vktest::TempDir tmp("msgstore-race");
    const std::string file = tmp.File("msg.db");
    constexpr int kLines = 3000;
    std::vector<std::string> expected;
    {
        // The inner scope destroys the store before ModuleManager::Free, as it holds the thread
        // service's pointer.
        Im::MsgStore store;
        store.SetTrd(trd);
        ASSERT_TRUE(store.Open(file));
        auto* room = new Im::ConvChatRoom("R1");
        for (int i = 0; i < kLines; ++i) {
            expected.push_back("Q" + std::to_string(100000 + i));
            Im::ImMsg* msg = Question(expected.back());
            store.Save(*msg);
            msg->Release();
            // Runs at i = 249, 499 and so on, twelve times in all. At i = 249 the query must
            // return 250 lines, including those still queued; the caller releases each.
            if (i % 250 == 249) {
                std::vector<Im::ImMsg*> stored = store.Query(*room);
                EXPECT_EQ(stored.size(), expected.size());
                for (Im::ImMsg* line : stored) line->Release();
            }
            // Reopens the same file at i = 999, 1999 and 2999; queued lines must survive it.
            if (i % 1000 == 999) ASSERT_TRUE(store.Open(file));
        }
        room->Release();
        store.Close();
    }
    // Comparing whole lists catches a lost, repeated or reordered row alike.
    EXPECT_EQ(IdsIn(file), expected);
    ModuleManager::Free();
}

}  // namespace
