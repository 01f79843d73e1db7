// The whiteboard's set-up and page frames against the loopback platform: the program's layouts, the main window
// shown (which configures the real whiteboard library from the platform settings), the courseware list served
// empty, and helpers that push pages the way the library's frame callback does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Manager/WbssShareWnd.h"
#include "Service/AV/AVService.h"
#include "Service/AV/IAVService.h"
#include "UI/BitmapWnd.h"
#include "UI/MainWnd.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/TestDriver.h"
#include "whiteboard/IDoc.h"
#include "whiteboard/IDocNetwork.h"
#include "win/Gdi.h"

namespace liveroomtest {

class LiveRoomWbssFixture : public LiveRoomFixture {
protected:
    using Peer = LiveRoomManagerTestPeer;

    void SetUp() override {
        LiveRoomFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        RouteCourseware({});
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        av = dynamic_cast<AVService*>(Get<IAVService>());
        ASSERT_NE(av, nullptr);
        ASSERT_TRUE(trdtest::PumpUntil([] { return CoursewareService()->IsInitialized(); }));
        // The set-up registers the frame callback from a library thread once it is ready; registering the same
        // target here is the same callback, and settles when pages start to arrive.
        VKLiveWbss::IDoc::GetInstance()->AddFrameCallback(Peer::WbssFrameSink(mgr));
        // The room page lays the big view out.
        MainOf(mgr)->ShowLiveRoom("R1");
        toolkit::test::RunUntilIdle();
        big = MainOf(mgr)->GetBigView();
        ASSERT_NE(big, nullptr);
        big->Init(false, false, 16, 9);
        ASSERT_GT(big->GetViewSize().cx, 0);
        ASSERT_GT(big->GetViewSize().cy, 0);
    }
    void TearDown() override {
        if (av) av->SetShareStateForTesting(AV_SHARE_EXIT_OK);
        LiveRoomFixture::TearDown();
    }

    // A page of `width` x `height` pixels of one colour (B, G, R, A bytes).
    static std::vector<uint32_t> Page(int width, int height, uint32_t bgra) {
        return std::vector<uint32_t>(static_cast<size_t>(width) * height, bgra);
    }
    // Each channel within 2 of the other's (the box filter rounds averaged fractions down).
    static bool Near(uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d < -2 || d > 2) return false;
        }
        return true;
    }
    // The big view's centre pixel.
    uint32_t Centre() const { return big->CanvasPixel(big->GetViewSize().cx / 2, big->GetViewSize().cy / 2); }
    // Hands a page to the controller's frame callback, as the library does from any of its threads.
    void Push(std::vector<uint32_t>& page, int width, int height) {
        Peer::WbssFrameSink(mgr)(width, height, page.data());
    }
    // The capture window's picture size (0 x 0 before anything was drawn into it).
    std::pair<int, int> CaptureSize() {
        WbssShareWnd* capture = Peer::WbssCaptureWnd(mgr);
        int width = 0, height = 0;
        if (capture) win::test::WindowPixels(capture->GetHwnd(), &width, &height);
        return {width, height};
    }

    AVService* av = nullptr;
    BitmapWnd* big = nullptr;
};

}  // namespace liveroomtest
