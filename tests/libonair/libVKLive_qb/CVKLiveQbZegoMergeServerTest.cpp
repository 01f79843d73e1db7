// The SDK object's merge switch over the real Zego adapter: both engines initialised for real by the object (the core
// engine against the loopback back end and the IM and core-library hubs, the room engine's vendor token from the
// back end and the Zego adapter's init on the Zego hub), the same camera and microphone ids listed on the core road
// and on the Zego hub. The anchor of a meeting room on the core road pushes camera and microphone; `administrator`
// moves the push to the vendor (the room engine enters the vendor's room and publishes under the old key, and a Zego
// hub peer plays it), then back to the core road, where the core engine pushes again.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avcore/AvCorePeer.h"
#include "dshow/DShowBase.h"
#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "libonair/libVKLive_qb/QbMergeFixture.h"
#include "zego/ZegoHub.h"

namespace {

using namespace onair_test::qbmerge;
using namespace onair_test::backend;
using namespace NS_VelkanliveSdk;
using onair_test::Outcome;
using zego::DeviceKind;

constexpr char kVendorRoom[] = "77";  // the vendor's room is the back end's room number
constexpr char kToCore[] = R"({"cmd":300,"vs":1,"ts":9,"spf":2,"tpf":0})";

zego::ZegoHub& Zego() { return zego::ZegoHub::Instance(); }

class CVKLiveQbZegoMergeServerTest : public QbMergeFixture {
protected:
    void SetUp() override {
        VKLIVE_COMMON::Settings().SetInt(kWaitKey, static_cast<int64_t>(kWaitMs));
        Zego().Reset();
        dshow::test::ResetAll();
        auto& devices = Zego().Client().Devices();
        // The camera of the camera layer, which the vendor road captures.
        dshow::test::CameraSpec camera;
        camera.name = L"Camera 1";
        camera.path = L"cam:1";
        dshow::test::VideoTypeSpec type;
        type.format = dshow::PixelFormat::I420;
        type.width = 320;
        type.height = 180;
        type.interval = dshow::kUnitsPerSecond / 15;
        camera.types = {type};
        dshow::test::AddCamera(camera);
        devices.List(DeviceKind::kMicrophone, "mic1", "Mic 1");
        devices.List(DeviceKind::kSpeaker, "spk1", "Speaker 1");
        // The room engine over the library's own vendor adapter, the Zego adapter.
        onair_test::RoomEngineHarness::ClearStoreDevices();
        IMManager::setIMCallback(nullptr);
        harness.engine = std::make_unique<VKLIVE_COMMON::CVKLive>();
        onair_test::QbOverEngine::NextEngine() = harness.engine.get();
        SdkHubFixture::SetUp();
    }
    void TearDown() override {
        if (sdk_) {
            // Both engines stop; the timers they join sleep on the manual clock.
            Outcome done;
            WhileAdvancing([&] { sdk_->unInitSdk(done.Fn()); });
            EXPECT_TRUE(done.Wait());
            Settle();
        }
        QbMergeFixture::TearDown();
        Zego().Reset();
        dshow::test::ResetAll();
        Zego().Drain();
    }
    void BeforeInit() override {
        QbMergeFixture::BeforeInit();
        // The object initialises both engines; the room engine's business client is on the loopback back end.
        sdk_->bothEngines = true;
        business->setEnv(1);
        business->reset();
        Reply(kRtcTokenPath, kRtcTokenReply);
    }
    void AfterInit() override {
        std::vector<DeviceInfo> list(150);
        for (int type : {1, 4}) {
            int count = 150;
            ASSERT_EQ(0, sdk_->getDeviceList(type, list.data(), &count));
        }
        // The switch back reopens the devices through this object.
        CVKLiveTestAccess::SetSwitchSdk(*harness.engine, sdk_.get());
    }
    // In room R1 as its anchor, entered by both engines (the room engine reads the room's configuration).
    void EnterBoth() {
        std::string reply = EnterReply();
        reply.insert(reply.size() - 2, R"(,"config":{})");
        Reply(kEnterPath, reply);
        Reply(kEnterAnchorPath, reply);
        Outcome entered;
        sdk_->entryRoom(kRoom, 1, 1, 0, kSelf, "phone", "c1", "company", "subject", entered.Fn());
        ASSERT_TRUE(entered.Wait());
        Settle();
        ASSERT_EQ(0, entered.Calls().at(0).first) << entered.Calls().at(0).second;
    }
};

TEST_F(CVKLiveQbZegoMergeServerTest, PushMovesToZegoWhereAPeerPlaysItAndBackToTheCoreRoad) {
    ASSERT_EQ(1u, Zego().CallsOf("InitSDK").size());
    EnterBoth();
    // The room was entered on the core road: the vendor's room is not entered yet.
    EXPECT_TRUE(Zego().RoomMembers(kVendorRoom).empty());
    ASSERT_EQ(0, sdk_->openCamera("cam:1", 0));
    ASSERT_EQ(0, sdk_->openMic("mic1"));
    Outcome pushed;
    char key[64] = {};
    sdk_->startPushStream("cam:1;mic1", 2, key, pushed.Fn());
    ASSERT_TRUE(pushed.Wait());
    Settle();
    ASSERT_EQ(0, pushed.Calls().at(0).first) << pushed.Calls().at(0).second;
    ASSERT_EQ(Strings{"s60"}, Pushers());
    ASSERT_FALSE(sdk_->vendorSelected());
    auto viewer = Zego().AddPeer();
    ASSERT_EQ(0, viewer->Login("viewer", "Viewer", kVendorRoom));
    events_.Take();

    // To the vendor: the core push stops, camera and microphone reopen on the Zego adapter under the same ids, and
    // the room engine enters the vendor's room and publishes the stream under its old key.
    Command(kAdmin, kToVendor);
    ASSERT_TRUE(WaitEvent("merge:1")) << ::testing::PrintToString(seen);
    EXPECT_EQ((Strings{"mergeStart", "update:2:R1:s-u2", "merge:1"}), EventsWhenIdle());
    EXPECT_TRUE(sdk_->vendorSelected());
    EXPECT_TRUE(Pushers().empty());
    EXPECT_FALSE(CoreOpen("dshow:cam#3A1"));
    EXPECT_FALSE(CoreOpen("wasapi:mic1"));
    EXPECT_EQ((std::map<std::string, std::string>{{key, key}}), sdk_->Published());
    EXPECT_EQ(key, CVKLiveTestAccess::KeyOfKinds(*harness.engine, 1 | 4));
    ASSERT_TRUE(Zego().Drain());
    EXPECT_EQ("cam:1", Zego().Client().Devices().Selected(DeviceKind::kCamera));
    EXPECT_EQ("mic1", Zego().Client().Devices().Selected(DeviceKind::kMicrophone));
    const std::vector<zego::CloudStream> streams = Zego().StreamsIn(kVendorRoom);
    ASSERT_EQ(1u, streams.size());
    const std::string vendorId = streams[0].streamId;  // the back end's id of the stream
    EXPECT_EQ("60", vendorId);

    // A peer of the Zego hub plays the republished stream; the camera's frames come as the clock moves on.
    ASSERT_EQ(0, viewer->Play(vendorId));
    EXPECT_TRUE(AdvanceUntil([&] { return viewer->FrameCount(vendorId) > 0; }));

    // Back to the core road: the vendor's publish stops, the devices reopen on the core road and the core engine
    // pushes again under the old key.
    avcore::AvCoreHub::Instance().ClearCalls();
    sdk_->switchLog.Clear();
    Command(kAdmin, kToCore);
    ASSERT_TRUE(Eventually([&] {
        for (const std::string& e : sdk_->switchLog.Events()) {
            if (e.rfind("result:", 0) == 0) return true;
        }
        return false;
    })) << ::testing::PrintToString(sdk_->switchLog.Events());
    Settle();
    EXPECT_EQ((Strings{"start", "stage:2:-:1:" + std::string(key), "stage:1:-:0:-",
                       "stage:3:mic1;cam:1:2:" + std::string(key), "result:1"}),
              sdk_->switchLog.Events());
    EXPECT_EQ(sdk_->givenCompletions.load(), sdk_->ranCompletions.load());
    EXPECT_FALSE(sdk_->vendorSelected());
    EXPECT_TRUE(CoreOpen("dshow:cam#3A1"));
    EXPECT_TRUE(CoreOpen("wasapi:mic1"));
    EXPECT_EQ(1u, CoreCount("StartPublishExternal"));
    EXPECT_EQ(Strings{"s60"}, Pushers());
    ASSERT_TRUE(Zego().Drain());
    EXPECT_TRUE(Zego().StreamsIn(kVendorRoom).empty());

    // A viewer of the core road plays the camera again.
    auto coreViewer = avcore::AvCoreHub::Instance().AddPeer("viewer");
    ASSERT_EQ(0, coreViewer->Login("10.1.1.1:1935;", 77));
    ASSERT_EQ(0, coreViewer->Play(60));
    std::vector<uint8_t> pixels(16 * 8 * 3 / 2, 0x80);
    VideoFrame video;
    video.format = 1;
    video.width = 16;
    video.height = 8;
    video.sourceKind = 1;
    video.size = static_cast<int32_t>(pixels.size());
    video.data = pixels.data();
    for (int i = 0; i < 3; ++i) engine_->DeliverVideoFrame("dshow:cam#3A1", video);
    EXPECT_TRUE(AdvanceUntil([&] { return coreViewer->ReceivedOf(avcore::Delivery::Kind::kVideo).size() >= 3; }));
    coreViewer->Logout();
}

}  // namespace
