// Pulling streams through the SDK object: the CDN player's set-up, the routes by direction, role, meeting and large
// room, the stops, the change of level, the pull volume, the room's pull list and the player library's status, frame
// and live-message functions. CDN addresses point at a closed local port: the players only try to connect.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LiveRequestTestSupport.h"
#include "LogCapture.h"
#include "QuietRoomEvent.h"
#include "SdkProbe.h"
#include "common/LibraryThreads.h"
#include "libVkLiveSdk/Analytics.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"
#include "support/PollUntil.h"
#include "support/ThreadCount.h"
#include "support/UnusedPort.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using playersdk::PlayerControls;

// Checks how the SDK object chooses a route for a pulled stream and drives its player, mostly by
// comparing the recorded list of player calls with the expected one. A test adds a record, starts
// it, clears the recording and then looks at the calls of the next step alone. Status, frame and
// live-message functions are called directly with made-up input, so no server is needed. This
// struct holds what the client's status callback got; its mutex is there because players report
// from their own threads as well.
struct StatusSeen {
    std::mutex mutex;
    std::vector<int> statuses;
    std::string userId;
    std::string streamName;
};

void OnStatus(int status, const char* userId, const char* streamName, void* userData) {
    auto* seen = static_cast<StatusSeen*>(userData);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->statuses.push_back(status);
    seen->userId = userId;
    seen->streamName = streamName;
}

// Keeps the latest stream update and a count of all of them, so a test can tell a missing notice
// from one with an empty list.
class RoomEvents : public onair_test::QuietRoomEvent {
public:
    void OnStreamUpdated(RoomStreamUpdateType type, const char* roomId, const RoomStreamInfo* streams,
                         int count) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        lastType = type;
        lastRoom = roomId;
        lastCount = count;
        // Each update replaces the names of the one before; they are copied because the array
        // belongs to the caller.
        names.clear();
        for (int i = 0; i < count; ++i) names.emplace_back(streams[i].streamId);
    }
    std::mutex mutex;
    int calls = 0;
    int lastType = 0;
    // Starts at -1, which no real update gives, so a count of 0 proves that an update arrived.
    int lastCount = -1;
    std::string lastRoom;
    std::vector<std::string> names;
};

// Takes no lock: the test that uses it calls the player's message function from its own thread.
class Questions : public ILiveQuestionEvent {
public:
    void OnReceiveLiveMessage(const char* data, int size, void* userData) override {
        texts.emplace_back(data, static_cast<size_t>(size));
        lastUserData = userData;
    }
    std::vector<std::string> texts;
    void* lastUserData = nullptr;
};

class SdkPullStreamTest : public ::testing::Test {
protected:
    // The name the player layer gives its players' threads.
    static constexpr char kPlayerThread[] = "player";
    // The longest time TearDown waits for the players to end, 20 s; normally the poll ends much
    // sooner.
    static constexpr uint64_t kSettleMs = 20'000;

    void SetUp() override {
        onair_test::ResetLiveRequest();
        // The reset comes before the sink and the recording are set, so both start from a fresh
        // state.
        PlayerControls::Instance().Reset();
        PlayerControls::Instance().SetAudioSink([](const playersdk::Samples&) {});
        PlayerControls::Instance().RecordPlayerCalls(true);
        // The starting point of the route choice: role 1, in a meeting, not a large room. Tests
        // that need another route change these values after this.
        sdk_.m_role.store(1);
        sdk_.m_meeting.store(true);
        sdk_.m_downFlag.store(0);
        sdk_.m_pullVolume.store(100.0f);
    }
    void TearDown() override {
        // Letting the records go starts the end of their players, which the poll below then waits
        // for.
        onair_test::ResetLiveRequest();
        // The test's players end before the next test records calls: a player still trying its closed port may hold
        // its stream's record in a status function right now and hand its last reference to the library's threads
        // after this, whose release stops the player. Nothing is left once no player thread runs and the library's
        // threads have no work (players start only from that work, and that work only from players).
        const auto settled = [] {
            VKLIVE_COMMON::LibraryThreads().Join();
            // The player threads are counted twice on purpose. With none at first, only library
            // work could still start one; Running() at 0 shows that this work is over, and the
            // second count catches a player it started in between.
            return test_support::ProcessThreadsNamed(kPlayerThread) == 0 &&
                   VKLIVE_COMMON::LibraryThreads().Running() == 0 &&
                   test_support::ProcessThreadsNamed(kPlayerThread) == 0;
        };
        EXPECT_TRUE(vktest::PollUntil(settled, kSettleMs)) << test_support::ProcessThreadNames();
        PlayerControls::Instance().Reset();
    }
    // A stream whose RTMP addresses point at the closed port.
    std::shared_ptr<PushStreamInfo> Add(const std::string& sn, int sid, int di, int dm = 0, int e720 = 0) {
        // The parameters are what the route and the player's settings depend on: di the direction,
        // dm the silent flag, e720 whether level 1 exists. The rest is the same for all streams,
        // apart from the user id, which is made from the name.
        PushStreamInfo s;
        s.sn = sn;
        s.uid = "u-" + sn;
        s.sid = sid;
        s.st = 3001;
        s.di_v2 = di;
        s.dm = dm;
        s.t = 1;
        s.dn = Host();
        s.can = "live";
        s.e720 = e720;
        return LiveRequest::getInstance()->streamInfoAdd(s);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_.Port()); }
    std::string Url(const std::string& sn) const { return "rtmp://rtmp." + Host() + "/live/" + sn; }
    static std::vector<std::string> Calls() { return PlayerControls::Instance().PlayerCalls(); }
    // Switching the recording on again empties the list, which is why a call named for clearing
    // passes true.
    static void ClearCalls() { PlayerControls::Instance().RecordPlayerCalls(true); }

    // Supplies the local port that nobody listens on, so a player's attempts to connect fail
    // quickly and without outside traffic.
    vktest::UnusedPort port_;
    onair_test::SdkProbe sdk_;
};

// The settings every new player gets, in order (volume steps aside).
std::vector<std::string> SetUpCalls(const std::string& url, const std::vector<std::string>& volumes) {
    // Timeout and retry settings stand before the address and Play(), so they are in force from
    // the first attempt to connect.
    std::vector<std::string> calls = {"OnStatus", "SetCallback(0,0)", "SetTimeout(20000)", "SetForceRetry(1)",
                                      "SetMaxRetryTimes(100000)"};
    // The volume calls depend on the pull volume and the silent flag, so the caller gives them; an
    // empty list means that no volume was set.
    calls.insert(calls.end(), volumes.begin(), volumes.end());
    calls.insert(calls.end(), {"Attach(" + url + ")", "SetLiveQuestionCallback", "Play()"});
    return calls;
}

TEST_F(SdkPullStreamTest, CdnStartSetsThePlayerUpInOrderAndHandsTheHostAsPingTarget) {
    auto info = Add("s1", 11, 0);
    LogCapture log;
    ASSERT_EQ(0, sdk_.StartPullStream("s1", LIVE_STREAM_TC_ORIGINAL));
    // The player's volume is a tenth of the pull volume: the 100 from SetUp becomes SetVolume(10).
    EXPECT_EQ(SetUpCalls(Url("s1"), {"SetVolume(10)"}), Calls());
    EXPECT_EQ(1, info->getPullRoad());
    ASSERT_NE(nullptr, info->getPlayer());
    EXPECT_EQ("rtmp." + Host(), LiveRequest::getInstance()->getPullHost());
    EXPECT_TRUE(log.Contains("sdk:startPullStream from CDN level:0 url:'" + Url("s1") + " old avPlay:0"));
    EXPECT_TRUE(log.Contains("sdk:startPullStream play success"));
    Analytics::Stats stats;
    // The start also registers the stream with the statistics, under its number 11.
    EXPECT_TRUE(Analytics::instance().getStats(11, &stats));

    // A second start on the playing record makes no new player.
    const auto player = info->getPlayer();
    ClearCalls();
    EXPECT_EQ(0, sdk_.StartPullStream("s1", LIVE_STREAM_TC_ORIGINAL));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(player, info->getPlayer());
}

// Each row gives the expected volume calls and the ending of the address. A pull volume of 50 with
// the silent flag gives SetVolume(5) and then SetVolume(0): the later call wins, so the stream
// stays silent.
TEST_F(SdkPullStreamTest, VolumeStepsAndLevelChoiceOfANewPlayer) {
    struct Case {
        float pullVolume;
        int dm;
        int e720;
        ELiveStreamTC level;
        std::vector<std::string> volumes;
        std::string suffix;
    };
    const Case cases[] = {
        {-1.0f, 0, 0, LIVE_STREAM_TC_ORIGINAL, {}, ""},                                // -1 leaves the volume alone
        {50.0f, 1, 0, LIVE_STREAM_TC_ORIGINAL, {"SetVolume(5)", "SetVolume(0)"}, ""},  // silent after the pull volume
        {-1.0f, 1, 0, LIVE_STREAM_TC_ORIGINAL, {"SetVolume(0)"}, ""},
        {-1.0f, 0, 1, LIVE_STREAM_TC_1, {}, "_720p"},  // the level asked for
        {-1.0f, 0, 0, LIVE_STREAM_TC_1, {}, ""},       // missing level: level 0
    };
    // Earlier streams are not stopped between rows, so each row takes a new number and name, from
    // v20 on.
    int sid = 20;
    for (const Case& c : cases) {
        const std::string sn = "v" + std::to_string(sid);
        Add(sn, sid++, 0, c.dm, c.e720);
        // Has to be set before the start, which reads it while setting the player up.
        sdk_.m_pullVolume.store(c.pullVolume);
        ClearCalls();
        ASSERT_EQ(0, sdk_.StartPullStream(sn.c_str(), c.level));
        // Level 1 adds _720p when the record has e720 set; without it the plain address is played.
        EXPECT_EQ(SetUpCalls(Url(sn) + c.suffix, c.volumes), Calls()) << sn;
    }
}

// Each row sets direction, meeting and role and expects a result and a pull road: 1 for a CDN
// player, 2 for the core library, 0 for none. Rows two and three share direction 1 and differ in
// meeting and role, which sends the viewer to the CDN.
TEST_F(SdkPullStreamTest, RoutesByDirectionRoleMeetingAndLargeRoom) {
    struct Case {
        int di;
        bool meeting;
        int role;
        int result;
        int road;
    };
    const Case cases[] = {
        {0, true, 1, 0, 1},                        // direction 0: CDN
        {1, true, 1, 0, 2},                        // direction 1: core library
        {1, false, 2, 0, 1},                       // a viewer outside a meeting: CDN
        {1, false, 1, 0, 2}, {5, true, 1, -1, 0},  // no direction
    };
    int sid = 40;
    for (const Case& c : cases) {
        const std::string sn = "r" + std::to_string(sid);
        auto info = Add(sn, sid, c.di);
        sdk_.m_meeting.store(c.meeting);
        sdk_.m_role.store(c.role);
        LogCapture log;
        EXPECT_EQ(c.result, sdk_.StartPullStream(sn.c_str(), LIVE_STREAM_TC_ORIGINAL)) << sn;
        EXPECT_EQ(c.road, info->getPullRoad()) << sn;
        // A player exists exactly on road 1; the core library plays its streams without one.
        EXPECT_EQ(c.road == 1, info->getPlayer() != nullptr) << sn;
        // Core-library streams are registered with the statistics too, not just those with a
        // player.
        if (c.road == 2) {
            Analytics::Stats stats;
            EXPECT_TRUE(Analytics::instance().getStats(static_cast<uint32_t>(sid), &stats));
        }
        if (c.result == -1) {
            EXPECT_TRUE(log.Contains("sdk:startPullStream unknow direction. sId:" + std::to_string(sid) + "/'" + sn +
                                     "' di:5"));
        }
        ++sid;
    }
    LogCapture log;
    // The message for an unknown stream also tells whether the live was joined, so the flag is set
    // to a known value first.
    sdk_.m_joinLive.store(false);
    EXPECT_EQ(-1, sdk_.StartPullStream("nope", LIVE_STREAM_TC_ORIGINAL));
    EXPECT_TRUE(log.Contains("sdk:startPullStream sId:'nope' no exist. no join live."));
    EXPECT_EQ(-1, sdk_.ChangePullStreamQuality("nope", LIVE_STREAM_TC_ORIGINAL));
    EXPECT_TRUE(log.Contains("sdk:ChangePullStreamQuality sId:'nope' no exist. no join live."));
}

TEST_F(SdkPullStreamTest, LargeRoomPlaysTheRoomAddressAndAnnouncesEachStreamOnce) {
    // With this flag at 1 a stream of direction 1, which would otherwise go to the core library,
    // is played by a CDN player.
    sdk_.m_downFlag.store(1);
    sdk_.setRoomTextId("room7");
    RoomEvents events;
    sdk_.SetLiveRoomEventCallback(&events);
    auto info = Add("big", 70, 1);
    LogCapture log;
    ASSERT_EQ(0, sdk_.StartPullStream("big", LIVE_STREAM_TC_ORIGINAL));
    // The address is made from the room's text id and the stream's type, not from the record's own
    // host and name.
    const std::string url = LiveRequest::getInstance()->getCdnPullUrl("room7", 3001);
    EXPECT_EQ(SetUpCalls(url, {"SetVolume(10)"}), Calls());
    EXPECT_EQ(1, info->getPullRoad());
    EXPECT_TRUE(log.Contains("m_downFlag==1 sdk:startPullStream +++player sId:70/'big' url:'" + url + "'"));
    EXPECT_TRUE(log.Contains("m_downFlag==1 sdk:startPullStream play success"));

    // A 4 x 2 picture at four bytes a pixel, 32 bytes; its content does not matter, just that a
    // first frame arrives.
    std::vector<uint8_t> pixels(4 * 2 * 4, 9);
    playersdk::Bitmap bitmap;
    bitmap.width = 4;
    bitmap.height = 2;
    bitmap.format = playersdk::kBitmapBgra;
    bitmap.size = static_cast<int32_t>(pixels.size());
    bitmap.data = pixels.data();
    // The frame function gets the record itself as its context. Two frames in a row must give one
    // notice: the first announces the stream and the second finds it announced.
    onair_test::SdkProbe::PlayerFrameFn(true, &bitmap, info.get());
    onair_test::SdkProbe::PlayerFrameFn(true, &bitmap, info.get());
    EXPECT_EQ(1, events.calls);
    EXPECT_EQ(ROOM_STREAM_ADDED, events.lastType);
    EXPECT_EQ("room7", events.lastRoom);
    EXPECT_EQ(std::vector<std::string>{"big"}, events.names);
    EXPECT_TRUE(log.Contains("bigroom firstframe streamname =big ."));

    // The stream reconnects under the same name: no second announcement.
    ASSERT_EQ(0, sdk_.StopPullStream("big"));
    // A new record with a new number, 71, under the old name. The count staying at 1 shows that
    // the SDK remembers announced streams by name.
    auto again = Add("big", 71, 1);
    ASSERT_EQ(0, sdk_.StartPullStream("big", LIVE_STREAM_TC_ORIGINAL));
    onair_test::SdkProbe::PlayerFrameFn(true, &bitmap, again.get());
    EXPECT_EQ(1, events.calls);
    // The listener is a local object, so the SDK lets go of it before it is destroyed.
    sdk_.SetLiveRoomEventCallback(nullptr);
}

TEST_F(SdkPullStreamTest, StopsByPullRoad) {
    auto cdn = Add("c1", 81, 0);
    ASSERT_EQ(0, sdk_.StartPullStream("c1", LIVE_STREAM_TC_ORIGINAL));
    ClearCalls();
    LogCapture log;
    EXPECT_EQ(0, sdk_.StopPullStream("c1"));
    // The status and frame functions are taken off before Stop(), so the ending player has no
    // client function left to call.
    EXPECT_EQ((std::vector<std::string>{"OnStatus(null)", "SetCallback(null)(0,0)", "Stop()"}), Calls());
    EXPECT_EQ(0, cdn->getPullRoad());
    EXPECT_NE(nullptr, cdn->getPlayer());  // the record keeps the stopped player
    EXPECT_FALSE(LiveRequest::getInstance()->streamInfoHas("c1"));
    EXPECT_TRUE(log.Contains("sdk:stopPullStream from CDN +++avPlayer sId:81/'c1'"));

    auto core = Add("a1", 82, 1);
    ASSERT_EQ(0, sdk_.StartPullStream("a1", LIVE_STREAM_TC_ORIGINAL));
    EXPECT_EQ(0, sdk_.StopPullStream("a1"));
    EXPECT_TRUE(log.Contains("sdk:stopPullStream stop AVC sId:82/'a1'"));
    // The core-library road has no player to stop, but the record's road goes back to 0 in the
    // same way.
    EXPECT_EQ(0, core->getPullRoad());

    Add("own", 83, 0);
    {
        // Puts the name on the list of the client's own pushes, under the lock that belongs to the
        // list.
        std::lock_guard<std::mutex> lock(sdk_.m_pusherListLock);
        sdk_.m_pusherList.push_back("own");
    }
    // The stream was added but not started, so it has no player. Being on the list of own pushes
    // makes the stop a success; the next stream, in the same state but not on the list, gets -1.
    EXPECT_EQ(0, sdk_.StopPullStream("own"));
    EXPECT_TRUE(log.Contains("sdk:stopPullStream from CDN sId:83/'own' avPlay:0  is self push"));
    Add("other", 84, 0);
    EXPECT_EQ(-1, sdk_.StopPullStream("other"));
    EXPECT_TRUE(log.Contains("sdk:stopPullStream from CDN sId:84/'other' avPlay:0 not pull stream di:0"));
    // Direction 7 belongs to no route, so the stop has nothing to act on.
    Add("odd", 85, 7);
    EXPECT_EQ(-1, sdk_.StopPullStream("odd"));
    EXPECT_TRUE(log.Contains("sdk:stopPullStream Unknow direction. sId:85/'odd' <@@@> di:7"));
    EXPECT_EQ(-1, sdk_.StopPullStream("nope"));
    EXPECT_TRUE(log.Contains("sdk:stopPullStream sId:'nope' no exist."));
}

TEST_F(SdkPullStreamTest, AStoppedBrokenStreamGetsANewPlayerOnTheNextStart) {
    auto info = Add("b1", 90, 0);
    // Decides what the stop below does: a broken record stays in the table, so the second start
    // works on the same record.
    info->setStreamState(static_cast<int>(ELiveStreamState::LSS_BREAK));
    ASSERT_EQ(0, sdk_.StartPullStream("b1", LIVE_STREAM_TC_ORIGINAL));
    const auto first = info->getPlayer();
    ASSERT_EQ(0, sdk_.StopPullStream("b1"));
    ASSERT_TRUE(LiveRequest::getInstance()->streamInfoHas("b1"));  // a broken stream stays in the table
    ClearCalls();
    ASSERT_EQ(0, sdk_.StartPullStream("b1", LIVE_STREAM_TC_ORIGINAL));
    // The pointer to the first player is still held here, so the new player cannot have been given
    // its address, and the comparison is sound.
    EXPECT_NE(first, info->getPlayer());
    EXPECT_EQ(1, info->getPullRoad());
    // These three calls appear although the stream was stopped before the recording was cleared:
    // the second start takes the old player down once more before it sets up the new one.
    const std::vector<std::string> stopOld = {"OnStatus(null)", "SetCallback(null)(0,0)", "Stop()"};
    std::vector<std::string> expected = stopOld;
    for (const std::string& call : SetUpCalls(Url("b1"), {"SetVolume(10)"})) expected.push_back(call);
    EXPECT_EQ(expected, Calls());
}

// The record has e720 set, so level 1 leads to an address of its own and not back to level 0.
TEST_F(SdkPullStreamTest, ChangeOfLevelReplacesThePlayer) {
    auto info = Add("q1", 95, 0, 0, 1);
    ASSERT_EQ(0, sdk_.StartPullStream("q1", LIVE_STREAM_TC_ORIGINAL));
    const auto first = info->getPlayer();
    ClearCalls();
    LogCapture log;
    ASSERT_EQ(0, sdk_.ChangePullStreamQuality("q1", LIVE_STREAM_TC_1));
    EXPECT_NE(first, info->getPlayer());
    // The old player is taken down completely before the new one is set up, so the two do not play
    // the same stream side by side.
    std::vector<std::string> expected = {"OnStatus(null)", "SetCallback(null)(0,0)", "Stop()"};
    for (const std::string& call : SetUpCalls(Url("q1") + "_720p", {"SetVolume(10)"})) expected.push_back(call);
    EXPECT_EQ(expected, Calls());
    EXPECT_TRUE(log.Contains("sdk:ChangePullStreamQuality +++player sId:95/'q1' url:'" + Url("q1") + "_720p'"));
    EXPECT_EQ(info->getPlayer()->GetPlayUrl(), Url("q1") + "_720p");
}

TEST_F(SdkPullStreamTest, StatusesMapToTheClientsAndErrorsRestartThePlayer) {
    auto info = Add("st", 60, 0);
    StatusSeen seen;
    ASSERT_TRUE(sdk_.SetPlayVideoStatusCallback("st", &OnStatus, &seen));
    ASSERT_EQ(0, sdk_.StartPullStream("st", LIVE_STREAM_TC_ORIGINAL));
    // The status function gets the stream's number in the pointer itself, not the address of
    // anything, and finds the record by it. The frame and message functions get the record
    // instead.
    void* const context = reinterpret_cast<void*>(static_cast<intptr_t>(60));
    // Player code on the left, the client's status on the right; -1 is this table's mark for a
    // code the client does not hear of. Code 6, for example, reaches the client as 1.
    const std::pair<int, int> mapped[] = {{0, 0}, {6, 1}, {7, 2}, {9, 3}, {1, -1}, {2, -1}, {8, -1}};
    for (const auto& [code, status] : mapped) {
        {
            // The lock ends with this block: the status function calls OnStatus on this same
            // thread, and OnStatus takes the same mutex.
            std::lock_guard<std::mutex> lock(seen.mutex);
            seen.statuses.clear();
        }
        LogCapture log;
        onair_test::SdkProbe::PlayerStatusFn(static_cast<playersdk::StatusCode>(code), context);
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(status < 0 ? std::vector<int>{} : std::vector<int>{status}, seen.statuses) << code;
        if (code == 8) {
            EXPECT_TRUE(log.Contains("PlayerSdk.StatusCb pull stream. avPlay status. streamId(60) sc(8)"));
        }
    }
    EXPECT_EQ("u-st", seen.userId);
    EXPECT_EQ("st", seen.streamName);

    // The error codes. Each makes the library's threads replace the player, so a test has to join
    // them before it looks at the result.
    for (int code : {3, 4, 5}) {
        VKLIVE_COMMON::LibraryThreads().Join();  // what earlier statuses handed to the library's threads is done
        const auto old = info->getPlayer();
        // Comes after the join, or calls from the round before could land in the new recording.
        ClearCalls();
        onair_test::SdkProbe::PlayerStatusFn(static_cast<playersdk::StatusCode>(code), context);
        // The status function returns before the restart is done; without this wait the old player
        // could still be in the record.
        VKLIVE_COMMON::LibraryThreads().Join();
        EXPECT_NE(old, info->getPlayer()) << code;
        // The restart's settings go without the volume steps.
        std::vector<std::string> expected = {"Stop()"};
        for (const std::string& call : SetUpCalls(Url("st"), {})) expected.push_back(call);
        EXPECT_EQ(expected, Calls()) << code;
        // The stream stays on the CDN road throughout, so for the rest of the SDK it is still
        // being pulled.
        EXPECT_EQ(1, info->getPullRoad());
    }
    std::lock_guard<std::mutex> lock(seen.mutex);
    // The mapping loop ended with the list cleared and with a code that adds nothing. Empty here
    // means that the restarts were kept from the client.
    EXPECT_TRUE(seen.statuses.empty());
}

TEST_F(SdkPullStreamTest, AStoppedStreamIsNotRestarted) {
    auto info = Add("gone", 61, 0);
    ASSERT_EQ(0, sdk_.StartPullStream("gone", LIVE_STREAM_TC_ORIGINAL));
    // Keeps the record in the table after the stop, so the late status still finds it by number
    // and the test reaches the check for a stopped stream.
    info->setStreamState(static_cast<int>(ELiveStreamState::LSS_BREAK));
    ASSERT_EQ(0, sdk_.StopPullStream("gone"));
    const auto stopped = info->getPlayer();
    // A read error that comes after the stop, as from a player that was just failing.
    onair_test::SdkProbe::PlayerStatusFn(playersdk::kStatusReadError, reinterpret_cast<void*>(intptr_t{61}));
    VKLIVE_COMMON::LibraryThreads().Join();
    // Same player and road 0: the error has not brought the stream back.
    EXPECT_EQ(stopped, info->getPlayer());
    EXPECT_EQ(0, info->getPullRoad());
}

// The silent stream stands between two others, so the test also shows that skipping it does not
// end the walk over the streams.
TEST_F(SdkPullStreamTest, PullVolumeSkipsSilentStreamsAndAnswersTheCoreLibrarysFailure) {
    auto before = Add("p1", 51, 0);
    auto silent = Add("p2", 52, 0, 1);
    auto after = Add("p3", 53, 0);
    for (const char* sn : {"p1", "p2", "p3"}) ASSERT_EQ(0, sdk_.StartPullStream(sn, LIVE_STREAM_TC_ORIGINAL));
    LogCapture log;
    EXPECT_TRUE(sdk_.SetPullStreamVolume(70.0f));
    // A tenth of the pull volume again, 70 to 7, now applied to players already running.
    EXPECT_FLOAT_EQ(7.0f, before->getPlayer()->GetVolume());
    EXPECT_FLOAT_EQ(0.0f, silent->getPlayer()->GetVolume());
    EXPECT_FLOAT_EQ(7.0f, after->getPlayer()->GetVolume());
    EXPECT_TRUE(log.Contains("set device play volume(70.000)"));
    EXPECT_FLOAT_EQ(70.0f, sdk_.GetPullStreamVolume());

    // A core-library stream: the core library is not started, so its volume call fails.
    Add("p4", 54, 1);
    ASSERT_EQ(0, sdk_.StartPullStream("p4", LIVE_STREAM_TC_ORIGINAL));
    // One core-library stream whose call fails is enough to make the whole answer false.
    EXPECT_FALSE(sdk_.SetPullStreamVolume(30.0f));
    EXPECT_TRUE(log.Contains("set device play volume(30.000) AVCore sId:54/'p4' di:1 pull:2"));

    onair_test::ResetLiveRequest();
    // With no stream left the answer is 0, not the 30 set last.
    EXPECT_FLOAT_EQ(0.0f, sdk_.GetPullStreamVolume());
    EXPECT_TRUE(log.Contains("get device play volume(0)"));
}

TEST_F(SdkPullStreamTest, RoomPullListReportsOtherUsersStreams) {
    RoomEvents events;
    sdk_.SetLiveRoomEventCallback(&events);
    // The SDK compares each stream's uid with this one and leaves the client's own streams out of
    // the notice.
    sdk_.m_userId = "me";
    sdk_.setRoomTextId("room9");
    struct Case {
        std::string pull;
        int count;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {R"([{"uid":"me","sid":1,"sn":"mine","ss":1},{"uid":"x","sid":2,"sn":"theirs","ss":1}])", 1, {"theirs"}},
        {R"([{"uid":"me","sid":1,"sn":"mine","ss":1}])", 0, {}},
    };
    for (const Case& c : cases) {
        // Gives the next request a scripted answer. The text ends inside the data object, so the
        // row's list is followed by two closing braces, one for data and one for the whole answer.
        onair_test::ScriptedTransport transport(
            {{0, "success", R"({"code":"0","msg":"ok","data":{"pushStreams":[],"pullStreams":)" + c.pull + "}}"}});
        events.calls = 0;
        ASSERT_TRUE(sdk_.GetRoomPullStreams());
        // The second row has just the client's own stream: there is still one notice, with a count
        // of 0.
        EXPECT_EQ(1, events.calls);
        EXPECT_EQ(c.count, events.lastCount);
        EXPECT_EQ(c.names, events.names);
        EXPECT_EQ("room9", events.lastRoom);
    }
    LogCapture log;
    // A failed request with no body. It must not be reported as an empty room, so no notice is
    // expected.
    onair_test::ScriptedTransport failing({{7, "broken", ""}});
    events.calls = 0;
    sdk_.GetRoomPullStreams();
    EXPECT_EQ(0, events.calls);
    EXPECT_TRUE(log.Contains("request GetRoomPullStreams get room stream info push:0 pull:0"));
    sdk_.SetLiveRoomEventCallback(nullptr);
}

TEST_F(SdkPullStreamTest, LiveMessagesReachTheQuestionListener) {
    auto info = Add("m1", 66, 0);
    ASSERT_EQ(0, sdk_.StartPullStream("m1", LIVE_STREAM_TC_ORIGINAL));
    Questions questions;
    int tag = 0;
    sdk_.SetLiveQuestionCallback(&questions, &tag);
    // The one valid message. The three after it, with size 0, null data and a null record, are
    // dropped without a call to the listener.
    onair_test::SdkProbe::PlayerQuestionFn("hello", 5, info.get());
    onair_test::SdkProbe::PlayerQuestionFn("hello", 0, info.get());
    onair_test::SdkProbe::PlayerQuestionFn(nullptr, 5, info.get());
    onair_test::SdkProbe::PlayerQuestionFn("hello", 5, nullptr);
    EXPECT_EQ(std::vector<std::string>{"hello"}, questions.texts);
    // The pointer given when the listener was set comes back with each message.
    EXPECT_EQ(&tag, questions.lastUserData);
    sdk_.SetLiveQuestionCallback(nullptr, nullptr);
}

}  // namespace
