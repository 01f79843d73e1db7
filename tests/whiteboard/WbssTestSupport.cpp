// Shared fixtures of the whiteboard tests.
#include "WbssTestSupport.h"

#include <unistd.h>

#include <cstring>

#include "gdi/Surface.h"

namespace wbss_test {

namespace fs = std::filesystem;

// The folder name joins the process id with a counter shared by all instances, so parallel test
// processes and several folders in one test stay apart. In process 4321 the first two are
// wbss_test_4321_0 and wbss_test_4321_1.
TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("wbss_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the whole test run.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Fills the picture first and then applies the overrides in list order, so the later of two
// entries for one pixel wins. Override positions must lie inside the picture, because put computes
// the index without a range check.
void WritePng(const std::string& path, int width, int height, uint32_t argb, const std::vector<PixelSet>& pixels) {
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    auto put = [&](int x, int y, uint32_t c) {
        uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
        // Blue goes first in memory: 0x80FF0000 is stored as 00 00 FF 80.
        p[0] = c & 0xFF;
        p[1] = (c >> 8) & 0xFF;
        p[2] = (c >> 16) & 0xFF;
        p[3] = (c >> 24) & 0xFF;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) put(x, y, argb);
    for (const PixelSet& p : pixels) put(p.x, p.y, p.argb);
    auto surface = gdi::Surface::FromStraightBgra(bgra.data(), width, height, width * 4);
    surface->WritePng(path);
}

uint32_t FrameRecorder::Frame::Pixel(int x, int y) const {
    // A null frame or a position outside it reads as 0, the same value as a fully transparent
    // black pixel.
    if (null || x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

std::function<void(int, int, void*)> FrameRecorder::Callback() {
    return [this](int w, int h, void* pixels) { (*this)(w, h, pixels); };
}

void FrameRecorder::operator()(int width, int height, void* pixels) {
    Frame f;
    f.width = width;
    f.height = height;
    f.null = pixels == nullptr;
    // The pixels are copied so that a frame stays readable after the callback returns. A null or
    // empty delivery is still recorded, with its size but without bytes.
    if (pixels && width > 0 && height > 0) {
        f.bytes.resize(static_cast<size_t>(width) * height * 4);
        std::memcpy(f.bytes.data(), pixels, f.bytes.size());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(std::move(f));
}

size_t FrameRecorder::Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
}

FrameRecorder::Frame FrameRecorder::Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.empty() ? Frame{} : frames_.back();
}

std::vector<FrameRecorder::Frame> FrameRecorder::All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

void FrameRecorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
}

void FakeFileService::LoadCache(WbssDocData* record, WbssResultCallback done) {
    ++loadCacheCalls;
    auto it = cache.find(record->id);
    // An unknown id leaves the record as it was, yet the callback still gets code 0.
    if (it != cache.end()) {
        record->pagePaths = it->second.pagePaths;
        record->pageCount = static_cast<int>(it->second.pagePaths.size());
        record->loadState = it->second.loadState;
    }
    if (done) done(0, "");
}

void FakeFileService::RequestDocDetail(int, WbssDocData* record, bool, WbssDetailCallback done) {
    ++detailCalls;
    pendingRecord = record;
    // Just the latest request is kept; a second one replaces the callback still waiting here.
    pendingDetail = std::move(done);
}

void FakeFileService::DownloadDoc(WbssDocData*, bool, WbssProgressCallback report) {
    ++downloadCalls;
    pendingReport = std::move(report);
}

WbssDocData* MakeRecord(const std::string& id, const std::vector<std::string>& pagePaths, int loadState, int status) {
    // The record comes from new as a raw pointer, so whoever receives it has to see to its
    // deletion.
    auto* r = new WbssDocData;
    r->id = id;
    r->pagePaths = pagePaths;
    r->pageCount = static_cast<int>(pagePaths.size());
    r->loadState = loadState;
    r->status = status;
    return r;
}

}  // namespace wbss_test
