// msg.db written on the client's database thread: a line saved while that thread is busy waits there, not on the
// caller; a query, another user's open and a close first write every line queued before them, in order; the store
// going away writes them too. Real SQLite files, the real thread service.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <utility>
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

using trdtest::PumpUntil;

// A viewer's question `text` with id `id` in room "R1".
Im::ImMsg* Question(const std::string& id, const std::string& text) {
    auto* msg = new Im::ImMsg;
    msg->SetId(id);
    msg->SetSender("v1");
    msg->SetSenderName("V");
    auto* room = new Im::ConvChatRoom("R1");
    msg->SetConversation(room);
    room->Release();
    auto* content = new Im::MsgContent(std::make_unique<Im::ItemText>(text));
    content->SetSituation(2);
    msg->SetContent(content);
    content->Release();
    return msg;
}

void Save(Im::MsgStore& store, const std::string& id, const std::string& text) {
    Im::ImMsg* msg = Question(id, text);
    store.Save(*msg);
    msg->Release();
}

// The (id, content) rows of a msg.db in the order they were written, read on a connection of the test's own.
std::vector<std::pair<std::string, std::string>> RowsIn(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(
            db, "select id, content from Question order by rowid",
            [](void* out, int, char** values, char**) {
                static_cast<decltype(rows)*>(out)->emplace_back(values[0] ? values[0] : "", values[1] ? values[1] : "");
                return 0;
            },
            &rows, nullptr);
    }
    sqlite3_close(db);
    return rows;
}

class MsgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleManager::LoadAll();
        trd = Get<ITrd>();
        ASSERT_NE(trd, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
        store = std::make_unique<Im::MsgStore>();
        store->SetTrd(trd);
    }
    void TearDown() override {
        Release();
        store.reset();
        ModuleManager::Free();
    }
    // Holds the database thread in a task of its own until Release.
    void Hold() {
        auto started = std::make_shared<std::atomic<bool>>(false);
        ASSERT_TRUE(trd->Post(
            ITrd::kDbThread,
            [started, gate = gate.get_future().share()](void*) {
                *started = true;
                gate.wait();
            },
            nullptr));
        ASSERT_TRUE(PumpUntil([&] { return started->load(); }));
    }
    void Release() {
        if (!released) gate.set_value();
        released = true;
    }
    // Waits until the database thread has run everything posted to it before.
    bool DbThreadIdle() {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        if (!trd->Post(
                ITrd::kDbThread, [ran](void*) { *ran = true; }, nullptr))
            return false;
        return PumpUntil([&] { return ran->load(); });
    }

    ModuleManager::TestScope scope;
    ModuleRegistrar<FakeApp> appRow;
    ModuleRegistrar<ThreadService> trdRow;
    ITrd* trd = nullptr;
    vktest::TempDir tmp{"msgstore"};
    std::unique_ptr<Im::MsgStore> store;
    std::promise<void> gate;
    bool released = false;
};

TEST_F(MsgStoreTest, ALineIsWrittenOnTheDatabaseThreadAndAQueryAfterItSeesIt) {
    const std::string file = tmp.File("msg.db");
    ASSERT_TRUE(store->Open(file));
    ASSERT_NO_FATAL_FAILURE(Hold());
    Save(*store, "Q1", "first?");
    // The caller did not write it: the busy database thread has it.
    EXPECT_TRUE(RowsIn(file).empty());
    auto* room = new Im::ConvChatRoom("R1");
    std::vector<Im::ImMsg*> stored = store->Query(*room);
    room->Release();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->GetId(), "Q1");
    for (Im::ImMsg* msg : stored) msg->Release();
    Release();
    // Without a query or close the database thread writes the next line on its own.
    Save(*store, "Q2", "second?");
    EXPECT_TRUE(PumpUntil([&] { return RowsIn(file).size() == 2; }));
}

TEST_F(MsgStoreTest, LinesQueuedWhenTheStoreClosesOrGoesAreAllWrittenInOrder) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "the store goes" : "the store closes");
        const std::string file = tmp.File(destroy ? "gone.db" : "closed.db");
        if (destroy) {
            store = std::make_unique<Im::MsgStore>();
            store->SetTrd(trd);
        }
        ASSERT_TRUE(store->Open(file));
        ASSERT_NO_FATAL_FAILURE(Hold());
        constexpr int kLines = 1000;
        for (int i = 0; i < kLines; ++i) {
            Save(*store, "L" + std::to_string(10000 + i), "line " + std::to_string(i));
            Save(*store, "same", "version " + std::to_string(i));  // each replaces the one before
        }
        if (destroy) {
            store.reset();
        } else {
            store->Close();
            EXPECT_FALSE(store->IsOpen());
            Save(*store, "late", "after the close");  // not kept
        }
        Release();
        ASSERT_TRUE(DbThreadIdle());
        const auto rows = RowsIn(file);
        ASSERT_EQ(rows.size(), static_cast<size_t>(kLines) + 1);
        for (int i = 0; i < kLines; ++i) {
            EXPECT_EQ(rows[i].first, "L" + std::to_string(10000 + i));
            EXPECT_EQ(rows[i].second, "[[0,\"line " + std::to_string(i) + "\"]]");
        }
        EXPECT_EQ(rows.back(),
                  std::make_pair(std::string("same"), "[[0,\"version " + std::to_string(kLines - 1) + "\"]]"));
        gate = {};
        released = false;
    }
}

TEST_F(MsgStoreTest, AnotherUsersFileGetsNoneOfTheLinesQueuedForTheFirst) {
    const std::string first = tmp.File("first.db");
    const std::string second = tmp.File("second.db");
    ASSERT_TRUE(store->Open(first));
    ASSERT_NO_FATAL_FAILURE(Hold());
    Save(*store, "A1", "a");
    Save(*store, "A2", "b");
    ASSERT_TRUE(store->Open(second));
    Save(*store, "B1", "c");
    store->Close();
    Release();
    ASSERT_TRUE(DbThreadIdle());
    const auto a = RowsIn(first);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].first, "A1");
    EXPECT_EQ(a[1].first, "A2");
    const auto b = RowsIn(second);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].first, "B1");
}

TEST_F(MsgStoreTest, WithoutADatabaseThreadTheCallerWritesAtOnce) {
    const std::string file = tmp.File("msg.db");
    store->SetTrd(nullptr);
    ASSERT_TRUE(store->Open(file));
    Save(*store, "Q1", "asked");
    EXPECT_EQ(RowsIn(file).size(), 1u);
}

}  // namespace
