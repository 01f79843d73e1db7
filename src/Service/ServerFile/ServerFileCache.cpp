// A cache of platform files: records in the SQLite table ServerFile, copies in a folder, one download per file
// shared by every caller waiting for it.
#include "Service/ServerFile/ServerFileCache.h"

#include <sqlite3.h>

#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Service/App/IApp.h"
#include "Service/Thread/ITrd.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/MD5.h"
#include "base/PathSanitizer.h"
#include "base/SecretMask.h"
#include "base/Url.h"
#include "win/Clock.h"

namespace {

constexpr const char* kCreateTable =
    "create table if not exists ServerFile(cat text, id text, url text, localPath text, createTime int, primary "
    "key(cat, id))";
// Column order matters: GetFileFromDb reads url, localPath and createTime as columns 0, 1 and 2.
constexpr const char* kSelectFile = "select url, localPath, createTime from ServerFile where cat = ? and id = ?";
// The primary key is (cat, id), so storing a file again replaces its old row instead of failing on
// the duplicate.
constexpr const char* kReplaceFile =
    "replace into ServerFile(cat, id, url, localPath, createTime) values(?, ?, ?, ?, ?)";

constexpr const char* kTagLogin = "login";
constexpr const char* kTagDb = "db";
#define VK_OPEN_FAIL_PATH "open svrFile.db fail. code:%d dbFile:%s"
#define VK_OPEN_FAIL "open svrFile.db fail. code:%d"
#define VK_CREATE_FAIL "create table ServerFile fail. code:%d"
#define VK_GET_FAIL "get file error. code:%d"
#define VK_SAVE_FAIL "save file error. code:%d"
#define VK_BAD_NAME "server file name refused. cat:%s id:%s"

constexpr const char* kSuccess = "success";
constexpr const char* kFailed = "failed";
constexpr int kOk = 0;
constexpr int kFailure = 1;

constexpr const char* kAvatarImageDir = "soui/image/";
constexpr const char* kAvatarExt = ".png";
constexpr size_t kHashChars = 8;
constexpr size_t kMaxSegmentBytes = 120;

// A record handed between threads: the cache's one reference, released when the last holder drops it.
using FileRef = std::shared_ptr<SvrFile>;
// Takes over the reference the caller holds. The deleter tests for null because a shared_ptr built
// with a custom deleter calls it even for a null pointer, as when a lookup found nothing.
FileRef Hold(SvrFile* file) {
    return FileRef(file, [](SvrFile* f) {
        if (f) f->Release();
    });
}

// A substring test in fixed order, first match wins. Null means the key is no default avatar,
// which sends GetAvatar on to a download.
const char* AvatarName(const std::string& key) {
    if (key.find("default1") != std::string::npos) return "avatar_male";
    if (key.find("default2") != std::string::npos) return "avatar_female";
    if (key.find("default3") != std::string::npos) return "avatar_default";
    return nullptr;
}

const char* AvatarSizeSuffix(int sizeKind) {
    switch (sizeKind) {
        case 0:
            return "_ori";
        case 1:
            return "_38x38";
        case 2:
            return "_30x30";
        case 3:
            return "_small";
        default:
            return "";
    }
}

}  // namespace

// What the cache shares with its pool tasks and download completions.
struct ServerFileCache::Core {
    using Waiters = std::vector<FileCallback>;
    using PendingKey = std::pair<std::string, std::string>;  // (category, key)

    // Recursive because holders call methods that lock again: OpenDb calls Close, and Download
    // calls GetFileFromDb.
    std::recursive_mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* selectFile = nullptr;  // the lookup's statement, prepared once per open database
    std::string folder;                  // ends with "/"; empty while no database is open
    // An entry exists from the moment a transfer is decided on until TakePendingCallbacks removes
    // it; its presence is what makes later callers wait instead of starting a second transfer.
    std::map<PendingKey, Waiters> pending;
    bool live = true;
    ITrd* trd = nullptr;
    IHttpClient* http = nullptr;

    ~Core() { Close(); }

    // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while a prepared statement
    // remains. Nulling both pointers lets this run again without effect, as the destructor does
    // after an explicit close.
    void Close() {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (selectFile) sqlite3_finalize(selectFile);
        selectFile = nullptr;
        if (db) sqlite3_close(db);
        db = nullptr;
        folder.clear();
    }

    bool IsLive() {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return live;
    }

    // Reads the thread service under the lock but posts after leaving it. False means the task was
    // not queued, which is the answer to every call after Stop.
    bool PostToUi(std::function<void()> task) {
        ITrd* t = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (!live) return false;
            t = trd;
        }
        return t && t->Post(
                        ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr);
    }
    bool PostToPool(std::function<void()> task) {
        ITrd* t = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (!live) return false;
            t = trd;
        }
        return t && t->Post(
                        ITrd::kPoolThread, [task = std::move(task)](void*) { task(); }, nullptr);
    }

    // The record of (category, key) with one reference, or null.
    SvrFile* GetFileFromDb(const std::string& category, const std::string& key) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (db == nullptr) {
            VKLOG_ERROR(kTagDb, VK_GET_FAIL, SQLITE_MISUSE);
            return nullptr;
        }
        // Prepared on the first lookup after an open; Close resets the pointer, so a statement is
        // not carried over to another connection.
        if (selectFile == nullptr) {
            const int rc = sqlite3_prepare_v2(db, kSelectFile, -1, &selectFile, nullptr);
            if (rc != SQLITE_OK) {
                VKLOG_ERROR(kTagDb, VK_GET_FAIL, rc);
                selectFile = nullptr;
                return nullptr;
            }
        }
        sqlite3_stmt* stmt = selectFile;
        // Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite take its
        // own copy of the text.
        sqlite3_bind_text(stmt, 1, category.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
        SvrFile* file = nullptr;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            // Copies the text at once, since SQLite's pointer dies with the reset below. A NULL
            // column becomes an empty string; building a std::string from a null pointer is
            // undefined.
            auto text = [stmt](int col) {
                const unsigned char* v = sqlite3_column_text(stmt, col);
                return v ? std::string(reinterpret_cast<const char*>(v)) : std::string();
            };
            file = new SvrFile(category, key, text(0), text(1), sqlite3_column_int64(stmt, 2));
        } else if (rc != SQLITE_DONE) {
            // SQLITE_DONE is the ordinary miss and stays silent: the caller just gets null. Other
            // results are logged and also return null.
            VKLOG_ERROR(kTagDb, VK_GET_FAIL, rc);
        }
        // Kept for the next lookup: reset ends its read transaction.
        sqlite3_reset(stmt);
        // A reset keeps the bound values, so they are cleared separately.
        sqlite3_clear_bindings(stmt);
        return file;
    }

    // A failed write is logged and not reported to the caller; OnDownloaded still answers its
    // waiters with success, because the copy itself has arrived.
    void SetFileToDb(const SvrFile& file) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (db == nullptr) {
            VKLOG_ERROR(kTagDb, VK_SAVE_FAIL, SQLITE_MISUSE);
            return;
        }
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, kReplaceFile, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            VKLOG_ERROR(kTagDb, VK_SAVE_FAIL, rc);
            return;
        }
        sqlite3_bind_text(stmt, 1, file.GetCat().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, file.GetId().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, file.GetUrl().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, file.GetLocalPath().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 5, file.GetCreateTime());
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) VKLOG_ERROR(kTagDb, VK_SAVE_FAIL, rc);
        sqlite3_finalize(stmt);
    }

    // Moves the list out and erases the entry under one lock, so a waiter is handed out once and a
    // caller arriving afterwards finds no transfer to join. An unknown key gives an empty list,
    // which Answer ignores.
    Waiters TakePendingCallbacks(const PendingKey& key) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        Waiters waiters;
        auto it = pending.find(key);
        if (it == pending.end()) return waiters;
        waiters = std::move(it->second);
        pending.erase(it);
        return waiters;
    }

    // Answers every waiter on the UI thread, in request order.
    void Answer(Waiters waiters, int code, const std::string& text, FileRef file) {
        if (waiters.empty()) return;
        // The captured FileRef keeps the record alive until the last callback has returned.
        // Callbacks get a bare pointer, so one that keeps it longer needs a reference of its own.
        // If the post is refused, no callback runs.
        PostToUi([waiters = std::move(waiters), code, text, file] {
            for (const auto& done : waiters) {
                if (done) done(code, text, file.get());
            }
        });
    }

    // The download's end (UI thread, or at once on the pool thread when it could not start).
    static void OnDownloaded(const std::shared_ptr<Core>& core, const PendingKey& key, const std::string& urlText,
                             const std::string& localPath, int code, const std::string& text) {
        // A failed transfer writes no record and passes its code and text on unchanged. Its
        // pending entry is removed, so the next request for the file starts a new transfer.
        if (code != kOk) {
            core->Answer(core->TakePendingCallbacks(key), code, text, nullptr);
            return;
        }
        // WallMs counts milliseconds and the record keeps whole seconds: 1700000000123 is stored
        // as 1700000000.
        FileRef file = Hold(new SvrFile(key.first, key.second, urlText, localPath, win::WallMs() / 1000));
        // The record is written before anyone is answered, so a completion that queries the cache finds it.
        auto store = [core, key, file, text] {
            core->SetFileToDb(*file);
            core->Answer(core->TakePendingCallbacks(key), kOk, text, file);
        };
        // Passes a copy of `store`, so it can still run here if the pool refuses it. Without this
        // fallback the pending entry would stay and later callers would join a transfer that has
        // already ended.
        if (!core->PostToPool(store)) store();
    }

    // The pool side of DownloadFile.
    static void Download(const std::shared_ptr<Core>& core, const std::string& category, const base::Url& url,
                         const std::string& text, const FileCallback& done, const ProgressFunc& progress) {
        // Only the category and what GetPath returns form the key; URLs that agree in both share
        // one record and one transfer, whatever else differs.
        const PendingKey key(category, url.GetPath());
        // Held without a break from the pending check to the new entry. Otherwise two pool tasks
        // could both find nothing under way and download the same file twice.
        std::unique_lock<std::recursive_mutex> lock(core->mutex);
        // Tests the folder and not the database: after a failed open the folder is set while `db`
        // is null, so downloads go on but each lookup misses.
        if (core->folder.empty()) {
            // No open cache (the per-user cache before the first login): nothing is downloaded or stored.
            lock.unlock();
            core->Answer({done}, kFailure, kFailed, nullptr);
            return;
        }
        auto running = core->pending.find(key);
        if (running != core->pending.end()) {
            // A download of this file is under way: wait for it.
            running->second.push_back(done);
            return;
        }
        // A record counts only while its copy is still on disk. If the copy was deleted, control
        // falls through to a new download, whose record replaces the old row.
        FileRef file = Hold(core->GetFileFromDb(key.first, key.second));
        if (file && FileUtil::IsFileExist(file->GetLocalPath())) {
            lock.unlock();
            core->Answer({done}, kOk, "", file);
            return;
        }
        const std::string categoryFolder = base::PathSanitizer::Join(core->folder, category);
        const std::string localPath = categoryFolder.empty()
                                          ? std::string()
                                          : base::PathSanitizer::Join(categoryFolder, LocalName(category, key.second));
        // An empty path from either join means the name was refused. This is settled before the
        // pending entry is made, so a refusal leaves nothing behind.
        if (localPath.empty()) {
            lock.unlock();
            VKLOG_ERROR(kTagDb, VK_BAD_NAME, category.c_str(), key.second.c_str());
            core->Answer({done}, kFailure, kFailed, nullptr);
            return;
        }
        // From here on each ending must go through `finished`, which leads to
        // TakePendingCallbacks; an entry left behind would hold up later requests for this key.
        core->pending[key].push_back(done);
        IHttpClient* http = core->http;
        lock.unlock();
        FileUtil::MakesureDirExist(categoryFolder);
        const std::string urlText = url.ToString();
        // Weak, so a transfer in the HTTP client does not keep the core and its database
        // connection alive. If the core has gone when the transfer ends, nobody is called.
        std::weak_ptr<Core> weak = core;
        auto finished = [weak, key, urlText, localPath](int code, std::string resultText) {
            if (auto c = weak.lock()) OnDownloaded(c, key, urlText, localPath, code, resultText);
        };
        // Reports the failure through the same path as a real transfer, which clears the entry and
        // answers everyone who joined since the lock was released.
        if (http == nullptr) {
            finished(kFailure, kFailed);
            return;
        }
        http->Download(url, text, localPath, finished, progress, -1);
    }
};

ServerFileCache::ServerFileCache() : core_(std::make_shared<Core>()) {}

ServerFileCache::~ServerFileCache() { Stop(); }

void ServerFileCache::TakeModules(IApp* app, ITrd* trd, IHttpClient* http) {
    app_ = app;
    std::lock_guard<std::recursive_mutex> lock(core_->mutex);
    core_->trd = trd;
    core_->http = http;
    core_->live = true;
}

// Refuses later posts but does not recall answers already queued on the UI thread, and it leaves
// the database open; closing that is CloseDb's or the core's destructor's job.
void ServerFileCache::Stop() {
    std::lock_guard<std::recursive_mutex> lock(core_->mutex);
    core_->live = false;
    core_->trd = nullptr;
    core_->http = nullptr;
}

void ServerFileCache::OpenDb(const std::string& folder, const std::string& dbFile, bool showPath) {
    FileUtil::MakesureDirExist(folder);
    std::lock_guard<std::recursive_mutex> lock(core_->mutex);
    core_->Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        if (showPath) {
            VKLOG_ERROR(kTagLogin, VK_OPEN_FAIL_PATH, rc, dbFile.c_str());
        } else {
            VKLOG_ERROR(kTagLogin, VK_OPEN_FAIL, rc);
        }
        // SQLite usually hands back a handle even when the open fails, and it has to be closed all
        // the same.
        if (db) sqlite3_close(db);
        // Downloads still run and answer their callers; nothing is remembered.
        core_->folder = folder;
        return;
    }
    char* error = nullptr;
    const int createRc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, &error);
    if (createRc != SQLITE_OK) VKLOG_ERROR(kTagLogin, VK_CREATE_FAIL, createRc);
    // The message is allocated by SQLite; freeing null, as after success, does nothing.
    sqlite3_free(error);
    core_->db = db;
    core_->folder = folder;
}

void ServerFileCache::CloseDb() { core_->Close(); }

// Answers on the calling thread before returning, unlike DownloadFile. The record may be non-null
// with code 1, when the row exists but its copy is gone, so callers must go by the code.
void ServerFileCache::QueryFile(const std::string& category, const base::Url& url, FileCallback done) {
    int code = kFailure;
    const char* text = kFailed;
    FileRef file = Hold(core_->GetFileFromDb(category, url.GetPath()));
    if (file && FileUtil::IsFileExist(file->GetLocalPath())) {
        code = kOk;
        text = kSuccess;
    }
    if (done) done(code, text, file.get());
}

void ServerFileCache::QueryFile(const base::Url& url, FileCallback done) {
    QueryFile(kCategoryNormal, url, std::move(done));
}

void ServerFileCache::DownloadFile(const std::string& category, const base::Url& url, const std::string& text,
                                   FileCallback done, ProgressFunc progress) {
    // The task captures the shared core and not `this`, since it may run after the cache object is
    // destroyed.
    auto core = core_;
    auto task = [core, category, url, text, done, progress] {
        Core::Download(core, category, url, text, done, progress);
    };
    if (!core_->PostToPool(std::move(task))) core_->Answer({done}, kFailure, kFailed, nullptr);
}

size_t ServerFileCache::WaitingCount(const std::string& category, const base::Url& url) const {
    std::lock_guard<std::recursive_mutex> lock(core_->mutex);
    auto it = core_->pending.find(Core::PendingKey(category, url.GetPath()));
    return it == core_->pending.end() ? 0 : it->second.size();
}

void ServerFileCache::DownloadFile(const std::string& category, const base::Url& url, FileCallback done,
                                   ProgressFunc progress) {
    DownloadFile(category, url, "", std::move(done), std::move(progress));
}

void ServerFileCache::DownloadFile(const base::Url& url, FileCallback done, ProgressFunc progress) {
    DownloadFile(kCategoryNormal, url, std::move(done), std::move(progress));
}

std::string ServerFileCache::GetDefaultAvatarPath(int sizeKind, const std::string& key) const {
    const char* name = AvatarName(key);
    if (name == nullptr || app_ == nullptr) return std::string();
    // Size kind 1 with a key containing "default2" gives <resource
    // dir>soui/image/avatar_female_38x38.png; an unknown kind adds no suffix.
    return app_->GetUiResDir() + kAvatarImageDir + name + AvatarSizeSuffix(sizeKind) + kAvatarExt;
}

// A default avatar is answered at once on the calling thread from the UI resources, with no row
// written. Other keys go through DownloadFile and are answered on the UI thread.
void ServerFileCache::GetAvatar(int sizeKind, const base::Url& url, FileCallback done) {
    const std::string key = url.GetPath();
    const std::string image = GetDefaultAvatarPath(sizeKind, key);
    if (!image.empty()) {
        if (!done) return;
        FileRef file = Hold(new SvrFile(kCategoryAvatar, key, url.ToString(), image, win::WallMs() / 1000));
        done(kOk, "", file.get());
        return;
    }
    DownloadFile(
        kCategoryAvatar, url,
        [done](int code, std::string text, SvrFile* file) {
            // This wrapper is never empty itself, so the test in Answer cannot catch an empty
            // `done`; it has to be caught here.
            if (done) done(code, std::move(text), file);
        },
        ProgressFunc());
}

std::string ServerFileCache::GetLocalPath(const std::string& category, const base::Url& url) {
    FileRef file = Hold(core_->GetFileFromDb(category, url.GetPath()));
    if (file && FileUtil::IsFileExist(file->GetLocalPath())) return file->GetLocalPath();
    return std::string();
}

std::string ServerFileCache::LocalName(const std::string& category, const std::string& key) {
    std::string prefix;
    std::string segment;
    FileUtil::SplitUrl(key, prefix, segment);
    // Cuts from the front so the extension survives: a 150-byte segment loses its first 30 bytes.
    // With the hash and underscore a name has at most 8 + 1 + 120 = 129 bytes.
    if (segment.size() > kMaxSegmentBytes) segment = segment.substr(segment.size() - kMaxSegmentBytes);
    // Separators become "_" so the segment stays one name inside the category folder.
    for (char& c : segment) {
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    // The hash keeps keys with equal last segments apart, such as "/a/1.png" and "/b/1.png". The
    // newline marks where the category ends, so ("ab", "c") and ("a", "bc") are hashed as
    // different texts.
    const std::string hash = base::MD5(category + '\n' + key).ToHexString().substr(0, kHashChars);
    return hash + "_" + segment;
}
