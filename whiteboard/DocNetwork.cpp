// The courseware file service: signed requests, the document's list, the page cache, detail polls, page downloads,
// uploads and deletes.
#include "DocNetwork.h"

#include <json/value.h>

#include <filesystem>

#include "CDoc.h"
#include "DocProgress.h"
#include "DocStorage.h"
#include "HttpClient.h"
#include "WbssLimits.h"
#include "WbssUtil.h"
#include "base/PathSanitizer.h"
#include "gdi/ImageCodec.h"
#include "net/HeaderMapSigner.h"

namespace VKLiveWbss {

namespace {

// Runs the courseware service as chains of HTTP callbacks. Init fetches the list, fills its
// records from the disk cache and hands them to the document. Downloads and uploads poll a file's
// detail until its pages are ready, then fetch the pages one by one while DocStorage notes which
// ones are on disk. Track counts running requests so the destructor can wait for them, and a
// generation number ends sleeping retries. Settings, storages, waits and the request count have
// separate mutexes; records in the document are reached through doc_.WithRecords.
const char kListPath[] = "/learn/app/clientapi/live/webfile/fileList.do";
const char kDetailPath[] = "/learn/app/clientapi/live/webfile/fileDetail.do";
const char kDeletePath[] = "/learn/app/clientapi/live/webfile/deleteFile.do";
const char kUploadPath[] = "/learn/app/clientapi/live/webfile/uploadFile.do";
const char kCacheSubfolder[] = "/wbssdata/roomdata";
const char kStorageName[] = "storage.json";

const char kInitialised[] = "已初始化";
const char kInitialising[] = "正在初始化";
const char kUninitDone[] = "反初始化完成";
const char kTranscodeFailed[] = "课件转码失败";
const char kIncomplete[] = "下载课件不完整";
const char kDownloadBusy[] = "正在处理中，无法操作下载";
const char kUploadBusy[] = "正在处理中，无法操作课件上传";
const char kAlreadyUploaded[] = "课件已上传";
const char kBadPath[] = "上传失败，课件路径无法识别！尝试修改课件为英文名且放在英文路径下！";
const char kNoPages[] = "课件转换失败，转换页数为空";
const char kNetError[] = "网络异常，请稍后重试";

// With this code asking again is pointless: both detail requests give up on it at once, while
// other failures are tried again.
constexpr int kCodeNoFile = 120100007;
// As RequestFileDetail treats them: 10 keeps the poll going, 20 delivers the pages, and other
// values count as a failed conversion.
constexpr int kStatusTranscoding = 10;
constexpr int kStatusDone = 20;
// Values of a record's loadState: at least one page missing, pages being fetched, every page on
// disk.
constexpr int kLoadMissing = 1;
constexpr int kLoadDownloading = 2;
constexpr int kLoadOnDisk = 3;

// Callbacks are optional, and calling an empty std::function would throw.
void Answer(const WbssResultCallback& done, int code, const std::string& message) {
    if (done) done(code, message);
}

// Accepts an id sent as a string or as a number, so 42 and "42" give the same text; other kinds
// give an empty one.
std::string Text(const Json::Value& v) {
    if (v.isString()) return v.asString();
    if (v.isInt64()) return std::to_string(v.asInt64());
    return {};
}

int Int(const Json::Value& v) {
    if (v.isInt()) return v.asInt();
    if (v.isString()) return TextToInt(v.asString());
    return 0;
}

// Gives a null value instead of failing when `v` is not an object, so nested lookups such as body
// then data need no checks between them. The null is static because a reference to it is returned.
const Json::Value& Member(const Json::Value& v, const char* key) {
    static const Json::Value null;
    if (!v.isObject()) return null;
    return v[key];
}

// The last component of a page address ("/" and "\" both separate).
std::string LastComponent(const std::string& address) {
    // "a/b/3.png" gives "3.png", and an address that ends in a separator gives an empty name.
    const size_t cut = address.find_last_of("/\\");
    return cut == std::string::npos ? address : address.substr(cut + 1);
}

}  // namespace

DocNetwork::DocNetwork(CDoc& doc) : doc_(doc), http_(Http::IHttpClient::GetInstance()) {
    // The signature's two texts unless the client configures others.
    settings_.signKey = net::HeaderMapSigner::kDefaultSignKey;
    settings_.signAppId = net::HeaderMapSigner::kDefaultSignAppId;
    // The tick is the local moment to which serverTime belongs; ServerNowMs adds the time passed
    // since then.
    settings_.tick = win::NowMs();
}

// Request callbacks hold `this`, so the object must outlive the last of them.
DocNetwork::~DocNetwork() { WaitIdle(); }

// Waits are ended first, so callbacks sleeping before a retry return now and not after their full
// time. Calling this from inside a tracked callback would block forever, because that callback's
// own count drops only after it returns.
void DocNetwork::WaitIdle() {
    EndWaits();
    std::unique_lock<std::mutex> lock(pendingMutex_);
    pendingChanged_.wait(lock, [this] { return pending_ == 0; });
}

// ---- Settings and signing.

void DocNetwork::SetParam(int type, const std::string& value) {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    switch (type) {
        case 0:
            settings_.base = value;
            break;
        case 1:
            settings_.proxy = value;
            break;
        case 2:
            settings_.proxyCredentials = value;
            break;
        case 3:
            settings_.sid = value;
            break;
        case 4:
            settings_.env = value;
            break;
        case 5:
            settings_.os = value;
            break;
        case kParamSignKey:
            settings_.signKey = value;
            break;
        case kParamSignAppId:
            settings_.signAppId = value;
            break;
        case kParamCaFile:
            // Goes straight to the HTTP client class and not into settings_, so Setting has
            // nothing to answer for this type.
            Http::HttpClient::SetCaFile(value);
            break;
        case kParamDetailLimitMs: {
            const int64_t ms = std::strtoll(value.c_str(), nullptr, 10);
            // Zero, negative or non-numeric text keeps the limit that was set before.
            if (ms > 0) settings_.detailLimitMs = static_cast<uint64_t>(ms);
            break;
        }
        case kParamMaxStrokePoints:
            WbssLimits::SetMaxStrokePoints(std::strtoll(value.c_str(), nullptr, 10));
            break;
        case kParamMaxDrawingsBytes:
            WbssLimits::SetMaxDrawingsBytes(std::strtoll(value.c_str(), nullptr, 10));
            break;
        case kParamMaxPictureSize: {
            char* rest = nullptr;
            const long width = std::strtol(value.c_str(), &rest, 10);
            // "1920x1080" gives both sides, while "4096" alone is used for width and height. If
            // either side is out of range, both are passed as 0.
            const long height = rest && (*rest == 'x' || *rest == 'X') ? std::strtol(rest + 1, nullptr, 10) : width;
            const bool valid = width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX;
            gdi::SetMaxImageSize(valid ? static_cast<int>(width) : 0, valid ? static_cast<int>(height) : 0);
            break;
        }
        default:
            break;
    }
}

std::string DocNetwork::Setting(int type) {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    switch (type) {
        case 0:
            return settings_.base;
        case 1:
            return settings_.proxy;
        case 2:
            return settings_.proxyCredentials;
        case 3:
            return settings_.sid;
        case 4:
            return settings_.env;
        case 5:
            return settings_.os;
        case kParamSignKey:
            return settings_.signKey;
        case kParamSignAppId:
            return settings_.signAppId;
        default:
            return {};
    }
}

void DocNetwork::SetServerTime(int64_t serverTimeMs) {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    settings_.serverTime = serverTimeMs;
    settings_.tick = win::NowMs();
}

int64_t DocNetwork::StoredServerTime() {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    return settings_.serverTime;
}

int64_t DocNetwork::ServerNowMs() {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    // With a server time of 1000000 stored at tick 5000, a call at tick 5250 gives 1000250. Later
    // changes to the local clock's date play no part in the sum beyond what NowMs itself counts.
    return settings_.serverTime + static_cast<int64_t>(win::NowMs() - settings_.tick);
}

// Requests are built from a copy, so the settings lock is not held while they are signed and sent.
DocNetwork::Settings DocNetwork::Copy() {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    return settings_;
}

// Copy and ServerNowMs each take settingsMutex_, so the caller must not hold it. Time and GUID are
// taken anew on each call, which gives every request, retries included, its own signature.
std::string DocNetwork::MakeSignature(const base::Url& url) {
    const Settings s = Copy();
    const net::HeaderMapSigner signer(s.env, s.signKey, s.signAppId);
    return signer.Sign(url, std::string(), ServerNowMs(), NewGuidString());
}

void DocNetwork::BuildRequest(base::Url& url, std::string& address, std::string& signature) {
    const Settings s = Copy();
    // Every value is escaped in the query; the signature covers the values as the server decodes them.
    url.AddParam(base::UrlParam("sid", s.sid, true));
    url.AddParam(base::UrlParam("os", s.os, true));
    url.AddParam(base::UrlParam("nonGzip", "1", true));
    // Signed only after the last parameter is added; one added later would be sent but not covered
    // by the signature.
    signature = MakeSignature(url);
    address = s.base + url.GetPath() + "?" + url.GetQuery();
}

// ---- Running operations and waits.

void DocNetwork::Started() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    ++pending_;
}

void DocNetwork::Ended() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    --pending_;
    // Notified with the lock still held: once WaitIdle sees zero the destructor may go on, and the
    // condition variable must not be destroyed during this call.
    pendingChanged_.notify_all();
}

size_t DocNetwork::PendingCount() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pending_;
}

// Wraps a callback so that its request counts as pending from before it is sent until the callback
// has returned. A follow-up request started inside the callback is counted before this one ends,
// so the count cannot touch zero in the middle of a chain. It relies on the client running the
// callback exactly once.
template <typename F>
auto DocNetwork::Track(F fn) {
    Started();
    return [this, fn = std::move(fn)](auto&&... args) mutable {
        fn(std::forward<decltype(args)>(args)...);
        Ended();
    };
}

void DocNetwork::EndWaits() {
    {
        // Changed under the wait mutex, so a thread about to wait cannot miss it.
        std::lock_guard<std::mutex> lock(waitMutex_);
        // Each wait compares with the number its operation started with, so raising it ends the
        // older waits and leaves later operations alone.
        generation_.fetch_add(1);
    }
    waitCondition_.NotifyAll();
}

// Sleeps on the calling thread. True means the full time passed and the caller may go on; false
// means EndWaits ran, even if that happened before this call, since the generation was read
// earlier.
bool DocNetwork::Wait(uint64_t ms, uint64_t generation) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    waitCondition_.WaitFor(lock, ms, [&] { return generation_.load() != generation; });
    return generation_.load() == generation;
}

// ---- The list.

void DocNetwork::RequestDocList(int retries, ListCallback done) {
    base::Url url;
    url.SetPath(kListPath);
    url.AddParam(base::UrlParam("source", "1", true));
    std::string address, signature;
    BuildRequest(url, address, signature);
    const Settings s = Copy();
    // Read before sending, so an Uninit that happens while the request is running also stops its
    // retry.
    const uint64_t generation = Generation();
    auto reply = [this, retries, done, generation](int code, std::string message, Json::Value& root) {
        std::vector<WbssDocData*> records;
        if (code != 0) {
            // A retry builds and signs a new request, so a count of n allows up to n + 1 requests.
            // The failure is reported only after the last one.
            if (retries > 0 && Wait(kRetryWaitMs, generation)) return RequestDocList(retries - 1, done);
            return done(code, message, records);
        }
        // A reply without a data array is still a success, with an empty list.
        const Json::Value& data = Member(Member(root, "body"), "data");
        if (data.isArray()) {
            for (const Json::Value& item : data) {
                auto* r = new WbssDocData;  // handed to the document, which owns it from then on
                r->id = Text(Member(item, "id"));
                r->url = Text(Member(item, "url"));
                r->md5 = Text(Member(item, "md5"));
                r->fileName = http_->Unescape(Text(Member(item, "filename")));
                r->status = Int(Member(item, "status"));
                records.push_back(r);
            }
        }
        done(0, message, records);
    };
    // The token is not needed here, since the request is left to run to its end; only the
    // reference is given back.
    if (Http::PostCbToken* token = http_->Get(address, s.proxy, signature, s.proxyCredentials, Track(reply)))
        token->Release();
}

void DocNetwork::LoadCachesInTurn(const std::vector<WbssDocData*>& records) {
    // Runs before the document receives the records, so they already carry their cached pages and
    // load state when it does.
    for (WbssDocData* r : records) LoadCache(r, nullptr);
}

void DocNetwork::Init(const std::string& userFolder, WbssResultCallback done) {
    int expected = 0;
    // Moves state 0 (not initialised) to 1 (busy) in one step, so of two calls at once only one
    // sends the request. On failure `expected` holds the state found: 2 (ready) is answered as
    // success, 1 as still running.
    if (!state_.compare_exchange_strong(expected, 1)) {
        if (expected == 2) return Answer(done, 0, kInitialised);
        return Answer(done, 1, kInitialising);
    }
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        // Set before the request goes out, because the reply loads the caches below this folder.
        settings_.cacheRoot = NormalizePath(userFolder) + kCacheSubfolder;
    }
    RequestDocList(kListRetries, [this, done](int code, std::string message, std::vector<WbssDocData*> records) {
        if (code != 0) {
            // Back to the start, so Init can be called again after a failure.
            state_ = 0;
            return Answer(done, code, message);
        }
        LoadCachesInTurn(records);
        doc_.Init(CacheRoot(), records);
        // Ready only after the document has its list; operations that check IsInitialized are
        // refused until then.
        state_ = 2;
        Answer(done, 0, "");
    });
}

void DocNetwork::RefreshDocList(WbssResultCallback done) {
    if (!IsInitialized()) return Answer(done, 0, ErrorText(0));
    // The service counts as not initialised during the refresh, so uploads and deletes are refused
    // meanwhile. The reply sets it back to 2 even on failure, and the old list then stays.
    state_ = 1;
    RequestDocList(kListRetries, [this, done](int code, std::string message, std::vector<WbssDocData*> records) {
        state_ = 2;
        if (code != 0) return Answer(done, code, message);
        LoadCachesInTurn(records);
        doc_.SetDocList(records);  // the records it replaces are retired by the document, never freed here
        Answer(done, 0, "");
    });
}

void DocNetwork::GetDocList(WbssDocListCallback done) {
    std::lock_guard<std::recursive_mutex> lock(serviceMutex_);
    std::vector<WbssDocData*> copy;
    // The list is gathered first and passed on with this service's own code: 0 when ready,
    // otherwise 1. The vector is a copy, but its pointers still refer to the document's records.
    doc_.GetDocList([&copy](int, std::string, std::vector<WbssDocData*> records) { copy = std::move(records); });
    if (done) done(IsInitialized() ? 0 : 1, ErrorText(0), copy);
}

void DocNetwork::Uninit(WbssResultCallback done) {
    std::lock_guard<std::recursive_mutex> lock(serviceMutex_);
    if (state_ != 2) return Answer(done, 0, "");
    if (doc_.IsOpen()) doc_.Close();
    // Changed before the waits are ended below, so a poll that wakes up finds the service closed
    // and does not ask again.
    state_ = 0;
    storages_.clear();
    {
        // Only connection and session values are cleared. Environment, signing texts, limits and
        // the cache root stay, so a client must set at least the base address and sid again before
        // the next Init.
        std::lock_guard<std::mutex> settings(settingsMutex_);
        settings_.proxy.clear();
        settings_.proxyCredentials.clear();
        settings_.base.clear();
        settings_.sid.clear();
    }
    uploading_.Clear();
    downloading_.Clear();
    // Retry waits and detail polls end now.
    EndWaits();
    doc_.Uninit();
    Answer(done, 0, kUninitDone);
}

bool DocNetwork::IsInitialized() { return state_ == 2; }

bool DocNetwork::IsUploading() { return !uploading_.Empty(); }

// ---- Delete.

void DocNetwork::DeleteFile(const std::string& fileId, WbssResultCallback done) {
    std::lock_guard<std::mutex> lock(deleteMutex_);
    if (!IsInitialized()) return Answer(done, 1, ErrorText(0));
    base::Url url;
    url.SetPath(kDeletePath);
    url.AddParam(base::UrlParam("fileId", fileId, true));
    std::string address, signature;
    BuildRequest(url, address, signature);
    const Settings s = Copy();
    auto reply = [this, fileId, done](int code, std::string message, Json::Value&) {
        // The list entry and the cached folder go only after the server has confirmed; a failed
        // delete leaves both in place.
        if (code == 0) {
            doc_.RemoveFromList(fileId);
            const std::string folder = DocFolder(fileId);
            if (!folder.empty()) {
                // Held during the removal, so no storage is loaded or saved in the folder at the
                // same time.
                std::lock_guard<std::recursive_mutex> service(serviceMutex_);
                DeleteDirectory(Utf8ToWide(folder));
            }
        }
        Answer(done, code, message);
    };
    if (Http::PostCbToken* token = http_->Post(address, s.proxy, signature, s.proxyCredentials, Track(reply)))
        token->Release();
}

// ---- The cache.

std::string DocNetwork::CacheRoot() {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    return settings_.cacheRoot;
}

std::string DocNetwork::DocFolder(const std::string& id) {
    const std::string root = CacheRoot();
    // A file id names exactly one folder right under the cache root.
    if (root.empty() || id.find_first_of("/\\") != std::string::npos) return {};
    return base::PathSanitizer::Join(root, id);
}

std::string DocNetwork::StoragePath(const std::string& id) {
    const std::string folder = DocFolder(id);
    return folder.empty() ? std::string() : folder + "/" + kStorageName;
}

std::string DocNetwork::PagePath(const std::string& id, const std::string& pageUrl) {
    const std::string folder = DocFolder(id);
    if (folder.empty()) return {};
    // Only the last part of the address is used, so pages lie flat in the document's folder:
    // ".../77/3.png" is stored as "3.png".
    return base::PathSanitizer::Join(folder, LastComponent(pageUrl));
}

// The caller must hold serviceMutex_, which guards the map. There is one object per path, so all
// callers see the same page marks; a caller's shared pointer stays valid even after Uninit clears
// the map.
std::shared_ptr<DocStorage> DocNetwork::StorageFor(const std::string& storagePath) {
    auto& entry = storages_[storagePath];
    if (!entry) entry = std::make_shared<DocStorage>(storagePath);
    return entry;
}

// Works in three steps: copy id and paths from the record, ask the storage, write the result back.
// This way serviceMutex_ is not taken inside WithRecords.
void DocNetwork::UpdateLoadState(WbssDocData* record) {
    std::string id;
    std::vector<std::string> paths;
    doc_.WithRecords([&] {
        id = record->id;
        paths = record->pagePaths;
    });
    // A record whose pages are not known yet keeps its load state.
    if (paths.empty()) return;
    bool all = true;
    {
        std::lock_guard<std::recursive_mutex> lock(serviceMutex_);
        const std::string storagePath = StoragePath(id);
        std::shared_ptr<DocStorage> storage = storagePath.empty() ? nullptr : StorageFor(storagePath);
        // One missing page decides the result: 9 of 10 on disk still gives kLoadMissing.
        for (const std::string& p : paths) all = all && storage && storage->IsPageDownloaded(p);
    }
    doc_.WithRecords([&] { record->loadState = all ? kLoadOnDisk : kLoadMissing; });
}

void DocNetwork::LoadCache(WbssDocData* record, WbssResultCallback done) {
    std::string id;
    doc_.WithRecords([&] { id = record->id; });
    const std::string folder = DocFolder(id);
    if (folder.empty()) return Answer(done, 0, "");  // a refused id names nothing on disk
    std::error_code ec;
    // With the error code a folder that cannot be made raises no exception, and loading goes on.
    std::filesystem::create_directories(folder, ec);
    std::vector<DocPageEntry> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(serviceMutex_);
        std::shared_ptr<DocStorage> storage = StorageFor(StoragePath(id));
        storage->Load();
        entries = storage->Entries();
    }
    doc_.WithRecords([&] {
        // Paths and addresses are rebuilt together, so the same index means the same page in both
        // lists.
        record->pagePaths.clear();
        record->pageUrls.clear();
        for (const DocPageEntry& e : entries) {
            record->pagePaths.push_back(e.path);
            record->pageUrls.push_back(e.url);
        }
        record->pageCount = static_cast<int>(entries.size());
    });
    UpdateLoadState(record);
    Answer(done, 0, "");
}

// ---- Detail.

void DocNetwork::SendDetail(const std::string& id, bool cacheFlag, DetailReply done) {
    base::Url url;
    url.SetPath(kDetailPath);
    url.AddParam(base::UrlParam("fileId", id, true));
    url.AddParam(base::UrlParam("isCache", cacheFlag ? "1" : "0", true));
    std::string address, signature;
    BuildRequest(url, address, signature);
    const Settings s = Copy();
    auto reply = [done](int code, std::string message, Json::Value& root) {
        std::vector<std::string> addresses;
        int status = 0;
        if (code == 0) {
            const Json::Value& body = Member(root, "body");
            status = Int(Member(body, "status"));
            const Json::Value& images = Member(body, "images");
            // Addresses are collected only for a finished file; for other states the list stays
            // empty, so callers must look at the status too.
            if (status == kStatusDone && images.isArray())
                for (const Json::Value& image : images) addresses.push_back(Text(Member(image, "url")));
        }
        done(code, message, status, addresses);
    };
    if (Http::PostCbToken* token = http_->Get(address, s.proxy, signature, s.proxyCredentials, Track(reply)))
        token->Release();
}

// Polls until the pages are ready: each reply either ends the chain or waits and sends the next
// request. `generation` and `deadline` pass through unchanged, so all rounds share one stop signal
// and one time limit.
void DocNetwork::RequestFileDetail(const std::string& id, bool cacheFlag, uint64_t generation, uint64_t deadline,
                                   AddressesCallback done) {
    SendDetail(id, cacheFlag,
               [this, id, cacheFlag, generation, deadline, done](int code, std::string message, int status,
                                                                 std::vector<std::string> addresses) {
                   if (code == 0 && status == kStatusDone) return done(0, message, addresses);
                   if (code == 0 && status != kStatusTranscoding) return done(status, kTranscodeFailed, {});
                   if (code == kCodeNoFile) return done(code, message, {});
                   // Still transcoding, or a failed request: ask again, until Uninit or the time limit.
                   if (!IsInitialized() || !Wait(kPollWaitMs, generation)) return done(1, ErrorText(0), {});
                   // Checked after the reply and the wait, so a finished answer is used even if it
                   // comes in after the limit.
                   if (win::NowMs() >= deadline) return done(1, kTranscodeFailed, {});
                   RequestFileDetail(id, cacheFlag, generation, deadline, done);
               });
}

void DocNetwork::ApplyPages(WbssDocData* record, const std::vector<std::string>& addresses) {
    std::string id;
    doc_.WithRecords([&] { id = record->id; });
    std::vector<std::string> paths;
    // Done outside WithRecords, because PagePath takes the settings lock. A refused name gives an
    // empty path and still fills its place, which keeps paths and addresses in step.
    for (const std::string& a : addresses) paths.push_back(PagePath(id, a));
    doc_.WithRecords([&] {
        record->pageCount = static_cast<int>(addresses.size());
        record->pageUrls = addresses;
        record->pagePaths = paths;
    });
    const std::string folder = DocFolder(id);
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::lock_guard<std::recursive_mutex> lock(serviceMutex_);
        // The stored page marks must be loaded before UpdateLoadState asks for them, or pages kept
        // from an earlier run would count as missing.
        StorageFor(StoragePath(id))->Load();
    }
    UpdateLoadState(record);
}

void DocNetwork::FetchDocDetail(WbssDocData* record, bool cacheFlag, WbssResultCallback done) {
    std::string id;
    doc_.WithRecords([&] { id = record->id; });
    // The limit becomes a fixed moment here: started at 10000 with a limit of 60000 ms, polling
    // stops at 70000. The record must stay alive until `done` has run, since the reply writes to
    // it.
    const uint64_t deadline = win::NowMs() + Copy().detailLimitMs;
    RequestFileDetail(id, cacheFlag, Generation(), deadline,
                      [this, record, done](int code, std::string message, std::vector<std::string> addresses) {
                          if (code == 0) {
                              ApplyPages(record, addresses);
                          } else {
                              // Also ends a downloading mark left on the record, so a failed
                              // request does not show as running.
                              doc_.WithRecords([&] { record->loadState = kLoadMissing; });
                          }
                          Answer(done, code, message);
                      });
}

// Asks for the state once, unlike FetchDocDetail: a file still being converted is answered with
// code 0, its status and no addresses. Only failed requests are repeated, and each repeat uses up
// one retry.
void DocNetwork::RequestDocDetail(int retries, WbssDocData* record, bool cacheFlag, WbssDetailCallback done) {
    std::string id;
    doc_.WithRecords([&] { id = record->id; });
    const uint64_t generation = Generation();
    SendDetail(id, cacheFlag,
               [this, retries, record, cacheFlag, done, generation](int code, std::string message, int status,
                                                                    std::vector<std::string> addresses) {
                   if (code == 0 && status == kStatusDone) {
                       ApplyPages(record, addresses);
                       if (done) done(0, message, status, addresses);
                       return;
                   }
                   if (code == 0) {
                       if (done) done(0, message, status, {});
                       return;
                   }
                   if (code != kCodeNoFile && retries > 0 && IsInitialized() && Wait(kRetryWaitMs, generation))
                       return RequestDocDetail(retries - 1, record, cacheFlag, done);
                   if (done) done(code, message, 0, {});
               });
}

// ---- Page downloads.

void DocNetwork::DownloadDoc(WbssDocData* record, bool cacheFlag, WbssProgressCallback report) {
    std::string md5;
    std::shared_ptr<DocProgress> progress;
    {
        // The lock makes the check and the Add one step, so two calls for the same document cannot
        // both start.
        std::lock_guard<std::mutex> lock(downloadMutex_);
        doc_.WithRecords([&] { md5 = record->md5; });
        if (downloading_.Contains(md5)) {
            if (report) report(1, kDownloadBusy, 0, nullptr);
            return;
        }
        // Keyed by md5, so two records with the same content share one download. Both endings
        // below remove it again; a new exit must do so too, or the document stays busy until
        // Uninit.
        downloading_.Add(md5);
        progress = std::make_shared<DocProgress>(report, nullptr);
        progress->StartTicker();
    }
    FetchDocDetail(record, cacheFlag, [this, record, md5, progress](int code, std::string message) {
        // The ticker covers only the detail phase; it stops before the real result or page counts
        // are reported.
        progress->StopTicker();
        if (code != 0) {
            progress->Report(code, message, 100);
            downloading_.Remove(md5);
            return;
        }
        int pages = 0;
        // ApplyPages has just set this count from the detail reply.
        doc_.WithRecords([&] { pages = record->pageCount; });
        progress->EnterPagePhase(pages);
        DownloadDocPages(record, progress, [this, md5, progress](int endCode, std::string endMessage) {
            progress->Finish(endCode, endMessage);
            downloading_.Remove(md5);
        });
    });
}

void DocNetwork::DownloadDocPages(WbssDocData* record, std::shared_ptr<DocProgress> progress, WbssResultCallback done) {
    WbssDocData snapshot;
    doc_.WithRecords([&] {
        // The storage and the page loop work from this copy, so a later change of the record's
        // page list does not disturb a running download.
        snapshot = *record;
        record->loadState = kLoadDownloading;
    });
    const std::string storagePath = StoragePath(snapshot.id);
    if (!storagePath.empty()) {
        std::lock_guard<std::recursive_mutex> lock(serviceMutex_);
        StorageFor(storagePath)->InitFromDoc(snapshot);
    }
    DownloadPagesInTurn(record, snapshot.pageUrls, 0, std::move(progress), std::move(done));
}

// Fetches the pages strictly one after another. The loop skips pages already on disk; at the first
// missing one it starts a download and returns, and the callback enters again at the next index.
// With pages 0 and 1 stored, it downloads page 2 and goes on from 3.
void DocNetwork::DownloadPagesInTurn(WbssDocData* record, std::vector<std::string> addresses, size_t next,
                                     std::shared_ptr<DocProgress> progress, WbssResultCallback done) {
    std::string id;
    doc_.WithRecords([&] { id = record->id; });
    const std::string storagePath = StoragePath(id);
    while (next < addresses.size()) {
        const std::string address = addresses[next];
        const std::string path = PagePath(id, address);
        bool have = false;
        if (!storagePath.empty() && !path.empty()) {
            std::lock_guard<std::recursive_mutex> lock(serviceMutex_);
            have = StorageFor(storagePath)->IsPageDownloaded(path);
        }
        if (!have) {
            DownloadPage(
                kPageRetries, address, path,
                [this, record, addresses, next, progress, done, storagePath, address, path](int code, std::string) {
                    // `next` counts from 0, so after page index 2 three pages are reported.
                    if (progress) progress->ReportPages(static_cast<int>(next + 1));
                    if (!storagePath.empty() && !path.empty()) {
                        std::lock_guard<std::recursive_mutex> lock(serviceMutex_);
                        std::shared_ptr<DocStorage> storage = StorageFor(storagePath);
                        // A failed page is marked as not downloaded and the chain goes on. Saving
                        // after each page lets a download that was cut off continue later with
                        // only the missing pages.
                        storage->SetPage(path, address, code == 0);
                        storage->Save();
                    }
                    DownloadPagesInTurn(record, addresses, next + 1, progress, done);
                });
            return;
        }
        ++next;
    }
    UpdateLoadState(record);
    int state = 0;
    doc_.WithRecords([&] { state = record->loadState; });
    // The code is 0 even when pages are missing; only the message and the record's load state tell
    // the difference.
    Answer(done, 0, state == kLoadOnDisk ? "" : kIncomplete);
}

void DocNetwork::DownloadPage(int retries, const std::string& address, const std::string& path,
                              WbssResultCallback done) {
    if (path.empty()) return Answer(done, 1, kNetError);  // a refused page name is never written
    const Settings s = Copy();
    auto finished = [this, retries, address, path, done](int code, std::string text) {
        // Tries again at once, without a wait; 2 retries mean at most 3 attempts.
        if (code == 0 || retries <= 0) return Answer(done, code, text);
        DownloadPage(retries - 1, address, path, done);
    };
    // Pages are fetched from their full address with an empty signature, without going through
    // BuildRequest.
    if (Http::PostCbToken* token =
            http_->Download(address, s.proxy, "", s.proxyCredentials, path, Track(finished), {}, -1))
        token->Release();
}

// ---- Upload.

void DocNetwork::Upload(const std::string& localPath, void* userData, WbssProgressCallback report) {
    auto refuse = [&report](int code, const std::string& message) {
        if (report) report(code, message, 0, nullptr);
    };
    std::string md5;
    std::string path = NormalizePath(localPath);
    std::shared_ptr<DocProgress> progress;
    {
        // Held from the state check to the Add, so two uploads of the same file cannot both pass.
        std::lock_guard<std::recursive_mutex> lock(serviceMutex_);
        if (!IsInitialized()) return refuse(1, ErrorText(0));
        std::error_code ec;
        if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return refuse(1, kBadPath);
        md5 = FileMd5(Utf8ToWide(path));
        // Content decides, not the name: a renamed copy of a listed file is refused as well.
        if (!md5.empty() && doc_.HasMd5(md5)) return refuse(3, kAlreadyUploaded);
        if (uploading_.Contains(md5)) return refuse(3, kUploadBusy);
        uploading_.Add(md5);
        progress = std::make_shared<DocProgress>(report, userData);
    }
    std::string folder, base, ext;
    SplitPathExt(path, folder, base, ext);
    base::Url url;
    url.SetPath(kUploadPath);
    url.AddParam(base::UrlParam("md5", md5, true));
    url.AddParam(base::UrlParam("filename", base, true));
    url.AddParam(base::UrlParam("version", "1", true));
    std::string address, signature;
    BuildRequest(url, address, signature);
    const Settings s = Copy();
    auto onProgress = [progress](long long sent, long long total, long) {
        progress->ReportUpload(sent, total);
        return true;
    };
    auto reply = [this, progress, md5, base](int code, std::string message, Json::Value& root) {
        if (code != 0) {
            progress->Report(1, message, 100);
            uploading_.Remove(md5);
            return;
        }
        const Json::Value& body = Member(root, "body");
        // std::function needs copyable callbacks, so the unique owner sits inside a shared pointer
        // that all the steps share. If the chain ends early, the record is freed with it.
        auto record = std::make_shared<std::unique_ptr<WbssDocData>>(std::make_unique<WbssDocData>());
        WbssDocData* r = record->get();
        r->id = Text(Member(body, "id"));
        r->url = Text(Member(body, "url"));
        r->md5 = md5;
        r->fileName = base;
        r->loadState = kLoadMissing;
        progress->StartTicker();
        FetchDocDetail(r, false, [this, progress, md5, record](int detailCode, std::string detailMessage) {
            progress->StopTicker();
            WbssDocData* rec = record->get();
            const std::string id = rec->id;
            // A finished conversion without pages is a failure too, even though its code is 0.
            if (detailCode != 0 || rec->pageUrls.empty()) {
                // Takes the uploaded file back from the server, so a failed conversion does not
                // turn up in a later list.
                DeleteFile(id, [](int, std::string) {});
                record->reset();
                if (detailCode != 0)
                    progress->Report(detailCode, detailMessage, 100);
                else
                    progress->Report(1, kNoPages, 100);
                uploading_.Remove(md5);
                return;
            }
            progress->EnterPagePhase(static_cast<int>(rec->pageUrls.size()));
            DownloadDocPages(rec, progress, [this, progress, md5, record](int endCode, std::string endMessage) {
                // The document takes ownership here, before Finish, so the caller finds the new
                // entry when told about the end. An incomplete download gets here as well and is
                // still added.
                doc_.InsertFront(record->release());
                progress->Finish(endCode, endMessage);
                // Removed only after InsertFront, so the md5 is found in one of the two places
                // checked at the start and a second upload stays refused throughout.
                uploading_.Remove(md5);
            });
        });
    };
    if (Http::PostCbToken* token =
            http_->UploadFile(address, path, s.proxy, signature, s.proxyCredentials, Track(reply), onProgress, -1))
        token->Release();
}

}  // namespace VKLiveWbss
