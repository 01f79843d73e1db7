// The SDK object itself: its initial state, the one process-wide instance, Release, the simple setters and the
// stored listeners, and the local engine's device-change registration.
#include <gtest/gtest.h>
#include <util/base.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "RecordingLiveControl.h"
#include "SdkProbe.h"
#include "common/ObsExt.h"
#include "libVKLive_qb/impl/CVKLiveQb.h"
#include "libim/IMTypes.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

// The SDK object itself, with the live-message sender's fields its Release test looks at.
class QbProbe : public CVKLiveQb {
public:
    using VelkanLiveSDKImpl::m_liveMsgLock;
    using VelkanLiveSDKImpl::m_liveMsgQuit;
    using VelkanLiveSDKImpl::m_liveMsgSignal;
    using VelkanLiveSDKImpl::stopping;
};

// Keeps each message as a copy cut to the given size, so the text need not end in a zero byte,
// along with the user data of the latest call.
class QuestionListener : public ILiveQuestionEvent {
public:
    void OnReceiveLiveMessage(const char* data, int size, void* userData) override {
        texts.emplace_back(data, size);
        lastUserData = userData;
    }
    std::vector<std::string> texts;
    void* lastUserData = nullptr;
};

// Puts the text or group id of all four callbacks into one vector, so a single comparison checks
// both the content and the order of the calls.
class ImListener : public TVelkanExIMCallback {
public:
    void onTextMessage(const IMSender*, const char* text) override { texts.push_back(text); }
    void onCustomMessage(const IMSender*, const IMCustomMsg* msg) override { texts.push_back(msg->data); }
    void onGroupReportMessage(int, const char* groupId, int) override { texts.push_back(groupId); }
    void onGroupTipsMessage(const char* groupId, int, int) override { texts.push_back(groupId); }
    std::vector<std::string> texts;
};

// Does nothing; the tests only compare its address with the stored one.
void NoticeFn(const char*, AVDeviceType, bool, void*) {}

class SdkObjectTest : public ::testing::Test {
protected:
    // The engine is process-wide. Left in place, the recording engine would answer in later tests
    // that expect none.
    void TearDown() override { SetLiveControl(nullptr); }
    std::shared_ptr<RecordingLiveControl> InstallEngine() {
        auto engine = std::make_shared<RecordingLiveControl>();
        SetLiveControl(engine);
        return engine;
    }
};

TEST_F(SdkObjectTest, FreshObjectAnswersInitialStateAndLogLevel) {
    SdkProbe sdk;
    EXPECT_EQ(0x40009, sdk.getSdkState());
    // The level is asked for through the object and through the free function, and both must agree
    // on 300.
    EXPECT_EQ(300, sdk.GetLogLevel());
    EXPECT_EQ(300, _getLogLevel());
    EXPECT_EQ(-1, sdk.m_micLinkNumber.load());
    EXPECT_EQ(100.0f, sdk.m_pullVolume.load());
    EXPECT_EQ(1, sdk.m_rcValue.load());
    EXPECT_EQ(1, sdk.m_configValue.load());
    EXPECT_FALSE(sdk.stopping.load());
}

TEST_F(SdkObjectTest, GetInstanceGivesOneObjectToManyThreads) {
    std::vector<VelkanLiveSDK*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector keeps its size, so no lock is needed;
    // the joins come before the results are read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = VelkanLiveSDK::getInstance(); });
    for (auto& t : threads) t.join();
    const std::set<VelkanLiveSDK*> distinct(seen.begin(), seen.end());
    ASSERT_EQ(1u, distinct.size());
    // Eight null pointers would also make a set of one, so the size check alone does not prove
    // that an object was returned.
    EXPECT_NE(nullptr, *distinct.begin());
    // The instance is handed out as the base type but must really be a CVKLiveQb.
    EXPECT_NE(nullptr, dynamic_cast<CVKLiveQb*>(*distinct.begin()));
}

TEST_F(SdkObjectTest, ReleaseStopsWakesTheSenderUninitialisesImAndAnswersZero) {
    QbProbe sdk;
    std::atomic<bool> woken{false};
    // Plays the part of the sender thread. Its wait ends on m_liveMsgQuit, so Release has to set
    // that flag and not merely signal.
    std::thread sender([&] {
        std::unique_lock<std::mutex> lock(sdk.m_liveMsgLock);
        sdk.m_liveMsgSignal.Wait(lock, [&] { return sdk.m_liveMsgQuit.load(); });
        woken = true;
    });
    LogCapture log;
    EXPECT_EQ(0, sdk.Release());
    // Returns only once the wait has ended, so a Release that failed to wake the sender would hang
    // the test here.
    sender.join();
    EXPECT_TRUE(woken.load());
    EXPECT_TRUE(sdk.stopping.load());
    // Both lines are expected because the CVKLiveQb override also runs the base class Release.
    EXPECT_TRUE(log.Contains("CVKLiveQb::Release()"));
    EXPECT_TRUE(log.Contains("VelkanLiveSDKImpl::Release()."));
    EXPECT_TRUE(log.Contains("im::Uninit:"));
}

TEST_F(SdkObjectTest, DeviceChangeRegistrationHandsTheTrampolineAndTheObjectToTheEngine) {
    auto engine = InstallEngine();
    SdkProbe sdk;
    int user = 0;
    sdk.SetDeviceChangeCallback(&NoticeFn, &user);
    const RecordingLiveControl::Callback reg = engine->DeviceChangeRegistration();
    ASSERT_NE(nullptr, reg.fn);
    // The engine carries the object as a void pointer, so the address must be that of the
    // VelkanLiveSDKImpl part. The cast matters because a base part may lie at another address than
    // the whole object.
    EXPECT_EQ(static_cast<VelkanLiveSDKImpl*>(&sdk), reg.userData);
    engine->RaiseDeviceChange("dshow:cam#3A1", 4, 1);
    // Lets the raised change arrive before the notices are read.
    engine->Flush();
    ASSERT_EQ(1u, sdk.notices.size());
    EXPECT_EQ("dshow:cam#3A1", sdk.notices[0].id);
    EXPECT_EQ(4, sdk.notices[0].type);
    EXPECT_EQ(1, sdk.notices[0].state);
    // The caller's function and user data are kept in the SDK's own listeners; the engine only
    // gets the trampoline and the object.
    EXPECT_EQ(&NoticeFn, sdk.m_listeners.deviceChange().fn);
    EXPECT_EQ(&user, sdk.m_listeners.deviceChange().userData);
}

TEST_F(SdkObjectTest, DeviceChangeRegistrationSurvivesAnEngineException) {
    auto engine = InstallEngine();
    engine->ThrowOnDeviceChangeRegistration(true);
    SdkProbe sdk;
    int user = 0;
    EXPECT_NO_THROW(sdk.SetDeviceChangeCallback(&NoticeFn, &user));
    // Shows that the engine was really called, so the exception was met and held back rather than
    // avoided. The listener is stored all the same.
    EXPECT_EQ(1u, engine->CallsTo("setDeviceChangeCallback").size());
    EXPECT_EQ(&NoticeFn, sdk.m_listeners.deviceChange().fn);
    EXPECT_EQ(&user, sdk.m_listeners.deviceChange().userData);
}

TEST_F(SdkObjectTest, DeviceChangeRegistrationWithoutAnEngineOnlyStores) {
    SdkProbe sdk;
    int user = 0;
    sdk.SetDeviceChangeCallback(&NoticeFn, &user);
    EXPECT_EQ(&NoticeFn, sdk.m_listeners.deviceChange().fn);
}

TEST_F(SdkObjectTest, ConfigValueIsStoredAndTheEnginesAnswerReturned) {
    auto engine = InstallEngine();
    engine->SetResult("setConfigValue", 7);
    SdkProbe sdk;
    // The engine's answer 7 differs from the value 3 passed in, so a result that merely echoed the
    // argument would fail.
    EXPECT_EQ(7, sdk.SetConfigValue(3));
    EXPECT_EQ(3, sdk.m_configValue.load());
    const auto calls = engine->CallsTo("setConfigValue");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("3", calls[0].args.at(0));
    SetLiveControl(nullptr);
    // With no engine the answer is -1, yet the new value is stored, so -1 does not mean that the
    // call changed nothing.
    EXPECT_EQ(-1, sdk.SetConfigValue(5));
    EXPECT_EQ(5, sdk.m_configValue.load());
}

TEST_F(SdkObjectTest, ReservedSlotsHaveNoEffect) {
    SdkProbe sdk;
    // Created after the SDK object, so lines logged while that is built do not count against the
    // empty log expected below.
    LogCapture log;
    EXPECT_EQ(0, sdk.Reserved41(1, 2, 3, 4));
    EXPECT_EQ(0, sdk.Reserved42());
    sdk.Reserved43(5, 6);
    sdk.Reserved107(7);
    sdk.Reserved109(9);
    sdk.Reserved120(1, 2, 3, 4);
    EXPECT_EQ(0x40009, sdk.getSdkState());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SdkObjectTest, SimpleSettersStoreTheirValues) {
    SdkProbe sdk;
    sdk.SetEnvMode(3);
    sdk.SetBizType(12);
    EXPECT_EQ(3, sdk.m_env.load());
    EXPECT_EQ(12, sdk.m_bizType.load());
    LogCapture log;
    sdk.SetLiveRoomEventCallback(nullptr);
    // Only the start of the printed pointer is checked, as the rest depends on how the platform
    // writes a null pointer.
    EXPECT_TRUE(log.Contains("SetLiveRoomEventCallback:0x"));
    EXPECT_EQ(nullptr, sdk.m_listeners.roomEvent());
    int code = 0;
    sdk.SetDisConnectCallBack([&](int c, const char*) { code = c; });
    SdkCompletion disconnect = sdk.m_listeners.disconnect();
    // Stops the test before an empty callback could be called.
    ASSERT_TRUE(disconnect);
    disconnect(8209, "stream disconnected");
    EXPECT_EQ(8209, code);
}

TEST_F(SdkObjectTest, NullQuestionListenerKeepsThePreviousOneAndItsUserData) {
    SdkProbe sdk;
    QuestionListener listener;
    int user = 0;
    sdk.SetLiveQuestionCallback(&listener, &user);
    // Null is ignored as a whole: the earlier listener stays and its user data is not overwritten
    // by the null beside it.
    sdk.SetLiveQuestionCallback(nullptr, nullptr);
    sdk.onReceiveLiveMessage("quiz", 4);
    ASSERT_EQ(1u, listener.texts.size());
    EXPECT_EQ("quiz", listener.texts[0]);
    EXPECT_EQ(&user, listener.lastUserData);
    // Null data with a size, and data with a size of zero, are both dropped before the listener is
    // reached, so the count stays at one.
    sdk.onReceiveLiveMessage(nullptr, 4);
    sdk.onReceiveLiveMessage("x", 0);
    EXPECT_EQ(1u, listener.texts.size());
}

TEST_F(SdkObjectTest, NullImListenerDropsImMessages) {
    SdkProbe sdk;
    ImListener listener;
    IMSender sender{};
    IMCustomMsg custom{};
    // snprintf cuts the text to the size of the field and always ends it with a zero, which the
    // listener needs to read it as a string.
    std::snprintf(custom.data, sizeof(custom.data), "%s", "custom");
    sdk.SetIMCallback(&listener);
    sdk.onTextMsg(sender, "hello");
    sdk.onCustomMsg(sender, custom);
    sdk.onGroupReportMessage(1, "g1", 0);
    sdk.onGroupTipsMessage("g2", 1, 3);
    EXPECT_EQ((std::vector<std::string>{"hello", "custom", "g1", "g2"}), listener.texts);
    // Here null does remove the listener, unlike in SetLiveQuestionCallback, where it leaves the
    // previous one in place.
    sdk.SetIMCallback(nullptr);
    sdk.onTextMsg(sender, "dropped");
    sdk.onCustomMsg(sender, custom);
    sdk.onGroupReportMessage(1, "g1", 0);
    sdk.onGroupTipsMessage("g2", 1, 3);
    // Still the four messages from before: all four callbacks cope with a missing listener and
    // drop what arrives.
    EXPECT_EQ(4u, listener.texts.size());
}

}  // namespace
