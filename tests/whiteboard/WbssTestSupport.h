// Shared fixtures of the whiteboard tests: temporary folders, picture files, a frame recorder and a scripted double
// of the courseware file service.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "IDocFileService.h"
#include "WbssDocData.h"

namespace wbss_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes a PNG of the given size filled with `argb`; `pixels` overrides single pixels (x, y, argb).
struct PixelSet {
    int x;
    int y;
    uint32_t argb;
};
void WritePng(const std::string& path, int width, int height, uint32_t argb, const std::vector<PixelSet>& pixels = {});

// Collects the frames delivered to a callback.
class FrameRecorder {
public:
    struct Frame {
        int width = 0;
        int height = 0;
        bool null = true;
        std::vector<uint8_t> bytes;
        // B, G, R, A of one pixel as 0xAARRGGBB.
        uint32_t Pixel(int x, int y) const;
    };
    // The callback to register; its target type is the recorder's own.
    std::function<void(int, int, void*)> Callback();
    void operator()(int width, int height, void* pixels);
    size_t Count();
    Frame Last();
    std::vector<Frame> All();
    void Clear();

private:
    std::mutex mutex_;
    std::vector<Frame> frames_;
};

// A scripted courseware file service: the cache contents it restores, and the detail and download completions the
// test fires itself, on the thread it chooses.
class FakeFileService : public VKLiveWbss::IDocFileService {
public:
    struct Cached {
        std::vector<std::string> pagePaths;
        int loadState = 3;
    };
    std::map<std::string, Cached> cache;
    std::atomic<int> loadCacheCalls{0};
    std::atomic<int> detailCalls{0};
    std::atomic<int> downloadCalls{0};
    WbssDetailCallback pendingDetail;
    WbssDocData* pendingRecord = nullptr;
    WbssProgressCallback pendingReport;

    void SetParam(int, const std::string&) override {}
    void SetServerTime(int64_t) override {}
    void Init(const std::string&, WbssResultCallback) override {}
    void Uninit(WbssResultCallback) override {}
    bool IsInitialized() override { return true; }
    void RefreshDocList(WbssResultCallback) override {}
    void GetDocList(WbssDocListCallback) override {}
    void Upload(const std::string&, void*, WbssProgressCallback) override {}
    void DeleteFile(const std::string&, WbssResultCallback) override {}
    bool IsUploading() override { return false; }
    void LoadCache(WbssDocData* record, WbssResultCallback done) override;
    void RequestDocDetail(int retries, WbssDocData* record, bool cacheFlag, WbssDetailCallback done) override;
    void DownloadDoc(WbssDocData* record, bool cacheFlag, WbssProgressCallback report) override;
};

// A record with `pages` page paths (not necessarily existing files).
WbssDocData* MakeRecord(const std::string& id, const std::vector<std::string>& pagePaths, int loadState = 3,
                        int status = 20);

}  // namespace wbss_test
