// Remote streams played from the CDN: the play addresses of a stream by URL type, tier and parameter, the tier
// choice, the player library driven by the stream's CPlay (start, a throwing attach, pause and resume, the error
// restart on a task of its own), frames converted for the device handler or drawn into a window, and SEI data.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libVKLive/impl/internal/CInternalStore.h"
#include "libVKLive/impl/internal/play/CPlay.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive/StoreTestSupport.h"
#include "player/PlayerControls.h"
#include "player/PlayerTypes.h"
#include "win/Clock.h"

namespace {

using onair_test::LogCapture;
using PlaySDKLocal::CPlay;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;
using VKLIVE_INTER::PullStreamInfo;

// The host, path, stream name and parameter stay fixed, so the expected addresses vary only with
// t, which says what URL types the stream offers, and with the two suffixes placed right after s9.
PullStreamInfo Info(int t, const std::string& first, const std::string& hd) {
    PullStreamInfo info;
    info.dn = "cdn.example";
    info.can = "live";
    info.sn = "s9";
    info.prm = "?k=1";
    info.t = t;
    info.firstTierSuffix = first;
    info.hd = hd;
    return info;
}

// The field t is a set of bits and type asks for one of them: t 7 with type 2 yields the HLS
// addresses, while t 6 with type 1 yields nothing. Key 0 holds the plain address, key 1 the one
// with firstTierSuffix and key 2 the one with hd. An empty suffix adds no entry, so the keys can
// have a gap, as in the second row with 0 and 2.
TEST(PullStreamInfoPlayUrls, AddressesFollowTheTypeBitsAndTierSuffixes) {
    struct Row {
        int t;
        int type;
        std::string first;
        std::string hd;
        // The number of addresses written to the map; 0 goes with a map left empty.
        int result;
        std::map<int32_t, std::string> urls;
    } rows[] = {
        {1, 1, "", "", 1, {{0, "rtmp://rtmp.cdn.example/live/s9?k=1"}}},
        {7,
         2,
         "",
         "_hd",
         2,
         {{0, "http://hls.cdn.example/live/s9.m3u8?k=1"}, {2, "http://hls.cdn.example/live/s9_hd.m3u8?k=1"}}},
        {4,
         4,
         "_a",
         "_hd",
         3,
         {{0, "http://flv.cdn.example/live/s9.flv?k=1"},
          {1, "http://flv.cdn.example/live/s9_a.flv?k=1"},
          {2, "http://flv.cdn.example/live/s9_hd.flv?k=1"}}},
        {6, 1, "", "_hd", 0, {}},  // no RTMP bit
        {7, 3, "", "", 0, {}},     // not a URL type
    };
    for (const Row& row : rows) {
        // A new map for each row keeps the addresses of one row out of the comparison of the next.
        std::map<int32_t, std::string> urls;
        EXPECT_EQ(row.result, Info(row.t, row.first, row.hd).makePlayUrls(row.type, urls)) << row.t << "/" << row.type;
        EXPECT_EQ(row.urls, urls);
    }
}

TEST(CPlayMaps, FrameFormatsAndStreamKinds) {
    // Player formats 6 and 8 both give 0, which marks a frame that is not handed on: the frame
    // test below sends format 6 and expects no frame for it.
    const std::map<int, int> formats = {{1, 11}, {2, 12}, {3, 9}, {4, 10}, {5, 1}, {6, 0}, {7, 2}, {8, 0}};
    for (const auto& [player, engine] : formats) EXPECT_EQ(engine, CPlay::FrameFormat(player)) << player;
    // Several types share a kind, such as 1001, 2001 and 5001 with kind 1, and the unlisted 9001
    // falls to 0. The frame test relies on 3001 giving 2.
    const std::map<int, int> kinds = {{1001, 1}, {2001, 1}, {5001, 1}, {3001, 2},
                                      {4001, 4}, {6001, 3}, {7001, 5}, {9001, 0}};
    for (const auto& [type, kind] : kinds) EXPECT_EQ(kind, CPlay::StreamKind(type)) << type;
}

// The scripted player library and the stream store are process-wide singletons, so whatever a test
// leaves in them would reach the next one. Streams made by Hold are therefore remembered and taken
// out again at the end.
class CVKLiveCdnPlayTest : public onair_test::RoomEngineTest {
protected:
    void SetUp() override {
        RoomEngineTest::SetUp();
        playersdk::PlayerControls::Instance().Reset();
        SelectVendor();
        live().setRoomHandler(&roomHandler);
        live().setDeviceHandler(&deviceHandler);
        CVKLiveTestAccess::SetUserId(*engine, "me");
        CVKLiveTestAccess::SetRoom(*engine, 2, 0, 1);  // a viewer in a room relayed to the CDN
    }
    // Each player is stopped while its stream is still in the store, and the scripted controls are
    // reset only after that, before the base class takes the engine down.
    void TearDown() override {
        for (const auto& stream : held) {
            // A stream that was never started, or whose start failed, may have no player.
            if (const auto player = stream->player()) player->Stop();
            store->findStream([&stream](const CStream& s) { return s.idText() == stream->idText(); }, true);
        }
        playersdk::PlayerControls::Instance().Reset();
        RoomEngineTest::TearDown();
    }
    // A pulled stream with an RTMP base address and a tier-2 suffix.
    std::shared_ptr<CStream> Hold(int sid, const std::string& hd = "_hd", int streamType = 2001) {
        // PullStream supplies the stream name, which shows up in the expected addresses as sn501
        // for id 501; the lines below add the other parts.
        auto stream = onair_test::PullStream(sid, "them");
        PullStreamInfo& info = *stream->pullInfo();
        info.dn = "cdn.example";
        info.can = "live";
        info.prm = "?k=1";
        // Only the RTMP bit is set, so startPlay has just the plain address and the hd one to
        // choose from.
        info.t = 1;
        info.hd = hd;
        info.st = streamType;
        const VKLIVE_INTER::Streams list{stream};
        // startPlay finds the stream by id in the store. The tests count on the store sharing this
        // very object: one of them changes t on it after Hold and expects the next start to
        // notice.
        store->updateStream(nullptr, &list, true);
        held.push_back(stream);
        return stream;
    }
    // Starts the CDN play; the player library's Play is scripted to refuse, so no connection is tried.
    int Play(const std::string& id, VKLIVE::WindowHandle view = 0, int tier = 0) {
        playersdk::PlayerControls::Instance().FailNextPlay(1);
        VKLIVE::PlayOptions options;
        options.tier = tier;
        // A refusal by the library does not fail the start: the tests expect 0 here although the
        // scripted Play answers 1.
        return live().startPlay(id.c_str(), view, &options);
    }
    // The cast gives null when the stream has no player or one of another class, so use the result
    // only after a start that returned 0.
    static std::shared_ptr<CPlay> PlayOf(const std::shared_ptr<CStream>& stream) {
        return std::dynamic_pointer_cast<CPlay>(stream->player());
    }
    // The callbacks receive the stream id itself packed into the pointer, not the address of an
    // object. They must look the stream up, which is why an id nobody holds can be answered with
    // -1 instead of being dereferenced.
    static void* Context(int sid) { return reinterpret_cast<void*>(static_cast<intptr_t>(sid)); }
    // Runs `work` on a thread of its own, as the player library's callback thread.
    static void OnPlayerThread(const std::function<void()>& work) { std::thread(work).join(); }

    CInternalStore* store = CInternalStore::getInstance();
    std::vector<std::shared_ptr<CStream>> held;
};

// Tier 2 takes the address with the hd suffix. When that suffix is empty, or the tier has no
// address at all as with 4, the choice falls back to the plain address.
TEST_F(CVKLiveCdnPlayTest, TierChoiceAndTheEightCharacterRule) {
    struct Row {
        std::string hd;
        int tier;
        std::string url;
    } rows[] = {
        {"_hd", 2, "rtmp://rtmp.cdn.example/live/sn501_hd?k=1"},
        {"", 2, "rtmp://rtmp.cdn.example/live/sn501?k=1"},
        {"_hd", 4, "rtmp://rtmp.cdn.example/live/sn501?k=1"},
    };
    for (const Row& row : rows) {
        auto stream = Hold(501, row.hd);
        EXPECT_EQ(0, Play("501", 0, row.tier));
        EXPECT_TRUE(stream->isCdnPull());
        EXPECT_EQ(row.url, PlayOf(stream)->playUrl());
        EXPECT_EQ(0, live().stopPlay("501"));
        // Each row holds id 501 again with another suffix, so the stopped stream has to leave both
        // the store and the held list first.
        store->findStream([](const CStream& s) { return s.idText() == "501"; }, true);
        held.clear();
    }
    // A tier address shorter than 8 characters is never chosen.
    auto stream = Hold(502);
    PullStreamInfo& info = *stream->pullInfo();
    // With every part empty the scheme, the fixed host label and the slashes still remain: 7 + 5 +
    // 2 characters, plus 3 for _hd, make 17, so tier 2 is still chosen.
    info.dn.clear();
    info.can.clear();
    info.sn.clear();
    info.prm.clear();
    std::map<int32_t, std::string> urls;
    info.makePlayUrls(1, urls);
    // Indexing the map yields an empty string when the tier is missing, so the assertion ends the
    // test before a start is tried.
    ASSERT_EQ("rtmp://rtmp.//_hd", urls[2]);  // long enough: 17 characters
    EXPECT_EQ(0, Play("502", 0, 2));
    EXPECT_EQ("rtmp://rtmp.//_hd", PlayOf(stream)->playUrl());
}

TEST_F(CVKLiveCdnPlayTest, NoAddressOrAThrowingAttachFails) {
    auto stream = Hold(511);
    // 6 lacks bit 1, so no RTMP address can be made and the start ends with -1 and a log line.
    stream->pullInfo()->t = 6;
    LogCapture log;
    EXPECT_EQ(-1, Play("511"));
    EXPECT_TRUE(log.Contains("sdk:startPlay sId:511 not play url"));
    stream->pullInfo()->t = 1;
    // The exception must not leave startPlay: its text goes to the log and the caller gets -1.
    playersdk::PlayerControls::Instance().ThrowOnNextAttach("boom");
    EXPECT_EQ(-1, Play("511"));
    EXPECT_TRUE(log.Contains("avPlayer error:boom"));
}

TEST_F(CVKLiveCdnPlayTest, PauseThenResumeUseOnePlayer) {
    auto stream = Hold(521);
    ASSERT_EQ(0, Play("521"));
    // Kept only to compare addresses: a resume that built a new player would give a different one.
    const void* player = PlayOf(stream)->currentPlayer();
    ASSERT_NE(nullptr, player);
    live().pausePlay("521");
    // 3 differs from the 1 scripted by Play, so the answer can only come from the Play call made
    // by the resume.
    playersdk::PlayerControls::Instance().FailNextPlay(3);
    EXPECT_EQ(3, live().resumePlay("521"));  // the library's own answer of Play
    EXPECT_EQ(player, PlayOf(stream)->currentPlayer());
    EXPECT_EQ(0, live().stopPlay("521"));
    // Stopping drops the library's player but leaves the CPlay on the stream, and pausing it
    // without a player gives -1.
    EXPECT_EQ(nullptr, PlayOf(stream)->currentPlayer());
    EXPECT_EQ(-1, PlayOf(stream)->Pause(true));
}

TEST_F(CVKLiveCdnPlayTest, ErrorStatusesRestartThePlayerOnATaskOfItsOwn) {
    auto stream = Hold(531);
    ASSERT_EQ(0, Play("531"));
    const std::string url = PlayOf(stream)->playUrl();
    for (int status : {3, 4, 5}) {
        // The restart calls Play again, so the refusal is scripted anew for each status; it
        // appears as play:1 in the awaited line.
        playersdk::PlayerControls::Instance().FailNextPlay(1);
        LogCapture log;
        OnPlayerThread([status] { CPlay::StatusCallback(static_cast<playersdk::StatusCode>(status), Context(531)); });
        // The callback thread has ended by now, but the restart runs as a separate task and may
        // not have. Polling the log waits for it, and after 10 seconds the check below fails
        // instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!log.Contains("start player avReplayer sId:531") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(log.Contains("sdk:play.onStatus start player avReplayer sId:531 attach:0 play:1")) << status;
        EXPECT_NE(nullptr, PlayOf(stream)->currentPlayer());
        EXPECT_EQ(url, PlayOf(stream)->playUrl());
    }
}

TEST_F(CVKLiveCdnPlayTest, StatusEightIsAnUnnamedErrorAndUnknownStreamsAreDropped) {
    auto stream = Hold(541);
    ASSERT_EQ(0, Play("541"));
    const void* player = PlayOf(stream)->currentPlayer();
    LogCapture log;
    EXPECT_EQ(0, CPlay::StatusCallback(playersdk::kStatus8, Context(541)));
    EXPECT_TRUE(log.Contains("sdk:play.onStatus pull stream. avPlay status. streamId(541) sc(8)"));
    EXPECT_FALSE(log.Contains("#("));
    // The same player is still there, so status 8 is logged without the restart that 3, 4 and 5
    // cause.
    EXPECT_EQ(player, PlayOf(stream)->currentPlayer());
    // An id missing from the store gives -1, while a null context gives 0.
    EXPECT_EQ(-1, CPlay::StatusCallback(playersdk::kStatusPlaying, Context(999)));
    EXPECT_EQ(0, CPlay::StatusCallback(playersdk::kStatusPlaying, Context(0)));
}

TEST_F(CVKLiveCdnPlayTest, FramesReachTheDeviceHandlerOrTheWindow) {
    // No window is passed to the start, so the frames go to the device handler, and type 3001 is
    // reported as kind 2.
    Hold(551, "_hd", 3001);
    ASSERT_EQ(0, Play("551"));
    // Sized for the longest frame below, 32 bytes; the 12-byte frames use only its front.
    uint8_t pixels[32] = {};
    // These formats map to 1, 0 and 2, so two of the three frames arrive.
    for (int format : {5, 6, 7}) {
        playersdk::Bitmap bitmap{4, 2, format, 12, 0, pixels};
        // OnPlayerThread joins before it returns, so the bitmap on the stack outlives the call and
        // the frames can be read without waiting.
        OnPlayerThread([&] { CPlay::FrameCallback(true, &bitmap, Context(551)); });
    }
    const auto frames = deviceHandler.Frames();
    ASSERT_EQ(2u, frames.size());  // format 6 dropped
    EXPECT_EQ("remoteVideo", frames[0].entry);
    EXPECT_EQ(2, frames[0].kind);
    EXPECT_EQ("551", frames[0].id);
    EXPECT_EQ("them", frames[0].userId);
    EXPECT_EQ(1, frames[0].video.format);
    EXPECT_EQ(4, frames[0].video.width);
    EXPECT_EQ(12, frames[0].video.length);
    EXPECT_EQ(0, frames[0].video.zero);
    EXPECT_EQ(2, frames[1].video.format);

    auto windowed = Hold(552);
    const VKLIVE::WindowHandle window = 0x5520;
    ASSERT_EQ(0, Play("552", window));
    playersdk::Bitmap bitmap{4, 2, 3, 32, 0, pixels};
    OnPlayerThread([&] { CPlay::FrameCallback(true, &bitmap, Context(552)); });
    const auto drawn = playersdk::PlayerControls::Instance().LastFrame(reinterpret_cast<void*>(window));
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(4, drawn->width);
    // The count is still 2: a frame drawn into a window is not given to the handler as well.
    EXPECT_EQ(2u, deviceHandler.Frames().size());
}

TEST_F(CVKLiveCdnPlayTest, SeiDataReachesTheRoomHandler) {
    Hold(561);
    ASSERT_EQ(0, Play("561"));
    const char data[] = {0x01, 0x02, 0x7f};
    OnPlayerThread([&] {
        // Of the three calls only this one gives an event; null data and zero length are each
        // dropped. The event carries the id, the length 3 and the bytes in hex.
        CPlay::SeiCallback(data, 3, Context(561));
        CPlay::SeiCallback(nullptr, 3, Context(561));
        CPlay::SeiCallback(data, 0, Context(561));
    });
    EXPECT_EQ((std::vector<std::string>{"sei:561:3:10:01027F"}), roomHandler.log.Events());
}

}  // namespace
