// The fixture of the document tests: a document on its own worker, a scripted file service, a temporary cache root,
// the manual clock and a frame recorder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CBoardPage.h"
#include "CDoc.h"
#include "FramesThread.h"
#include "WbssTestSupport.h"
#include "win/Clock.h"
#include "win/Cursor.h"
#include "win/WindowState.h"

namespace wbss_test {

struct Result {
    int code = -1;
    std::string message;
    int calls = 0;
};

inline WbssResultCallback Capture(Result& r) {
    return [&r](int code, std::string message) {
        r.code = code;
        r.message = std::move(message);
        ++r.calls;
    };
}

class DocFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VKLiveWbss::CBoardPage::ResetBoardSizeForTest();
        win::ResetCursorDisplayCount();
        service_ = new FakeFileService;
        doc_ = std::make_unique<VKLiveWbss::CDoc>(std::unique_ptr<VKLiveWbss::IDocFileService>(service_), worker_);
        doc_->AddFrameCallback(frames_.Callback());
    }
    void TearDown() override {
        doc_.reset();
        VKLiveWbss::CBoardPage::ResetBoardSizeForTest();
    }
    std::string Root() const { return tmp_.File("root"); }
    void InitWith(std::vector<WbssDocData*> records) { doc_->Init(Root(), std::move(records)); }
    // A picture file of the given size and colour in the temporary folder.
    std::string Picture(const std::string& name, int w, int h, uint32_t argb, const std::vector<PixelSet>& px = {}) {
        const std::string path = tmp_.File(name);
        WritePng(path, w, h, argb, px);
        return path;
    }
    // A courseware record whose n pages are on disk (w × h pictures).
    WbssDocData* DocOnDisk(const std::string& id, int pages, int w = 1024, int h = 768) {
        std::vector<std::string> paths;
        for (int i = 0; i < pages; ++i)
            paths.push_back(Picture(id + "_" + std::to_string(i) + ".png", w, h, 0xFF000000u | (0x10 * (i + 1))));
        std::filesystem::create_directories(Root() + "/" + id);
        return MakeRecord(id, paths);
    }
    void OpenOk(const std::string& id, bool keep = true) {
        Result r;
        doc_->OpenDoc(id, keep, Capture(r));
        ASSERT_EQ(r.code, 0) << r.message;
    }
    // Runs the worker's waiting render jobs (each is followed by a 66 ms pause on the manual clock).
    void RunWorker() {
        while (worker_.WaitingCount() > 0) {
            if (clock_->BlockedCount() > 0) clock_->Advance(VKLiveWbss::FramesThread::kPauseMs);
            std::this_thread::yield();
        }
        worker_.WaitIdle();
    }

    win::ScopedManualClock clock_;
    VKLiveWbss::FramesThread worker_;
    TempDir tmp_;
    FakeFileService* service_ = nullptr;  // owned by the document
    FrameRecorder frames_;
    std::unique_ptr<VKLiveWbss::CDoc> doc_;
};

}  // namespace wbss_test
