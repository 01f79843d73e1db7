// The server-file cache's lookups of files it already holds: QueryFile (the record from SQLite, the copy's existence
// checked, the record handed to the completion) against one prepared SQLite SELECT of the same row alone. The cache
// holds 1,000 files of category "normal" (100 in a quick run); the lookups go round them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "Service/ServerFile/ServerFileCache.h"
#include "base/Url.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr int kQuickFiles = 100;
constexpr char kCategory[] = "normal";
constexpr char kDbFile[] = "svrFile.db";
constexpr char kInsert[] = "replace into ServerFile(cat, id, url, localPath, createTime) values(?, ?, ?, ?, ?)";
constexpr char kSelect[] = "select url, localPath, createTime from ServerFile where cat = ? and id = ?";
constexpr int64_t kCreateTime = 1'700'000'000;

// The cache as its owners open it.
class BenchCache : public ServerFileCache {
public:
    using ServerFileCache::OpenDb;
};

// Members are destroyed in reverse order, so the cache goes before the temporary folder that holds
// its database. urls[i] and keys[i] name the same file: the cache is asked by URL, the plain
// select by key.
struct Setup {
    vktest::TempDir tmp{"vk_bench_filecache"};
    BenchCache cache;
    std::vector<base::Url> urls;
    std::vector<std::string> keys;
    std::string dbFile;
};
// The benchmarks are plain functions that receive only the state, so they reach the filled cache
// through this pointer; main sets it before they run.
Setup* g_setup = nullptr;

void BM_CacheQuery(benchmark::State& state) {
    size_t i = 0;
    int found = 0;
    // The count is compared as soon as the loop ends, so a completion must have run by then to be
    // counted.
    auto done = [&found](int code, std::string, SvrFile* file) {
        if (code == 0 && file != nullptr) found++;
    };
    for (auto _ : state) {
        g_setup->cache.QueryFile(kCategory, g_setup->urls[i], done);
        i = (i + 1) % g_setup->urls.size();
    }
    if (found != static_cast<int>(state.iterations())) state.SkipWithError("a cached file was not found");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheQuery);

// Opens its own read-only connection and prepares the statement once, outside the timed loop, so
// an iteration costs only bind, step, column reads and reset.
void BM_PreparedSelect(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(g_setup->dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, kSelect, -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot prepare the select");
        // A failed open can still leave a handle to close; a failed prepare leaves stmt null, so
        // there is nothing to finalize.
        sqlite3_close(db);
        return;
    }
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, kCategory, -1, SQLITE_STATIC);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because the
        // keys do not change while the benchmarks run.
        sqlite3_bind_text(stmt, 2, g_setup->keys[i].c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            // The column text belongs to the statement and is gone after the reset, so it is
            // copied into strings first.
            std::string url(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            std::string localPath(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 2));
            benchmark::DoNotOptimize(url);
            benchmark::DoNotOptimize(localPath);
            found++;
        }
        // A stepped statement must be reset before its parameters can be bound again.
        sqlite3_reset(stmt);
        i = (i + 1) % g_setup->keys.size();
    }
    // Finalized before the close, since sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (found != static_cast<int>(state.iterations())) state.SkipWithError("a row was not found");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreparedSelect);

VK_BENCH_RATIO(lookup, "lookup of a cached file", "BM_CacheQuery", "BM_PreparedSelect");

// The records and copies of `files` files, written straight into the cache's table and folder.
bool Fill(Setup& setup, int files) {
    const std::string folder = setup.tmp.Path() + "/cache/";
    setup.dbFile = folder + kDbFile;
    // Comes first because the connection below is opened without the create flag and its insert
    // only prepares if the ServerFile table exists.
    setup.cache.OpenDb(folder, setup.dbFile, false);
    fs::create_directories(folder + kCategory);
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(setup.dbFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // One transaction around the inserts spares a commit per row.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (int i = 0; i < files; ++i) {
        // For i = 7 the key is /learn/files/course/7/slide.png, and the URL is that same path
        // behind a scheme and host.
        const std::string key = "/learn/files/course/" + std::to_string(i) + "/slide.png";
        const std::string url = "https://files.example" + key;
        const std::string localPath = folder + kCategory + "/" + ServerFileCache::LocalName(kCategory, key);
        // Write takes a path relative to the temporary folder, so this is the very file localPath
        // names; the lookup checks that it exists.
        setup.tmp.Write("cache/" + std::string(kCategory) + "/" + ServerFileCache::LocalName(kCategory, key), "png");
        sqlite3_bind_text(stmt, 1, kCategory, -1, SQLITE_STATIC);
        // These strings die at the end of the round, so SQLite is told to take its own copies.
        sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, localPath.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 5, kCreateTime);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        setup.keys.push_back(key);
        setup.urls.emplace_back(url);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    g_setup = &setup;
    const int files = vkbench::IsQuickRun(argc, argv) ? kQuickFiles : kFiles;
    // If the database cannot be filled, no benchmark runs and the exit code is 1.
    const int code = Fill(setup, files) ? vkbench::RunBenchmarks(argc, argv) : 1;
    g_setup = nullptr;
    return code;
}
