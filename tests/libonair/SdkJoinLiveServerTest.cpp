// The anchor's join-live agreement (command 108) on the core road: the push-stream application against the loopback
// back end, then the core library's server and room login through its stand-in, and the one agreement event.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveServerFixture.h"
#include "QuietRoomEvent.h"
#include "SdkProbe.h"
#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "libim/IMLiveSysMsg.h"
#include "support/ReplyGate.h"

namespace {

using namespace onair_test::backend;

using namespace NS_VelkanliveSdk;
using onair_test::SdkProbe;
using onair_test::Waiter;
using vktest::ServerReply;

// A successful answer granting exactly one push stream. Its streamId 55 comes back as the second
// LoginRoom argument in the tests below.
constexpr char kOneStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/g55","streamType":2001,"streamName":"g55","streamId":55}],"pullStreams":[]}})";

// Keeps each join-live answer as "result:user", so an agreement from "anchor" reads "1:anchor".
// The lock lets a callback on another thread append while the test reads, and Calls returns a copy
// for the same reason.
class RespondLog : public onair_test::QuietRoomEvent {
public:
    void OnJoinLiveRespond(int result, const char* from) override {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::to_string(result) + ":" + from);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Drives the SDK without entering a room: SetUp plants the room text id, user id and room info
// that an entry would otherwise supply, and the tests then hand system messages straight to
// onSysMsg.
class SdkJoinLiveServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        avcore::AvCoreHub::Instance().Reset();
        VKL::AVCORE::SetRoomCallback(&sdk_);
        ASSERT_EQ(0, VKL::AVCORE::Init(1, "", 0));
        sdk_.SetLiveRoomEventCallback(&events_);
        sdk_.setRoomTextId("R1");
        sdk_.m_userId = "guest";
        LiveRoomInfo room;
        room.roomId = 77;
        room.msu = "10.1.1.1";
        room.msp = 1935;
        room.masterId = "anchor";
        lr->setRoomInfo(room);
    }
    void TearDown() override {
        // Requests must end before the hub is reset, or a late answer could still log in to a hub
        // already cleared for the next test.
        Waiter::WaitRequestsEnded();
        avcore::AvCoreHub::Instance().Reset();
        LiveServerFixture::TearDown();
    }
    // The sender's user id is what the agreement event later reports as its origin, hence
    // "1:anchor".
    void Agree() {
        IMSender sender{};
        std::snprintf(sender.userId, sizeof(sender.userId), "%s", "anchor");
        const IMLiveSysMsg msg(108);
        sdk_.onSysMsg(sender, &msg);
    }
    // The order matters: the login follows from the answer to the application, so the hub is
    // drained only after the requests have ended.
    void Settle() {
        Waiter::WaitRequestsEnded();
        avcore::AvCoreHub::Instance().Drain();
    }
    // Arguments of the latest such call, or an empty list if there was none, so a missing call
    // fails the comparison instead of reading past the end.
    static std::vector<std::string> Args(const std::string& call) {
        const auto calls = avcore::AvCoreHub::Instance().CallsOf(call);
        return calls.empty() ? std::vector<std::string>{} : calls.back().args;
    }

    SdkProbe sdk_;
    RespondLog events_;
};

TEST_F(SdkJoinLiveServerTest, OneGrantedStreamLogsInToTheMicLinkServerAndAgreesOnce) {
    Reply(kApplyPath, kOneStream);
    sdk_.SetJoinLiveInfo("10.0.0.9:5000");
    Agree();
    Settle();
    EXPECT_EQ("liveId=R1&streamType=2001", server.RequestsTo(kApplyPath).at(0).body);
    // The address given to SetJoinLiveInfo wins over the room's media server and is passed on
    // unchanged.
    EXPECT_EQ((std::vector<std::string>{"10.0.0.9:5000", "other"}), Args("SetServerInfo"));
    EXPECT_EQ((std::vector<std::string>{"77", "55", "2", "2"}), Args("LoginRoom"));
    EXPECT_EQ((std::vector<std::string>{"1:anchor"}), events_.Calls());
    EXPECT_EQ(1, sdk_.LM.load());
    EXPECT_FALSE(sdk_.joining.load());

    // A second agreement while logged in raises at once (step 5), without another login.
    Agree();
    Settle();
    EXPECT_EQ(1u, avcore::AvCoreHub::Instance().CallsOf("LoginRoom").size());
    EXPECT_EQ((std::vector<std::string>{"1:anchor", "1:anchor"}), events_.Calls());
}

TEST_F(SdkJoinLiveServerTest, WithoutAMicLinkAddressTheMediaServerServesAndARoundMakesRoleThree) {
    vktest::ReplyGate gate;
    // Holding the answer keeps the application pending, so message 109 is certain to arrive
    // between the agreement and the login.
    server.RouteHandler("POST", kApplyPath, gate.Hold(ServerReply::Text(kOneStream, 200, "application/json")));
    Agree();
    ASSERT_TRUE(gate.WaitForHeld(1));
    LiveSysMsgRound round(109);
    round.sid = "someone";
    IMSender sender{};
    sdk_.onSysMsg(sender, &round);
    gate.Open();
    Settle();
    EXPECT_EQ((std::vector<std::string>{"10.1.1.1:1935;", "other"}), Args("SetServerInfo"));
    // The last argument is 3 here and 2 in the test without the round message; the other three are
    // the same.
    EXPECT_EQ((std::vector<std::string>{"77", "55", "2", "3"}), Args("LoginRoom"));
}

TEST_F(SdkJoinLiveServerTest, FailedApplicationRaisesNothing) {
    // Two ways to fail: an error code, and a success code with no push stream in it.
    for (const char* reply : {R"({"code":"1","message":"no"})",
                              R"({"code":"0","data":{"direction":1,"pushStreams":[],"pullStreams":[]}})"}) {
        SCOPED_TRACE(reply);
        Reply(kApplyPath, reply);
        Agree();
        Settle();
        EXPECT_TRUE(events_.Calls().empty());
        EXPECT_EQ(0, sdk_.m_joinStep.load());
        EXPECT_TRUE(avcore::AvCoreHub::Instance().CallsOf("LoginRoom").empty());
    }
    // With a mic-link login already made the agreement stands.
    {
        std::lock_guard<std::mutex> lock(sdk_.m_micLinkLock);
        // An empty stream info is enough, as its presence alone counts. The route still gives the
        // last reply, without a stream, yet the event is raised.
        sdk_.m_micLinkStreamInfo = std::make_shared<StreamInfoEx>();
    }
    Agree();
    Settle();
    EXPECT_EQ((std::vector<std::string>{"1:anchor"}), events_.Calls());
}

// Each agreement lacks one condition: first the room id, then, with the id restored, the callback.
// Neither may even send the application.
TEST_F(SdkJoinLiveServerTest, AgreementNeedsARoomAndTheCallback) {
    Reply(kApplyPath, kOneStream);
    sdk_.setRoomTextId("");
    Agree();
    sdk_.setRoomTextId("R1");
    sdk_.SetLiveRoomEventCallback(nullptr);
    Agree();
    Settle();
    EXPECT_TRUE(server.RequestsTo(kApplyPath).empty());
}

}  // namespace
