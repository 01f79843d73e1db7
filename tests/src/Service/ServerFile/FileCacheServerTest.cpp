// The server-file caches against the loopback platform server and real SQLite files: one download per file shared
// by its waiters, categories, failures, the per-user cache across logins, avatars and local names.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CacheDoubles.h"
#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Http/HttpClientService.h"
#include "Service/ServerFile/FileCacheService.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/ServerFileCache.h"
#include "Service/Thread/ThreadService.h"
#include "Util/FileUtil.h"
#include "base/Url.h"
#include "src/LogCapture.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "support/CallbackProbe.h"
#include "support/PlatformServer.h"
#include "support/ReplyGate.h"
#include "support/TempDir.h"
#include "win/Message.h"

namespace {

// One answer of a cache.
struct Answer {
    // Lies outside the codes 0 and 1 that the tests expect, so an answer that was never filled in
    // cannot pass for a real one.
    int code = -1000;
    std::string text;
    SvrFile* file = nullptr;  // a reference the test holds
    bool onUiThread = false;
};

// Owns one reference for each non-null file, taken by the callback from Into and released here.
// Pass it by reference: a copy would release the same files a second time.
struct Answers {
    std::vector<Answer> list;
    ~Answers() {
        for (auto& a : list) base::SafeRelease(a.file);
    }
    // at() throws when an answer is missing, where plain indexing would read past the end.
    const Answer& operator[](size_t i) const { return list.at(i); }
    size_t size() const { return list.size(); }
};

// Rows of a svrFile.db: (cat, id, url, localPath).
std::vector<std::vector<std::string>> Rows(const std::string& dbFile) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    // Opening read-only never creates the file, so looking for rows leaves the disk as it was. A
    // missing database gives an empty list, just like an empty table. SQLite can hand out a handle
    // even when opening fails, hence the close on that path.
    if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select cat, id, url, localPath from ServerFile order by cat, id", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            // The text pointer is valid only until the next step, so each column is copied into a
            // string. The columns must not be NULL.
            for (int i = 0; i < 4; ++i) row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
            rows.push_back(row);
        }
    }
    // Has to come before the close, which refuses while a statement is still open. Finalizing a
    // null statement, as after a failed prepare, does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

class FileCacheServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders are set before the modules load, so that nothing picks up the default paths.
        CacheTestApp::Create()->SetDirs(tmp_.Path() + "/docs/", tmp_.Path() + "/uires/");
        ModuleManager::LoadAll();
        ITrd* trd = Get<ITrd>();
        // Post is tried again until the thread accepts it, here and for the second thread below.
        // After that, work sent by the caches cannot be refused because a thread is still
        // starting.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kAvThread, nullptr, nullptr); }));
        FakeConfig::Create()->GlobalStore()->SetString("http.caFile", vktest::PlatformServer::CaFile());
        // The test's own thread plays the UI thread; Into compares against this id to tell where a
        // callback ran.
        uiThread_ = win::GetCurrentThreadId();
        cache_ = Get<IFileCache>();
        ASSERT_NE(cache_, nullptr);
    }
    void TearDown() override { ModuleManager::Free(); }

    // Opens the global cache's database. It is not part of SetUp because some tests need to act
    // before start-up.
    void StartApp() { CacheTestApp::Create()->StartUpEvent.Fire(); }
    IServerFile* Global() { return cache_->GetGlobalCache(); }
    IServerFile* User() { return cache_->GetUserCache(); }
    // Pumps until `count` callers wait for the global cache's download of `url` (the reply must be held meanwhile).
    bool WaitForWaiters(const base::Url& url, size_t count) {
        // WaitingCount belongs to the concrete class and is not in the interface, hence the cast.
        // "normal" is the category that DownloadFile uses when none is given.
        auto* cache = dynamic_cast<ServerFileCache*>(Global());
        return cache && trdtest::PumpUntil([&] { return cache->WaitingCount("normal", url) >= count; });
    }
    // The record and the folder must be ready before the event fires, because the user cache opens
    // its database on login and SQLite does not create missing folders.
    void Login(const std::string& user) {
        CacheTestSession* session = CacheTestSession::Create();
        session->info.userId = user;
        session->info.userDir = tmp_.Path() + "/docs/" + user + "/";
        std::filesystem::create_directories(session->info.userDir);
        session->LoginEvent.Fire();
    }
    std::string GlobalDb() const { return tmp_.Path() + "/docs/Data/svrFile.db"; }
    std::string GlobalFolder() const { return tmp_.Path() + "/docs/Data/temp/"; }
    base::Url ServerUrl(const std::string& path) const { return base::Url(server_.HttpUrl() + path); }

    // Makes a callback that appends to `answers`. It keeps a reference to that object, so
    // `answers` must outlive the request.
    IServerFile::FileCallback Into(Answers& answers) {
        return [this, &answers](int code, std::string text, SvrFile* file) {
            // The file is kept after the callback returns, so it needs its own reference; ~Answers
            // gives it back.
            if (file) file->AddRef();
            answers.list.push_back({code, std::move(text), file, win::GetCurrentThreadId() == uiThread_});
        };
    }
    // Returns as soon as n answers are there, so it does not notice a surplus one. Tests that care
    // about the exact number check the size as well.
    static bool WaitFor(const Answers& answers, size_t n) {
        return trdtest::PumpUntil([&] { return answers.size() >= n; });
    }

    // Members are destroyed in reverse order, so the folder goes last, after the server and the
    // module registrations that may still use files in it.
    vktest::TempDir tmp_{"vkcache"};
    ModuleManager::TestScope scope_;
    ModuleRegistrar<CacheTestApp> appRow_;
    ModuleRegistrar<FakeConfig> configRow_;
    ModuleRegistrar<HttpClientService> httpRow_;
    ModuleRegistrar<FileCacheService> cacheRow_;
    ModuleRegistrar<ThreadService> trdRow_;
    ModuleRegistrar<CacheTestSession> sessionRow_;
    vktest::PlatformServer server_;
    IFileCache* cache_ = nullptr;
    win::DWORD uiThread_ = 0;
};

TEST_F(FileCacheServerTest, DownloadStoresTheRowAndFileThenAnswersFromDisk) {
    StartApp();
    server_.Route("GET", "/img/a.png", vktest::ServerReply::Bytes("PNG-A"));
    // The query string separates the two names of a file: the record's id is the path alone,
    // "/img/a.png", while its URL keeps "?v=1".
    const base::Url url = ServerUrl("/img/a.png?v=1");
    Answers first;
    Global()->DownloadFile(url, Into(first), IServerFile::ProgressFunc());
    ASSERT_TRUE(WaitFor(first, 1));
    ASSERT_EQ(first[0].code, 0);
    EXPECT_EQ(first[0].text, "");
    EXPECT_TRUE(first[0].onUiThread);
    ASSERT_NE(first[0].file, nullptr);
    const SvrFile& rec = *first[0].file;
    EXPECT_EQ(rec.GetCat(), "normal");
    EXPECT_EQ(rec.GetId(), "/img/a.png");
    EXPECT_EQ(rec.GetUrl(), url.ToString());
    // rfind from position 0 that returns 0 means "starts with": the copy lies in the category's
    // own folder.
    EXPECT_EQ(rec.GetLocalPath().rfind(GlobalFolder() + "normal/", 0), 0u) << rec.GetLocalPath();
    EXPECT_EQ(FileUtil::ReadToStr(rec.GetLocalPath()), "PNG-A");
    // The bound is a moment in 2020 in seconds since 1970, so a time left at zero fails.
    EXPECT_GT(rec.GetCreateTime(), 1'600'000'000);
    const auto rows = Rows(GlobalDb());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"normal", "/img/a.png", url.ToString(), rec.GetLocalPath()}));

    Answers query;
    // No pumping here: the query has to answer from the database during the call itself. Its
    // success text is "success", whereas a download gives an empty text.
    Global()->QueryFile(url, Into(query));
    ASSERT_EQ(query.size(), 1u) << "answered before QueryFile returns";
    EXPECT_EQ(query[0].code, 0);
    EXPECT_EQ(query[0].text, "success");
    EXPECT_FALSE(query[0].file == nullptr);
    EXPECT_EQ(Global()->GetLocalPath("normal", url), rec.GetLocalPath());

    Answers again;
    Global()->DownloadFile(url, Into(again), IServerFile::ProgressFunc());
    // An answer from disk is still awaited with the pump and must arrive on the UI thread, like
    // one from the network.
    ASSERT_TRUE(WaitFor(again, 1));
    EXPECT_EQ(again[0].code, 0);
    EXPECT_TRUE(again[0].onUiThread);
    EXPECT_EQ(again[0].file->GetLocalPath(), rec.GetLocalPath());
    EXPECT_EQ(server_.RequestsTo("/img/a.png").size(), 1u) << "answered from disk";
}

TEST_F(FileCacheServerTest, WaitersShareOneDownloadInRequestOrder) {
    StartApp();
    for (bool withRecord : {true, false}) {
        SCOPED_TRACE(withRecord ? "record whose file was deleted" : "no record yet");
        const std::string path = withRecord ? "/share/old.png" : "/share/new.png";
        const base::Url url = ServerUrl(path);
        if (withRecord) {
            server_.Route("GET", path, vktest::ServerReply::Bytes("v1"));
            Answers first;
            Global()->DownloadFile(url, Into(first), IServerFile::ProgressFunc());
            ASSERT_TRUE(WaitFor(first, 1));
            ASSERT_EQ(first[0].code, 0);
            // Deletes the file but leaves its row, so the cache has a record that no longer leads
            // to a copy. A query then answers with code 1 and the record, and the next download
            // has to fetch the file again.
            std::filesystem::remove(first[0].file->GetLocalPath());
            Answers missing;
            Global()->QueryFile(url, Into(missing));
            EXPECT_EQ(missing[0].code, 1);
            EXPECT_EQ(missing[0].text, "failed");
            EXPECT_NE(missing[0].file, nullptr) << "the record is handed over with code 1";
        }
        // One request has already been made in the round with a record and none in the other, so
        // the checks count from here.
        const size_t before = server_.RequestsTo(path).size();
        vktest::ReplyGate gate;  // the download stays in flight until the second waiter has asked
        server_.RouteHandler("GET", path, gate.Hold(vktest::ServerReply::Bytes("v2")));
        Answers answers;
        int order = 0;
        int firstOrder = 0;
        int secondOrder = 0;
        // Tracks the lifetime of the wrapped callbacks, so that the test can tell when the cache
        // has dropped them.
        vktest::CallbackProbe probe;
        Global()->DownloadFile(url, probe.Watch([&, cb = Into(answers)](int c, std::string t, SvrFile* f) {
            firstOrder = ++order;
            cb(c, t, f);
        }),
                               IServerFile::ProgressFunc());
        // The first request has to reach the server before the second caller asks; otherwise the
        // test would not prove that a download in flight is joined.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return server_.RequestsTo(path).size() == before + 1; }));
        Global()->DownloadFile(url, probe.Watch([&, cb = Into(answers)](int c, std::string t, SvrFile* f) {
            secondOrder = ++order;
            cb(c, t, f);
        }),
                               IServerFile::ProgressFunc());
        // The gate may open only when both callers are registered. Opened earlier, the download
        // could finish first and the second caller would be answered from disk.
        ASSERT_TRUE(WaitForWaiters(url, 2));
        gate.Open();
        ASSERT_TRUE(WaitFor(answers, 2));
        // The cache has let go of both waiters' completions: no third answer can come.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return probe.AllDropped(); }));
        EXPECT_EQ(answers.size(), 2u);
        EXPECT_EQ(firstOrder, 1);
        EXPECT_EQ(secondOrder, 2);
        EXPECT_EQ(answers[0].code, 0);
        EXPECT_EQ(answers[1].code, 0);
        EXPECT_EQ(answers[0].file, answers[1].file) << "the same record";
        // In the round with a record, "v1" was stored before, so "v2" shows that the lost copy was
        // really replaced.
        EXPECT_EQ(FileUtil::ReadToStr(answers[0].file->GetLocalPath()), "v2");
        EXPECT_EQ(server_.RequestsTo(path).size(), before + 1) << "one download";
    }
}

TEST_F(FileCacheServerTest, OneUrlInTwoCategoriesGivesTwoRowsAndTwoFiles) {
    StartApp();
    // The delay keeps the first download running while the second category asks, so the two would
    // be merged if waiters were grouped by URL alone.
    server_.Route("GET", "/both.png", vktest::ServerReply::Bytes("both").WithDelay(200));
    const base::Url url = ServerUrl("/both.png");
    Answers normal;
    Answers pictures;
    Global()->DownloadFile("normal", url, Into(normal), IServerFile::ProgressFunc());
    Global()->DownloadFile("pic", url, Into(pictures), IServerFile::ProgressFunc());
    ASSERT_TRUE(WaitFor(normal, 1));
    ASSERT_TRUE(WaitFor(pictures, 1));
    ASSERT_EQ(normal[0].code, 0);
    ASSERT_EQ(pictures[0].code, 0);
    EXPECT_EQ(normal[0].file->GetCat(), "normal");
    EXPECT_EQ(pictures[0].file->GetCat(), "pic");
    EXPECT_NE(normal[0].file->GetLocalPath(), pictures[0].file->GetLocalPath());
    EXPECT_EQ(pictures[0].file->GetLocalPath().rfind(GlobalFolder() + "pic/", 0), 0u);
    EXPECT_EQ(Rows(GlobalDb()).size(), 2u);
    // Waiters and rows are kept apart by category, so the same URL is fetched twice and stored in
    // two folders.
    EXPECT_EQ(server_.RequestsTo("/both.png").size(), 2u);
}

TEST_F(FileCacheServerTest, FailedDownloadAnswersEveryWaiterWithNullAndStoresNothing) {
    StartApp();
    vktest::ReplyGate gate;  // the download stays in flight until the second waiter has asked
    server_.RouteHandler("GET", "/bad.png", gate.Hold(vktest::ServerReply::Status(404)));
    const base::Url url = ServerUrl("/bad.png");
    Answers answers;
    Global()->DownloadFile(url, Into(answers), IServerFile::ProgressFunc());
    ASSERT_TRUE(server_.WaitForRequests(1));
    Global()->DownloadFile(url, Into(answers), IServerFile::ProgressFunc());
    // With both callers waiting on the held reply, the single 404 has to reach each of them.
    ASSERT_TRUE(WaitForWaiters(url, 2));
    gate.Open();
    ASSERT_TRUE(WaitFor(answers, 2));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(answers[i].code, 1);
        EXPECT_EQ(answers[i].file, nullptr);
    }
    EXPECT_TRUE(Rows(GlobalDb()).empty());
    Answers query;
    Global()->QueryFile(url, Into(query));
    EXPECT_EQ(query[0].code, 1);
    // A null file here means there is no record at all, unlike a query whose row exists but whose
    // file is gone, which gives code 1 with a record.
    EXPECT_EQ(query[0].file, nullptr);

    server_.Route("GET", "/bad.png", vktest::ServerReply::Bytes("fixed"));
    Answers retry;
    Global()->DownloadFile(url, Into(retry), IServerFile::ProgressFunc());
    ASSERT_TRUE(WaitFor(retry, 1));
    EXPECT_EQ(retry[0].code, 0);
    // The failure is not remembered: one request served both failed callers and the retry made the
    // second.
    EXPECT_EQ(server_.RequestsTo("/bad.png").size(), 2u);
}

TEST_F(FileCacheServerTest, ACompletionThatQueriesTheCacheFindsTheNewRow) {
    StartApp();
    server_.Route("GET", "/q.png", vktest::ServerReply::Bytes("q"));
    const base::Url url = ServerUrl("/q.png");
    int queried = -1;
    bool done = false;
    Global()->DownloadFile(
        url,
        [&](int, std::string, SvrFile*) {
            // The query answers during the call, so `queried` is set before `done`. It gives 0
            // only if the row was written before the completion ran; a row saved afterwards would
            // give 1.
            Global()->QueryFile(url, [&](int code, std::string, SvrFile*) { queried = code; });
            done = true;
        },
        IServerFile::ProgressFunc());
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done; }));
    EXPECT_EQ(queried, 0);
}

TEST_F(FileCacheServerTest, ProgressReachesTheFirstRequester) {
    StartApp();
    // Large enough for progress to be reported, but how often depends on the transfer, so the
    // check below asks for at least one call.
    server_.Route("GET", "/p.bin", vktest::ServerReply::Large(2'000'000));
    int calls = 0;
    Answers answers;
    Global()->DownloadFile("normal", ServerUrl("/p.bin"), Into(answers), [&](int64_t, int64_t, long, void*) {
        ++calls;
        return true;
    });
    ASSERT_TRUE(WaitFor(answers, 1));
    EXPECT_EQ(answers[0].code, 0);
    EXPECT_GE(calls, 1);
}

TEST_F(FileCacheServerTest, DefaultAvatarsAreAnsweredAtOnceAndNothingIsStored) {
    StartApp();
    // A default avatar is recognised by "default1", "default2" or "default3" in the path, with
    // other text around it or without an extension.
    const std::pair<const char*, const char*> names[] = {
        {"/head/default1.png", "avatar_male"},
        {"/head/x_default2_y.jpg", "avatar_female"},
        {"/default3", "avatar_default"},
    };
    // The size kind picks the end of the image name, so kind 1 of the male avatar gives
    // "avatar_male_38x38.png". An unknown kind such as 7 adds nothing and gives "avatar_male.png".
    const std::pair<int, const char*> sizes[] = {{0, "_ori"}, {1, "_38x38"}, {2, "_30x30"}, {3, "_small"}, {7, ""}};
    for (const auto& [path, name] : names) {
        for (const auto& [sizeKind, suffix] : sizes) {
            SCOPED_TRACE(std::string(path) + " kind " + std::to_string(sizeKind));
            Answers answers;
            Global()->GetAvatar(sizeKind, ServerUrl(path), Into(answers));
            ASSERT_EQ(answers.size(), 1u) << "answered before GetAvatar returns";
            EXPECT_EQ(answers[0].code, 0);
            EXPECT_EQ(answers[0].text, "");
            EXPECT_EQ(answers[0].file->GetCat(), "avatar");
            EXPECT_EQ(answers[0].file->GetLocalPath(), tmp_.Path() + "/uires/soui/image/" + name + suffix + ".png");
            // The answer carries a record made for this call and not stored, so the cache still
            // knows no local path for the URL.
            EXPECT_EQ(Global()->GetLocalPath("avatar", ServerUrl(path)), "");
        }
    }
    // Fifteen default avatars were answered without a request or a row.
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_TRUE(Rows(GlobalDb()).empty());

    server_.Route("GET", "/head/u42.png", vktest::ServerReply::Bytes("face"));
    Answers own;
    // This path names no default avatar, so the picture is downloaded and kept in the "avatar"
    // category.
    Global()->GetAvatar(1, ServerUrl("/head/u42.png"), Into(own));
    ASSERT_TRUE(WaitFor(own, 1));
    EXPECT_EQ(own[0].code, 0);
    EXPECT_EQ(own[0].file->GetCat(), "avatar");
    EXPECT_EQ(FileUtil::ReadToStr(own[0].file->GetLocalPath()), "face");
}

TEST_F(FileCacheServerTest, UserCacheFollowsLoginsAndLogouts) {
    server_.Route("GET", "/u/pic.png", vktest::ServerReply::Bytes("pic"));
    const base::Url url = ServerUrl("/u/pic.png");
    Answers before;
    User()->DownloadFile(url, Into(before), IServerFile::ProgressFunc());
    // Even without a user the download must answer, and on the UI thread, so a caller never waits
    // in vain.
    ASSERT_TRUE(WaitFor(before, 1));
    EXPECT_EQ(before[0].code, 1);
    EXPECT_EQ(before[0].text, "failed");
    EXPECT_EQ(before[0].file, nullptr);
    EXPECT_TRUE(before[0].onUiThread);
    Answers query;
    User()->QueryFile(url, Into(query));
    EXPECT_EQ(query[0].code, 1);
    EXPECT_EQ(server_.RequestCount(), 0u) << "nothing downloaded before the first login";

    // From here on the user cache works with u1's database and folder; the URL refused above is
    // now fetched.
    Login("u1");
    Answers first;
    User()->DownloadFile(url, Into(first), IServerFile::ProgressFunc());
    ASSERT_TRUE(WaitFor(first, 1));
    ASSERT_EQ(first[0].code, 0);
    const std::string u1 = tmp_.Path() + "/docs/u1/";
    EXPECT_EQ(first[0].file->GetLocalPath().rfind(u1 + "temp/normal/", 0), 0u) << first[0].file->GetLocalPath();
    EXPECT_EQ(Rows(u1 + "svrFile.db").size(), 1u);
    EXPECT_EQ(User()->GetLocalPath("normal", url), first[0].file->GetLocalPath());

    Login("u2");
    // The same URL was stored for u1 a moment ago, so an empty path shows that u2 does not see the
    // previous user's rows.
    EXPECT_EQ(User()->GetLocalPath("normal", url), "") << "the next login switches databases";
    Answers second;
    User()->DownloadFile(url, Into(second), IServerFile::ProgressFunc());
    ASSERT_TRUE(WaitFor(second, 1));
    EXPECT_EQ(second[0].file->GetLocalPath().rfind(tmp_.Path() + "/docs/u2/temp/", 0), 0u);
    EXPECT_EQ(Rows(tmp_.Path() + "/docs/u2/svrFile.db").size(), 1u);
    // u1's row is still there: switching users leaves the earlier database in place.
    EXPECT_EQ(Rows(u1 + "svrFile.db").size(), 1u);

    // Logging out returns the cache to its state before the first login: downloads fail with code
    // 1 and no path is known, though u2's files remain on disk.
    CacheTestSession::Create()->LogoutEvent.Fire();
    Answers after;
    User()->DownloadFile(url, Into(after), IServerFile::ProgressFunc());
    ASSERT_TRUE(WaitFor(after, 1));
    EXPECT_EQ(after[0].code, 1);
    EXPECT_EQ(User()->GetLocalPath("normal", url), "");
}

TEST_F(FileCacheServerTest, UnopenableDatabaseIsLoggedAndDownloadsStillAnswer) {
    std::filesystem::create_directories(GlobalDb());  // a folder where the database file should be
    // Capturing has to begin before StartApp, because the failed open is logged during start-up.
    // Code 14 is SQLite's SQLITE_CANTOPEN.
    LogCapture log;
    StartApp();
    EXPECT_TRUE(log.Contains("open svrFile.db fail. code:14 dbFile:" + GlobalDb())) << log.All();
    server_.Route("GET", "/nodb.png", vktest::ServerReply::Bytes("n"));
    const base::Url url = ServerUrl("/nodb.png");
    // Two rounds with the same URL: each one delivers the file, but no row can be saved, so the
    // second has to go to the server again.
    for (int round = 0; round < 2; ++round) {
        Answers answers;
        Global()->DownloadFile(url, Into(answers), IServerFile::ProgressFunc());
        ASSERT_TRUE(WaitFor(answers, 1));
        EXPECT_EQ(answers[0].code, 0);
        EXPECT_EQ(FileUtil::ReadToStr(answers[0].file->GetLocalPath()), "n");
    }
    EXPECT_EQ(server_.RequestsTo("/nodb.png").size(), 2u) << "nothing is remembered without a database";
    EXPECT_TRUE(log.Contains("save file error. code:")) << log.All();
}

TEST_F(FileCacheServerTest, GlobalCacheBeforeStartUpStoresNothing) {
    Answers answers;
    // StartApp is not called, so the global cache has no database or folder yet. The caller still
    // gets an answer, with code 1, and neither a request nor a database file results.
    Global()->DownloadFile(ServerUrl("/early.png"), Into(answers), IServerFile::ProgressFunc());
    ASSERT_TRUE(WaitFor(answers, 1));
    EXPECT_EQ(answers[0].code, 1);
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_FALSE(FileUtil::IsFileExist(GlobalDb()));
}

TEST_F(FileCacheServerTest, SameLastSegmentInTwoFoldersGivesTwoFiles) {
    StartApp();
    server_.Route("GET", "/a/x.png", vktest::ServerReply::Bytes("from a"));
    server_.Route("GET", "/b/x.png", vktest::ServerReply::Bytes("from b"));
    Answers a;
    Answers b;
    // Both downloads run together and share the last segment "x.png", so a local name built from
    // that segment alone would let one overwrite the other.
    Global()->DownloadFile(ServerUrl("/a/x.png"), Into(a), IServerFile::ProgressFunc());
    Global()->DownloadFile(ServerUrl("/b/x.png"), Into(b), IServerFile::ProgressFunc());
    ASSERT_TRUE(WaitFor(a, 1));
    ASSERT_TRUE(WaitFor(b, 1));
    ASSERT_EQ(a[0].code, 0);
    ASSERT_EQ(b[0].code, 0);
    EXPECT_NE(a[0].file->GetLocalPath(), b[0].file->GetLocalPath());
    EXPECT_EQ(FileUtil::ReadToStr(a[0].file->GetLocalPath()), "from a");
    EXPECT_EQ(FileUtil::ReadToStr(b[0].file->GetLocalPath()), "from b");
    // "_x.png" is six characters long. The local name puts a distinguishing part in front and
    // keeps the original segment with its extension.
    EXPECT_EQ(a[0].file->GetLocalPath().substr(a[0].file->GetLocalPath().size() - 6), "_x.png") << "extension kept";
}

TEST_F(FileCacheServerTest, DotAndEmptyLastSegmentsStayInsideTheCategoryFolder) {
    StartApp();
    const std::string folder = GlobalFolder() + "normal/";
    // Last segments that are dots, escaped dots, empty or hold backslashes. Used as they are, they
    // could name a parent folder or reach outside the category folder.
    for (const std::string key : {"/d/..", "/d/.", "/d/", "/d/%2e%2e", "/d/a\\..\\..\\b"}) {
        SCOPED_TRACE(key);
        const std::string name = ServerFileCache::LocalName("normal", key);
        EXPECT_NE(name, "..");
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\\'), std::string::npos);
        // The name starts with eight characters and an underscore, so even an empty segment gives
        // a usable name and ".." cannot stand alone.
        EXPECT_TRUE(name.size() >= 9 && name[8] == '_') << name;
    }
    // End to end: whatever libcurl sends for the path, the copy lands in the category folder.
    server_.RouteHandler("GET", "/d/%2e%2e",
                         [](const vktest::RecordedRequest&) { return vktest::ServerReply::Bytes("dots"); });
    // Scripted for the unescaped spelling too, so the answer does not depend on the form in which
    // the path arrives.
    server_.RouteHandler("GET", "/d/..",
                         [](const vktest::RecordedRequest&) { return vktest::ServerReply::Bytes("dots"); });
    Answers answers;
    Global()->DownloadFile(ServerUrl("/d/%2e%2e"), Into(answers), IServerFile::ProgressFunc());
    ASSERT_TRUE(WaitFor(answers, 1));
    ASSERT_EQ(answers[0].code, 0) << server_.UnscriptedCount();
    const std::string local = answers[0].file->GetLocalPath();
    // The copy must be directly traceable to the category folder: its path starts there and
    // contains no step back up.
    EXPECT_EQ(local.rfind(folder, 0), 0u) << local;
    EXPECT_EQ(local.find("/../"), std::string::npos);
    EXPECT_TRUE(FileUtil::IsFileExist(local));
}

}  // namespace
