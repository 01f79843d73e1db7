// The room engine's playing on the vendor road, its stream-update reports and the pause and resume of a pushing
// stream, over a scripted vendor adapter and the process's store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive/StoreTestSupport.h"

namespace {

using onair_test::LogCapture;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;

// Adds the stream id to the recorded error, so a test can tell which play a failed room entry is
// reported for.
class ErrorRecordingLiveHandler : public onair_test::RecordingLiveHandler {
public:
    void onError(int code, const char* text, const char* streamId) override {
        log.Add("error:" + std::to_string(code) + ":" + text + ":" + streamId);
    }
};

class CVKLivePlayTest : public onair_test::RoomEngineTest {
protected:
    void SetUp() override {
        RoomEngineTest::SetUp();
        SelectVendor();
        live().setRoomHandler(&roomHandler);
        live().setLiveHandler(&errors);
        CVKLiveTestAccess::SetUserId(*engine, "me");
        business->setRoomMergeType(2);
    }
    // The store belongs to the process, so the streams a test put in are taken out by id;
    // otherwise later tests would find them.
    void TearDown() override {
        for (const std::string& id : held) {
            store->findStream([&id](const CStream& s) { return s.idText() == id; }, true);
        }
        business->reset();
        RoomEngineTest::TearDown();
    }
    // Puts a pulled stream into the store and notes its id for TearDown. The store's first list is
    // for pushed streams and the second for pulled ones, hence the nullptr here and the reverse
    // order in the publish test. The caller shares the stream object with the store and can read
    // the road chosen for it.
    std::shared_ptr<CStream> HoldPull(int sid, const std::string& uid = "them") {
        auto stream = onair_test::PullStream(sid, uid);
        const VKLIVE_INTER::Streams list{stream};
        store->updateStream(nullptr, &list, true);
        held.push_back(stream->idText());
        return stream;
    }

    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
    CInternalStore* store = CInternalStore::getInstance();
    ErrorRecordingLiveHandler errors;
    std::vector<std::string> held;
};

TEST_F(CVKLivePlayTest, RoadFollowsRoleMeetingAndBypass) {
    struct Row {
        int role, meeting, byPass;
        bool rtc;
    };
    // Only role 2 outside a meeting with bypass 1 leaves the vendor road. Each other row changes
    // one of the three values, and that alone is enough to bring the play to the vendor.
    const Row rows[] = {{2, 0, 1, false}, {2, 1, 1, true}, {1, 0, 1, true}, {2, 0, 0, true}};
    int sid = 500;
    // Already being in the vendor's room keeps an EnterRoom call out of these plays.
    CVKLiveTestAccess::SetInMergeRoom(*engine, true);
    for (const Row& row : rows) {
        CVKLiveTestAccess::SetRoom(*engine, row.role, row.meeting, row.byPass);
        auto stream = HoldPull(++sid);
        api->ClearCalls();
        // Off the vendor road this play fails with -1, yet the stream has still been marked with
        // road 1, which the last check reads.
        const int result = live().startPlay(stream->idText().c_str(), 0, nullptr);
        EXPECT_EQ(row.rtc ? 0 : -1, result) << sid;
        EXPECT_EQ(row.rtc ? 1u : 0u, api->CallsOf("startPlay").size()) << sid;
        EXPECT_EQ(row.rtc ? 2 : 1, stream->pullRoad()) << sid;
    }
}

TEST_F(CVKLivePlayTest, RtcPlayEntersTheVendorRoomAndAsksForThePlayBeforeTheEntryAnswers) {
    CVKLiveTestAccess::SetRoom(*engine, 2, 1, 0, 777);
    auto stream = HoldPull(601);
    // Returns 0 although the room entry has not been answered: the play is asked for right behind
    // EnterRoom, without waiting.
    EXPECT_EQ(0, live().startPlay("601", 0, nullptr));
    EXPECT_EQ((std::vector<std::string>{"EnterRoom", "startPlay"}), api->CallNames());
    EXPECT_EQ("777", api->CallsOf("EnterRoom").at(0).args.at(1));
    EXPECT_EQ((std::vector<std::string>{"601", "msid601"}), api->CallsOf("startPlay").at(0).args);
    LogCapture log;
    // The entry fails only now, after startPlay has reported success, so the failure can reach the
    // client only through onError, with the stream's id.
    onair_test::RoomEngineHarness::OnVendorThread([&] { api->Complete("EnterRoom", -9, "no"); });
    EXPECT_EQ(std::vector<std::string>{"error:-9:merge enterRoom error.:601"}, errors.log.Events());
    EXPECT_TRUE(log.Contains("merge.enterRoom sId:601 ec:-9"));
    EXPECT_TRUE(api->CallsOf("stopPlay").empty());  // the play already asked for stays
}

// A play the vendor refuses (its stream information unreadable) is the caller's failure, and the stream is not left
// marked as pulled: a later play that the vendor takes goes through.
TEST_F(CVKLivePlayTest, APlayTheVendorRefusesFails) {
    CVKLiveTestAccess::SetRoom(*engine, 1, 0, 1);
    CVKLiveTestAccess::SetInMergeRoom(*engine, true);
    HoldPull(603);
    api->ScriptResult("startPlay", -1);
    LogCapture log;
    EXPECT_EQ(-1, live().startPlay("603", 0, nullptr));
    EXPECT_TRUE(log.Contains("sdk:startPlay RTC sId:603 refused by the vendor"));
    api->ScriptResult("startPlay", 0);
    // A stream still marked as pulled would not be asked for again; the count of two vendor calls
    // shows that the second play went through.
    EXPECT_EQ(0, live().startPlay("603", 0, nullptr));
    EXPECT_EQ(2u, api->CallsOf("startPlay").size());
}

TEST_F(CVKLivePlayTest, UnknownStreamFailsEveryPlayOperation) {
    EXPECT_EQ(-1, live().startPlay("404", 0, nullptr));
    EXPECT_EQ(-1, live().stopPlay("404"));
    EXPECT_EQ(-1, live().pausePlay("404"));
    EXPECT_EQ(-1, live().resumePlay("404"));
    // The lookup in the store comes first, so an unknown id fails before the vendor or its room is
    // touched.
    EXPECT_TRUE(api->Calls().empty());
}

TEST_F(CVKLivePlayTest, StopPlayStopsTheVendorPlayByMsidAndPauseChangesNothing) {
    CVKLiveTestAccess::SetRoom(*engine, 1, 0, 1);
    CVKLiveTestAccess::SetInMergeRoom(*engine, true);
    HoldPull(602);
    ASSERT_EQ(0, live().startPlay("602", 0, nullptr));
    // Pause and resume answer 0 without ending the play: the stopPlay that follows still finds it
    // and names it to the vendor by msid alone, where startPlay gives the id and the msid.
    EXPECT_EQ(0, live().pausePlay("602"));
    EXPECT_EQ(0, live().resumePlay("602"));
    EXPECT_EQ(0, live().stopPlay("602"));
    EXPECT_EQ((std::vector<std::string>{"msid602"}), api->CallsOf("stopPlay").at(0).args);
}

TEST_F(CVKLivePlayTest, ListReportSkipsOwnStreamsRefusesRepeatsAndReportsAgainAfterStopPlay) {
    CVKLiveTestAccess::SetRoom(*engine, 1, 0, 1);
    CVKLiveTestAccess::SetInMergeRoom(*engine, true);
    auto own = HoldPull(700, "me");
    auto other = HoldPull(701);
    // A report with nothing left after filtering is still delivered, with a count of 0.
    engine->reportStreamUpdate(1, VKLIVE_INTER::Streams{own});
    LogCapture log;
    engine->reportStreamUpdate(1, VKLIVE_INTER::Streams{own, other});
    // 701 was already reported as added, so the repeat is filtered out and the count is 0 again.
    // Playing and stopping it clears that mark, and the same report then counts 1.
    engine->reportStreamUpdate(1, VKLIVE_INTER::Streams{other});
    EXPECT_TRUE(log.Contains("stream.update has(1) cb ui stream updated (add). idx:0/1 T:1 701/'sn701'"));
    ASSERT_EQ(0, live().startPlay("701", 0, nullptr));
    ASSERT_EQ(0, live().stopPlay("701"));
    engine->reportStreamUpdate(1, VKLIVE_INTER::Streams{other});
    EXPECT_EQ((std::vector<std::string>{"streams:1:0", "streams:1:1", "streams:1:0", "streams:1:1"}),
              roomHandler.log.Events());
}

TEST_F(CVKLivePlayTest, SingleReportLetsOneRepeatThroughAndRefusesNull) {
    auto other = HoldPull(710);
    // Six reports follow but only four events are expected. After this list report one of the two
    // repeats by pointer gets through and the other is refused, and the null pointer gives
    // nothing. The removal and the add after it are both delivered.
    engine->reportStreamUpdate(1, VKLIVE_INTER::Streams{other});
    engine->reportStreamUpdate(1, other->pullInfo());
    engine->reportStreamUpdate(1, other->pullInfo());
    engine->reportStreamUpdate(1, std::shared_ptr<VKLIVE_INTER::PullStreamInfo>());
    engine->reportStreamUpdate(2, *other->pullInfo());
    engine->reportStreamUpdate(1, *other->pullInfo());
    EXPECT_EQ((std::vector<std::string>{"streams:1:1", "streams:1:1", "streams:2:1", "streams:1:1"}),
              roomHandler.log.Events());
}

TEST_F(CVKLivePlayTest, PausePublishAsksTheVendorByKindOnlyForAPushingStream) {
    auto stream = onair_test::PushStream(801, 2001);
    stream->setPublishName("key801");
    const VKLIVE_INTER::Streams list{stream};
    store->updateStream(&list, nullptr, true);
    held.push_back(stream->idText());
    // The stream is in the store but not pushing yet, which gives the same -3001 as the unknown
    // key further down.
    EXPECT_EQ(-3001, live().pausePublish("key801", 2));
    stream->pushing(nullptr);
    EXPECT_EQ(0, live().pausePublish("key801", 2));
    EXPECT_EQ(0, live().resumePublish("key801", 1));
    EXPECT_EQ(-3001, live().resumePublish("nokey", 1));
    // The client names the stream by its publish key, but the vendor gets the stream id, 801. The
    // kind is translated on the way: 2 becomes 4, the type the camera has in these tests, and 1
    // stays 1 for the microphone.
    EXPECT_EQ((std::vector<std::string>{"801", "4"}), api->CallsOf("pausePublish").at(0).args);
    EXPECT_EQ((std::vector<std::string>{"801", "1"}), api->CallsOf("resumePublish").at(0).args);
}

}  // namespace
