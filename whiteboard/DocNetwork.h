// The courseware file service: lists, uploads and deletes the user's courseware files on the platform's courseware
// service, signs every request, keeps each file's page pictures in a local cache indexed by "storage.json", follows
// transcoding and downloads the pictures, reporting one progress bar per upload or page fetch.
//
// Threads: the client calls it on its UI thread; every request, its retries and waits and its completions run on the
// HTTP client's request threads (see IDocNetwork.h). One service mutex guards the storage map, the DocStorage records
// and "storage.json"; records and the document's list change under the document's mutex (service mutex first, never
// the other way round). Retry waits and detail polls run on the clock layer and end at Uninit or destruction.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BusyMd5Set.h"
#include "IDocFileService.h"
#include "IHttpClient.h"
#include "base/Url.h"
#include "net/CaFileSettings.h"
#include "win/Clock.h"

namespace VKLiveWbss {

class CDoc;
class DocProgress;
class DocStorage;

class DocNetwork : public IDocFileService {
public:
    // SetParam types beyond the client's 0 to 5: the signature's two texts, the extra CA file, the detail poll's
    // time limit in milliseconds, the whiteboard's work bounds (WbssLimits: points per stroke, bytes of a drawings
    // save file) and the largest page picture decoded ("<width>x<height>", or one number for both: gdi's limit, 8192
    // by default). A value that is no positive number restores the default.
    static constexpr int kParamSignKey = 100;
    static constexpr int kParamSignAppId = 101;
    static constexpr int kParamCaFile = net::kCoursewareCaFileParam;
    static constexpr int kParamDetailLimitMs = 103;
    static constexpr int kParamMaxStrokePoints = 104;
    static constexpr int kParamMaxDrawingsBytes = 105;
    static constexpr int kParamMaxPictureSize = 106;
    static constexpr int kListRetries = 3;
    static constexpr int kPageRetries = 3;
    static constexpr uint64_t kRetryWaitMs = 1000;
    static constexpr uint64_t kPollWaitMs = 2000;
    static constexpr uint64_t kDefaultDetailLimitMs = 30ull * 60 * 1000;

    explicit DocNetwork(CDoc& doc);
    // Ends waits and polls and waits for the service's running operations.
    ~DocNetwork() override;

    // IDocNetwork
    void SetParam(int type, const std::string& value) override;
    void SetServerTime(int64_t serverTimeMs) override;
    void Init(const std::string& userFolder, WbssResultCallback done) override;
    void Uninit(WbssResultCallback done) override;
    bool IsInitialized() override;
    void RefreshDocList(WbssResultCallback done) override;
    void GetDocList(WbssDocListCallback done) override;
    void Upload(const std::string& localPath, void* userData, WbssProgressCallback report) override;
    void DeleteFile(const std::string& fileId, WbssResultCallback done) override;
    bool IsUploading() override;

    // IDocFileService
    void LoadCache(WbssDocData* record, WbssResultCallback done) override;
    void RequestDocDetail(int retries, WbssDocData* record, bool cacheFlag, WbssDetailCallback done) override;
    void DownloadDoc(WbssDocData* record, bool cacheFlag, WbssProgressCallback report) override;
    void WaitIdle() override;

    // Signing: adds the common parameters, then gives the request address and the "headerMap" text.
    void BuildRequest(base::Url& url, std::string& address, std::string& signature);
    std::string MakeSignature(const base::Url& url);
    int64_t ServerNowMs();

    // Cache layout ("" for an id or page name the path sanitiser refuses).
    std::string CacheRoot();
    std::string DocFolder(const std::string& id);
    std::string StoragePath(const std::string& id);
    std::string PagePath(const std::string& id, const std::string& pageUrl);

    // Test views.
    int State() const { return state_.load(); }
    std::string Setting(int type);
    int64_t StoredServerTime();
    size_t PendingCount();

private:
    struct Settings {
        std::string proxy, proxyCredentials, base, sid, env, os = "66";
        std::string signKey, signAppId;
        int64_t serverTime = 0;
        uint64_t tick = 0;
        uint64_t detailLimitMs = kDefaultDetailLimitMs;
        std::string cacheRoot;
    };
    using ListCallback = std::function<void(int, std::string, std::vector<WbssDocData*>)>;
    using DetailReply = std::function<void(int code, std::string message, int status, std::vector<std::string>)>;
    using AddressesCallback = std::function<void(int code, std::string message, std::vector<std::string>)>;

    Settings Copy();
    // Waits `ms` on the clock layer; false when Uninit (or destruction) came since `generation` was taken.
    bool Wait(uint64_t ms, uint64_t generation);
    // Ends every wait in progress and every later wait of an operation started before now.
    void EndWaits();
    uint64_t Generation() const { return generation_.load(); }
    // Wraps a completion so the service counts it as running until it returns.
    template <typename F>
    auto Track(F fn);
    void Started();
    void Ended();

    void RequestDocList(int retries, ListCallback done);
    void LoadCachesInTurn(const std::vector<WbssDocData*>& records);
    void SendDetail(const std::string& id, bool cacheFlag, DetailReply done);
    void RequestFileDetail(const std::string& id, bool cacheFlag, uint64_t generation, uint64_t deadline,
                           AddressesCallback done);
    void FetchDocDetail(WbssDocData* record, bool cacheFlag, WbssResultCallback done);
    void ApplyPages(WbssDocData* record, const std::vector<std::string>& addresses);
    void DownloadDocPages(WbssDocData* record, std::shared_ptr<DocProgress> progress, WbssResultCallback done);
    void DownloadPagesInTurn(WbssDocData* record, std::vector<std::string> addresses, size_t next,
                             std::shared_ptr<DocProgress> progress, WbssResultCallback done);
    void DownloadPage(int retries, const std::string& address, const std::string& path, WbssResultCallback done);
    void UpdateLoadState(WbssDocData* record);
    std::shared_ptr<DocStorage> StorageFor(const std::string& storagePath);  // service mutex held

    CDoc& doc_;
    Http::IHttpClient* http_;
    std::mutex settingsMutex_;
    Settings settings_;
    std::atomic<int> state_{0};
    std::recursive_mutex serviceMutex_;
    std::map<std::string, std::shared_ptr<DocStorage>> storages_;
    std::mutex downloadMutex_;
    std::mutex deleteMutex_;
    BusyMd5Set uploading_;
    BusyMd5Set downloading_;

    std::atomic<uint64_t> generation_{0};
    std::mutex waitMutex_;
    win::TimedCondition waitCondition_;
    std::mutex pendingMutex_;
    std::condition_variable pendingChanged_;
    size_t pending_ = 0;
};

}  // namespace VKLiveWbss
