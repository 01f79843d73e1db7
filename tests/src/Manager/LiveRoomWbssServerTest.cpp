// The whiteboard's set-up from the platform settings: the courseware service's parameters, the logged start, a
// failure only logged, and one frame callback and one capture window however often the main window is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "src/Manager/LiveRoomWbssFixture.h"
#include "src/Manager/MainWndOf.h"
#include "toolkit/TestDriver.h"

namespace {

using liveroomtest::LiveRoomWbssFixture;

// The courseware service's calls in order ("type:value", "time", "init:folder"); Init's completion is kept.
class RecordingNetwork : public VKLiveWbss::IDocNetwork {
public:
    std::vector<std::string> calls;
    WbssResultCallback init;

    void SetParam(int type, const std::string& value) override { calls.push_back(std::to_string(type) + ":" + value); }
    void SetServerTime(int64_t) override { calls.push_back("time"); }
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

TEST_F(LiveRoomWbssTest, ShowingTheMainWindowAgainLeavesOneFrameCallbackAndOneCaptureWindow) {
    WbssShareWnd* capture = Peer::WbssCaptureWnd(mgr);
    ASSERT_NE(capture, nullptr);
    LogCapture log;
    mgr->ShowMainWnd();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("wbss Initialize  end"); })) << log.All();
    EXPECT_EQ(Peer::WbssCaptureWnd(mgr), capture);
    MainOf(mgr)->ShowLiveRoom("R1");
    toolkit::test::RunUntilIdle();
    big->EnableInput(true);
    VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
    int opened = -1;
    doc->OpenBoard([&](int code, std::string) { opened = code; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return opened != -1; }));
    doc->SetViewSize(320, 180);
    // One removal of the controller's callback leaves none: pages no longer arrive.
    doc->RemoveFrameCallback(Peer::WbssFrameSink(mgr));
    toolkit::test::RunUntilIdle();
    const int drawn = big->GetPagesDrawn();
    doc->Render();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(big->GetPagesDrawn(), drawn);
    doc->AddFrameCallback(Peer::WbssFrameSink(mgr));
    doc->Render();
    EXPECT_TRUE(trdtest::PumpUntil([&] { return big->GetPagesDrawn() == drawn + 1; }));
    doc->Close();
    big->EnableInput(false);
}

}  // namespace
