// The whiteboard's set-up from the platform settings, and rendered pages reaching the big view, the full-screen
// viewer and the capture window on the UI thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/FullScreenViewerWnd.h"
#include "src/Manager/LiveRoomWbssFixture.h"

namespace {

using liveroomtest::LiveRoomWbssFixture;

// The courseware service's calls in order ("type:value", "time", "init:folder"); Init's completion is kept.
class RecordingNetwork : public VKLiveWbss::IDocNetwork {
public:
    std::vector<std::string> calls;
    WbssResultCallback init;

    void SetParam(int type, const std::string& value) override { calls.push_back(std::to_string(type) + ":" + value); }
    void SetServerTime(int64_t ms) override { calls.push_back(ms > 0 ? "time" : "no time"); }
    void Init(const std::string& folder, WbssResultCallback done) override {
        calls.push_back("init:" + folder);
        init = std::move(done);
    }
    void Uninit(WbssResultCallback) override {}
    bool IsInitialized() override { return false; }
    void RefreshDocList(WbssResultCallback) override {}
    void GetDocList(WbssDocListCallback) override {}
    void Upload(const std::string&, void*, WbssProgressCallback) override {}
    void DeleteFile(const std::string&, WbssResultCallback) override {}
    bool IsUploading() override { return false; }
};

class LiveRoomWbssTest : public LiveRoomWbssFixture {
protected:
    ConfigStore* Global() { return Get<IConfig>()->GlobalStore(); }
};

TEST_F(LiveRoomWbssTest, TheBaseAddressAndParametersComeFromThePlatformSettingsInOrder) {
    const struct {
        const char* env;
        const char* scheme;
        const char* port;
        const char* base;
    } cases[] = {
        {"stg5", "", "8080", "http://wb.example:8080"},
        {"stg5", "https", "", "https://wb.example"},
        {"prod", "", "", "https://wb.example"},
        {"stg1", "http", "443", "http://wb.example:443"},
        {"", "", "", "https://wb.example"},
    };
    RecordingNetwork net;
    VKLiveWbss::IDocNetwork* real = Peer::DocNetwork(mgr);
    Peer::DocNetwork(mgr) = &net;
    Global()->SetString("server.quibra.app.host", "wb.example");
    Global()->SetString("server.quibra.app.proxy", "http://bob:hunter2@10.1.1.1:3128");
    Global()->SetString("http.caFile", "/etc/vk/ca.pem");
    const std::string sid = session->GetUserInfo().sid;
    ASSERT_FALSE(sid.empty());
    const std::string folder = session->GetUserInfo().userDir;
    for (const auto& c : cases) {
        Global()->SetString("server.quibra.env", c.env);
        Global()->SetString("server.quibra.app.scheme", c.scheme);
        Global()->SetString("server.quibra.app.port", c.port);
        net.calls.clear();
        LogCapture log;
        Peer::InitializeWbss(mgr);
        EXPECT_EQ(net.calls, (std::vector<std::string>{std::string("0:") + c.base, "1:http://bob:hunter2@10.1.1.1:3128",
                                                       "3:" + sid, "time", std::string("4:") + c.env, "5:66",
                                                       "102:/etc/vk/ca.pem", "init:" + folder}))
            << c.env << " " << c.scheme << " " << c.port;
        EXPECT_EQ(log.Count(std::string("wbss Start Initialize: url:") + c.base + ", proxy:"), 1u) << log.All();
        // Neither the proxy's password nor the session id reaches the log.
        EXPECT_EQ(log.Count("hunter2"), 0u) << log.All();
        EXPECT_EQ(log.Count(sid), 0u) << log.All();
    }
    // A failed initialisation is only logged.
    LogCapture log;
    net.init(1, "正在初始化");
    EXPECT_EQ(log.Count("wbss Initialize  end"), 1u);
    EXPECT_EQ(log.Count("wbss Initialize code:1  error:正在初始化"), 1u) << log.All();
    Peer::DocNetwork(mgr) = real;
}

TEST_F(LiveRoomWbssTest, ARenderedPageReachesTheBigViewOnTheUiThreadOnlyInWhiteboardMode) {
    VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
    int opened = -1;
    doc->OpenBoard([&](int code, std::string) { opened = code; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return opened != -1; }));
    ASSERT_EQ(opened, 0);
    doc->SetViewSize(640, 360);
    // Outside whiteboard mode the page is dropped.
    doc->Render();
    trdtest::PumpOnce();
    EXPECT_EQ(big->GetPagesDrawn(), 0);
    big->EnableInput(true);
    // A page rendered on the library's worker arrives on the UI thread.
    std::thread worker([doc] { doc->Render(); });
    worker.join();
    EXPECT_EQ(big->GetPagesDrawn(), 0);  // nothing is drawn off the UI thread
    ASSERT_TRUE(trdtest::PumpUntil([&] { return big->GetPagesDrawn() == 1; }));
    EXPECT_EQ(big->GetSrcWidth(), 640);
    // The blank board is drawn over the canvas, opaque.
    EXPECT_EQ(big->CanvasPixel(10, 10) >> 24, 0xFFu);
    EXPECT_NE(big->CanvasPixel(big->GetViewSize().cx / 2, big->GetViewSize().cy / 2), BitmapWnd::kBackground);
    doc->Close();
    big->EnableInput(false);
}

TEST_F(LiveRoomWbssTest, ThePagesGoToTheViewerOrTheBigViewAndToTheCaptureWindowOnlyWhenPushed) {
    big->EnableInput(true);
    const struct {
        int share;
        int mode;
        bool captured;
    } cases[] = {
        {AV_SHARE_EXIT_OK, 0, false}, {AV_SHARE_DOC_OK, 0, true},   {AV_SHARE_DOC_OK, 1, false},
        {AV_SHARE_BOARD_OK, 0, true}, {AV_SHARE_BOARD_OK, 1, true}, {AV_SHARE_WINDOW_SCREEN_OK, 0, false},
    };
    int width = 40;
    int drawn = big->GetPagesDrawn();
    for (const auto& c : cases) {
        av->SetShareStateForTesting(c.share);
        Peer::DocShareMode(mgr) = c.mode;
        std::vector<uint32_t> page = Page(++width, 30, 0xFF204060u);
        Push(page, width, 30);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return big->GetPagesDrawn() == drawn + 1; }));
        drawn = big->GetPagesDrawn();
        EXPECT_EQ(CaptureSize().first == width, c.captured) << c.share << "/" << c.mode;
    }
    // With the full-screen viewer open, its view 1 gets the pages instead of the big view.
    FullScreenViewerWnd* viewer = IWndManager::GetOrCreate<FullScreenViewerWnd>(Get<IWndManager>());
    ASSERT_NE(viewer, nullptr);
    std::vector<uint32_t> page = Page(64, 36, 0xFF204060u);
    Push(page, 64, 36);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return viewer->GetFrameCount() == 1; }));
    EXPECT_EQ(viewer->GetLastView(), 1);
    EXPECT_EQ(big->GetPagesDrawn(), drawn);
    viewer->Close();
    toolkit::test::RunUntilIdle();
    // Outside whiteboard mode nothing is drawn anywhere, the capture window included.
    big->EnableInput(false);
    av->SetShareStateForTesting(AV_SHARE_BOARD_OK);
    std::vector<uint32_t> late = Page(99, 30, 0xFF204060u);
    Push(late, 99, 30);
    trdtest::PumpOnce();
    EXPECT_EQ(big->GetPagesDrawn(), drawn);
    EXPECT_NE(CaptureSize().first, 99);
}

TEST_F(LiveRoomWbssTest, PagesFasterThanTheUiThreadAreDrawnNewestFirstOnce) {
    big->EnableInput(true);
    const int before = big->GetPagesDrawn();
    std::vector<std::vector<uint32_t>> pages;
    for (uint32_t c : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF336699u}) pages.push_back(Page(320, 180, c));
    // Four pages from the library's thread before the UI thread runs once.
    std::thread worker([&] {
        for (auto& page : pages) Push(page, 320, 180);
    });
    worker.join();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return big->GetPagesDrawn() > before; }));
    trdtest::PumpOnce();
    EXPECT_EQ(big->GetPagesDrawn(), before + 1);
    EXPECT_EQ(big->CanvasPixel(big->GetViewSize().cx / 2, big->GetViewSize().cy / 2), 0xFF336699u);
}

TEST_F(LiveRoomWbssTest, ShowingTheMainWindowAgainLeavesOneFrameCallbackAndOneCaptureWindow) {
    WbssShareWnd* capture = Peer::WbssCaptureWnd(mgr);
    ASSERT_NE(capture, nullptr);
    LogCapture log;
    mgr->ShowMainWnd();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("wbss Initialize  end"); })) << log.All();
    EXPECT_EQ(Peer::WbssCaptureWnd(mgr), capture);
    // One removal of the controller's callback leaves none: pages no longer arrive.
    VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
    doc->RemoveFrameCallback(Peer::WbssFrameSink(mgr));
    big->EnableInput(true);
    int opened = -1;
    doc->OpenBoard([&](int code, std::string) { opened = code; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return opened != -1; }));
    doc->SetViewSize(320, 180);
    doc->Render();
    trdtest::PumpOnce();
    EXPECT_EQ(big->GetPagesDrawn(), 0);
    doc->Close();
    big->EnableInput(false);
}

}  // namespace
