// The document under concurrent use: a detail completion on a request thread while the UI thread pages and renders,
// and closes or page changes while the worker renders. Run under the sanitizers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "WbssDocFixture.h"

using namespace VKLiveWbss;
using namespace wbss_test;

namespace {

using DocThreadsTest = DocFixture;

// Drives one document from two threads at once and checks the outcome only after joining them,
// since the interleaving differs from run to run. In the first test a detail callback taken from
// the fake service runs on its own thread while the test thread adds, turns, resizes and renders
// board pages. In the second a ticker thread advances the manual clock whenever something is
// blocked on it, so that the render worker gets past its pauses.
TEST_F(DocThreadsTest, DetailCompletionOnARequestThreadWhileTheUiThreadPagesAndRenders) {
    const std::string pic = Picture("p.png", 64, 48, 0xFF808080);
    InitWith({});
    for (int round = 0; round < 20; ++round) {
        service_->cache["remote"] = {{pic, pic, pic}, 1};
        Result r;
        doc_->OpenDocById("remote", false, Capture(r));
        ASSERT_TRUE(service_->pendingDetail);
        WbssDetailCallback detail = std::move(service_->pendingDetail);
        // Cleared by hand because a moved-from callback need not test as empty, and the next round
        // must find only one that its own OpenDocById stored.
        service_->pendingDetail = nullptr;
        Result board;
        doc_->OpenBoard(Capture(board));
        std::atomic<bool> done{false};
        std::thread request([&] {
            detail(0, "", 20, {"u1", "u2", "u3"});
            done = true;
        });
        while (!done) {
            doc_->AddBoardPage();
            doc_->Next();
            doc_->Render();
            doc_->Prev();
            doc_->SetViewSize(640 + round, 480);
            doc_->Goto(1);
        }
        request.join();
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(doc_->CurrentDocId(), "remote");
        EXPECT_EQ(doc_->PageCount(), 3);
        doc_->Close();
    }
}

TEST_F(DocThreadsTest, CloseOrGotoDuringAWorkerRender) {
    const std::string pic = Picture("p.png", 320, 240, 0xFF808080);
    InitWith({MakeRecord("d", {pic, pic, pic})});
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            if (clock_->BlockedCount() > 0) clock_->Advance(FramesThread::kPauseMs);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 30; ++round) {
        OpenOk("d", false);
        doc_->SetTool(1);
        doc_->OnMouse(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(100, 100), 0);
        for (int i = 0; i < 10; ++i) {
            doc_->OnMouse(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(100 + i, 100 + i), 0);
            if (i % 3 == 0) doc_->Goto(i % 3);
        }
        // Odd rounds end closed and even ones open, so the next OpenOk starts from both states.
        // The button was never released, so the stroke is still under way here.
        if (round % 2)
            doc_->Close();
        else
            doc_->Goto(2);
    }
    doc_->Close();
    stop = true;
    ticker.join();
    worker_.WaitIdle();
    EXPECT_FALSE(doc_->IsOpen());
}

}  // namespace
