// Stream records and the live back-end client's stream table: adding, merging, deleting, lookups, the conversion for
// the client and CDN addresses.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LiveRequestTestSupport.h"
#include "LogCapture.h"
#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/PushStreamInfo.h"

namespace {

using NS_VelkanliveSdk::LiveRequest;
using NS_VelkanliveSdk::PushStreamInfo;
using NS_VelkanliveSdk::RoomStreamInfo;
using NS_VelkanliveSdk::tRenderHandle;
using onair_test::LogCapture;

// Exercises the stream table of the process-wide LiveRequest, then single PushStreamInfo records
// without a client. Records built here enter through streamInfoAdd; the handles that add, delete
// and lookups return point at the table's own records, so a change through a handle is seen by the
// next lookup. The table outlives a test, which is why the fixture resets it on both sides. The
// record tests fill a RoomStreamInfo or a map of addresses from one record and compare the result,
// and one of them also depends on a global setting.
PushStreamInfo Stream(const std::string& sn, int sid, int di = 0, int meet = 0, int lm = 0) {
    PushStreamInfo s;
    s.sn = sn;
    s.sid = sid;
    s.uid = "u_" + sn;
    s.di_v2 = di;
    s.mtn = meet;
    s.mp = lm;
    return s;
}

class StreamTableTest : public ::testing::Test {
protected:
    // The client is a singleton, so records left by another test would spoil the exact list sizes
    // and the checks for missing names below.
    void SetUp() override { onair_test::ResetLiveRequest(); }
    void TearDown() override { onair_test::ResetLiveRequest(); }
    LiveRequest* lr = LiveRequest::getInstance();
};

TEST_F(StreamTableTest, AddingAnExistingNameKeepsTheOldRecordAndTakesOnlyDiMeetingAndLm) {
    auto first = lr->streamInfoAdd(Stream("s1", 11, 1, 0, 0));
    ASSERT_TRUE(first);
    // The mark and the state are set through the returned handle, on the stored record itself, so
    // the merge below can be shown to leave both alone.
    first->setDeleted(true);
    first->setStreamState(2);

    // This record differs in id, user and width as well as in the three merged values. After the
    // add, sid is still 11 and vw still 0, while di has gone from 1 to 5 and mtn and mp from 0 to
    // 1.
    PushStreamInfo newer = Stream("s1", 99, 5, 1, 1);
    newer.uid = "other";
    newer.vw = 1920;
    LogCapture logs;
    auto again = lr->streamInfoAdd(newer);
    // The equal handles show that the merge happens in place: code that already holds the first
    // record sees the new values without another lookup.
    EXPECT_EQ(first, again);
    EXPECT_EQ(11, again->sid);
    EXPECT_EQ("u_s1", again->uid);
    EXPECT_EQ(0, again->vw);
    EXPECT_EQ(5, again->di_v2);
    EXPECT_EQ(1, again->mtn);
    EXPECT_EQ(1, again->mp);
    EXPECT_TRUE(again->isDeleted());
    EXPECT_EQ(2, again->streamState());
    // The log line carries the id of the incoming record, 99, although the table keeps 11.
    EXPECT_TRUE(logs.Contains("has exist stream info sId:'s1'/99"));
    EXPECT_TRUE(logs.Contains("recvStreamInfo.update"));
    EXPECT_TRUE(logs.Contains(" di(1/5)"));
    EXPECT_EQ(1u, lr->streamInfoList().size());
}

TEST_F(StreamTableTest, DeleteWithoutEraseMarksAndWithEraseRemoves) {
    lr->streamInfoAdd(Stream("s1", 11));
    lr->streamInfoAdd(Stream("s2", 12));
    // With false the entry stays in the table and just gets the mark. Lookups by name then need
    // true as their second argument to return it.
    auto marked = lr->streamInfoDel("s1", false);
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->isDeleted());
    {
        LogCapture logs;
        EXPECT_FALSE(lr->streamInfoGet("s1", false));
        EXPECT_TRUE(logs.Contains("streamInfoGet from sn:'s1' not exist."));
    }
    EXPECT_EQ(marked, lr->streamInfoGet("s1", true));
    // streamInfoHas and streamInfoList do not look at the mark, so a caller that wants live
    // streams has to test isDeleted() itself.
    EXPECT_TRUE(lr->streamInfoHas("s1"));
    EXPECT_EQ(2u, lr->streamInfoList().size());
    EXPECT_FALSE(lr->streamInfoGet(11));  // a deleted hit by id counts as none

    auto erased = lr->streamInfoDel("s2", true);
    ASSERT_TRUE(erased);
    EXPECT_EQ(12, erased->sid);  // the record lives on with its holder
    EXPECT_FALSE(lr->streamInfoHas("s2"));
    EXPECT_EQ(1u, lr->streamInfoList().size());

    LogCapture logs;
    // An unknown name gives an empty handle and a log line, not a failure, so deleting twice does
    // no harm.
    EXPECT_FALSE(lr->streamInfoDel("none", true));
    EXPECT_TRUE(logs.Contains(" has deleted"));
}

TEST_F(StreamTableTest, BrokenStreamSurvivesEveryDelete) {
    PushStreamInfo broken = Stream("b1", 21);
    // State 3 must be in the record before the delete: it makes the table refuse both the mark and
    // the removal, even with erase set to true, and still hand the record back.
    broken.ss = 3;
    lr->streamInfoAdd(broken);
    LogCapture logs;
    auto r = lr->streamInfoDel("b1", true);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->isDeleted());
    EXPECT_TRUE(lr->streamInfoHas("b1"));
    EXPECT_EQ(r, lr->streamInfoGet("b1", false));
    EXPECT_TRUE(logs.Contains("LSS_BREAK dont deleted"));

    // A record marked earlier and broken since has its mark cleared again.
    lr->streamInfoAdd(Stream("b2", 22));
    // The handle returned by the first delete is the table's own record, so the state set on it
    // here is the one the second delete finds.
    lr->streamInfoDel("b2", false)->setStreamState(3);
    EXPECT_FALSE(lr->streamInfoDel("b2", true)->isDeleted());
    EXPECT_TRUE(lr->streamInfoHas("b2"));
}

TEST_F(StreamTableTest, ReAddingADeletedStreamKeepsItsMark) {
    lr->streamInfoAdd(Stream("s1", 11));
    lr->streamInfoDel("s1", false);
    // Adding the name again does not revive the stream: di changes to 4, yet a lookup that
    // excludes deleted records would still miss it.
    auto r = lr->streamInfoAdd(Stream("s1", 11, 4));
    EXPECT_TRUE(r->isDeleted());
    EXPECT_EQ(4, r->di_v2);
}

TEST_F(StreamTableTest, LookupsByIdAndWindow) {
    // A record with id 0 really is in the table, so the failed lookup of 0 below shows that this
    // id is refused, not that it is absent.
    lr->streamInfoAdd(Stream("s0", 0));
    auto a = lr->streamInfoAdd(Stream("s1", 11));
    auto b = lr->streamInfoAdd(Stream("s2", 12));
    // The render handle is taken into a local, changed and stored back with setRenderHandle; the
    // lookup by window then finds the record through it.
    tRenderHandle h = b->getRenderHandle();
    const uintptr_t window = static_cast<uintptr_t>(0x7f0012345678ULL);  // needs more than 32 bits
    h.setWindow(window);
    b->setRenderHandle(h);

    EXPECT_EQ(a, lr->streamInfoGet(11));
    EXPECT_EQ(b, lr->streamInfoGet(12));
    {
        LogCapture logs;
        EXPECT_FALSE(lr->streamInfoGet(0));
        EXPECT_TRUE(logs.Contains("streamInfoGet from sId:0 not exist."));
    }
    EXPECT_FALSE(lr->streamInfoGet(13));
    EXPECT_EQ(b, lr->streamInfoGetByWindow(window));
    // The masked value is 0x12345678, so a table that kept or compared just 32 bits of the window
    // would wrongly find b here.
    EXPECT_FALSE(lr->streamInfoGetByWindow(window & 0xFFFFFFFFu));
    // Zero matches nothing, even though s0 and s1 were never given a window.
    EXPECT_FALSE(lr->streamInfoGetByWindow(0));
    // A marked record is hidden from the search by window too, as it is from the search by id.
    lr->streamInfoDel("s2", false);
    EXPECT_FALSE(lr->streamInfoGetByWindow(window));
}

TEST_F(StreamTableTest, ListIsInInsertionOrderAndClearEmptiesIt) {
    // Neither the names c, a, b nor the ids 3, 1, 2 are sorted, so a list ordered by either would
    // fail the checks below.
    lr->streamInfoAdd(Stream("c", 3));
    lr->streamInfoAdd(Stream("a", 1));
    lr->streamInfoAdd(Stream("b", 2));
    const auto list = lr->streamInfoList();
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ("c", list[0]->sn);
    EXPECT_EQ("a", list[1]->sn);
    EXPECT_EQ("b", list[2]->sn);
    EXPECT_TRUE(lr->streamInfoHas("a"));
    // Names are compared with their case.
    EXPECT_FALSE(lr->streamInfoHas("A"));
    lr->streamInfoClear();
    EXPECT_TRUE(lr->streamInfoList().empty());
}

TEST_F(StreamTableTest, ConcurrentAddsAndDeletesKeepOneEntryPerName) {
    std::vector<std::thread> threads;
    // Four threads work on the same ten names. The ids run from 1 to 10 because a lookup of 0
    // finds nothing.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string name = "s" + std::to_string(i % 10);
                auto r = lr->streamInfoAdd(Stream(name, i % 10 + 1, t));
                // Another thread may erase the entry between the add and this call; the handle
                // keeps the record alive, so writing to it stays valid.
                r->setPullRoad(t);
                // Both kinds of delete are mixed in: i = 0 and 6 erase the entry, i = 3 and 9 just
                // mark it.
                if (i % 3 == 0) lr->streamInfoDel(name, (i % 2) == 0);
                lr->streamInfoGet(i % 10 + 1);
                lr->streamInfoList();
            }
        });
    }
    for (auto& th : threads) th.join();
    // How many names are left depends on how the threads interleaved, so the test compares the
    // names pairwise and expects no particular count.
    const auto list = lr->streamInfoList();
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) EXPECT_NE(list[i]->sn, list[j]->sn);
}

// ---- records ----

TEST(PushStreamInfoTest, TextStreamTypeGivesZeroAndPushTypeZero) {
    // The type is given as text, "1001". Parsing still succeeds but leaves st at 0, which maps to
    // push type 0; the number 1001 maps to 3 in the table below.
    VKLIVE_COMMON::JsonPtr obj = VKLIVE_COMMON::JsonLoad(R"({"sn":"s","st":"1001","ea":1})");
    PushStreamInfo s;
    ASSERT_TRUE(s.parse(obj.get()));
    EXPECT_EQ(0, s.st);
    RoomStreamInfo info;
    s.fillStreamInfo(info);
    EXPECT_EQ(0, info.streamtype);
}

// One row of the type mapping: st and ea go into the record, pushType is the streamtype that must
// come out.
struct FillCase {
    int st;
    int ea;
    int pushType;
};

TEST(PushStreamInfoTest, FillStreamInfoMapsTypesAndStates) {
    // For 2001 and 5001 the audio flag matters: ea 0 gives 1, ea 1 gives 3. The unlisted type 8001
    // gives 0, and so does type 0 even with audio.
    const std::vector<FillCase> cases = {
        {1001, 0, 3},  {2001, 0, 1},  {2001, 1, 3}, {5001, 0, 1}, {5001, 1, 3}, {3001, 0, 8}, {4001, 0, 16},
        {6001, 0, 32}, {7001, 0, 64}, {9001, 0, 2}, {9011, 1, 2}, {8001, 0, 0}, {0, 1, 0},
    };
    for (const FillCase& c : cases) {
        PushStreamInfo s;
        s.st = c.st;
        s.ea = c.ea;
        RoomStreamInfo info;
        s.fillStreamInfo(info);
        EXPECT_EQ(c.pushType, info.streamtype) << c.st << "/" << c.ea;
        EXPECT_EQ(c.ea == 1 ? 1 : 0, info.hasAudio);
    }
    // States 0 to 3 pass through unchanged; values outside that range, here 4, 1002 and -1, are
    // reported as 0.
    const std::vector<std::pair<int, int>> states = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {1002, 0}, {-1, 0}};
    for (const auto& st : states) {
        PushStreamInfo s;
        s.ss = st.first;
        RoomStreamInfo info;
        s.fillStreamInfo(info);
        EXPECT_EQ(st.second, info.state) << st.first;
    }
    PushStreamInfo s;
    s.uid = "user";
    s.sn = "stream";
    s.sid = 42;
    s.vw = 1280;
    s.vh = 720;
    s.di_v2 = 6;
    s.mainSub = 2;
    RoomStreamInfo info;
    s.fillStreamInfo(info);
    EXPECT_STREQ("user", info.userId);
    EXPECT_STREQ("stream", info.streamId);
    EXPECT_EQ(42, info.nStreamId);
    EXPECT_EQ(1280, info.width);
    EXPECT_EQ(720, info.height);
    EXPECT_EQ(6, info.di);
    EXPECT_EQ(2, info.mainSub);
    EXPECT_EQ(0, info.switchLM);
}

TEST(PushStreamInfoTest, QualityBitsFromRenditions) {
    // The columns are e720, e480, e240 and the expected bits. 720 alone gives 7, 480 alone 3 and
    // 240 alone 6; 480 with 240 gives 3 | 6 = 7. A flag counts when it is 1, so three flags of 2
    // give 0.
    const std::vector<std::tuple<int, int, int, int>> cases = {
        {1, 0, 0, 7}, {0, 1, 0, 3}, {0, 0, 1, 6}, {0, 1, 1, 7}, {0, 0, 0, 0}, {2, 2, 2, 0},
    };
    for (const auto& [e720, e480, e240, bits] : cases) {
        PushStreamInfo s;
        s.e720 = e720;
        s.e480 = e480;
        s.e240 = e240;
        RoomStreamInfo info;
        s.fillStreamInfo(info);
        EXPECT_EQ(bits, info.levels) << e720 << e480 << e240;
    }
}

TEST(PushStreamInfoTest, LongTextsAreCutInTheClientRecord) {
    PushStreamInfo s;
    s.uid = std::string(600, 'u');
    // 512 characters is the shortest text that must be cut, to 511 and a terminator. strnlen is
    // bounded by the field, so a missing terminator shows as another length instead of a read past
    // the end.
    s.sn = std::string(512, 's');
    RoomStreamInfo info;
    s.fillStreamInfo(info);
    EXPECT_EQ(511u, strnlen(info.userId, sizeof(info.userId)));
    EXPECT_EQ(511u, strnlen(info.streamId, sizeof(info.streamId)));
}

TEST(PushStreamInfoTest, CdnAddressesPerUrlType) {
    PushStreamInfo s;
    s.dn = "cdn.example.com";
    s.can = "live";
    s.sn = "R1_2001";
    // t is a set of bits, one per address type: 3 holds 1 (rtmp) and 2 (hls) but lacks 4 (flv).
    s.t = 3;
    s.e720 = s.e480 = s.e240 = 1;
    std::map<int, std::string> urls;
    // The result counts the addresses written: the plain one under key 0 and the renditions under
    // 1 (720p), 2 (480p) and 4 (240p). There is no key 3.
    EXPECT_EQ(4, s.makeCdnUrl(2, urls));
    EXPECT_EQ((std::map<int, std::string>{{0, "http://hls.cdn.example.com/live/R1_2001"},
                                          {1, "http://hls.cdn.example.com/live/R1_2001_720p.m3u8"},
                                          {2, "http://hls.cdn.example.com/live/R1_2001_480p.m3u8"},
                                          {4, "http://hls.cdn.example.com/live/R1_2001_240p.m3u8"}}),
              urls);

    s.e480 = 0;
    s.e240 = 0;
    // The map is added to, not cleared. With 480p switched off, the old entry under key 2
    // survives, so a caller that reuses a map can see stale addresses.
    std::map<int, std::string> rtmp = {{2, "old"}};
    EXPECT_EQ(2, s.makeCdnUrl(1, rtmp));
    EXPECT_EQ("rtmp://rtmp.cdn.example.com/live/R1_2001", rtmp[0]);
    EXPECT_EQ("rtmp://rtmp.cdn.example.com/live/R1_2001_720p", rtmp[1]);
    EXPECT_EQ("old", rtmp[2]);

    std::map<int, std::string> flv = {{0, "keep"}};
    EXPECT_EQ(0, s.makeCdnUrl(4, flv));  // bit 4 missing in t = 3
    // Both bits of 3 are set in t, yet a type must be exactly 1, 2 or 4; 3 and 8 give no address
    // and leave the map as it was.
    EXPECT_EQ(0, s.makeCdnUrl(3, flv));
    EXPECT_EQ(0, s.makeCdnUrl(8, flv));
    EXPECT_EQ((std::map<int, std::string>{{0, "keep"}}), flv);
    s.t = 4;
    EXPECT_EQ(2, s.makeCdnUrl(4, flv));
    EXPECT_EQ("http://flv.cdn.example.com/live/R1_2001_720p.flv", flv[1]);
}

TEST(PushStreamInfoTest, TheRtmpPlayHostSettingTakesThePlaceOfTheDomainForRtmpOnly) {
    constexpr char kPlayHost[] = "vksdk.live.rtmpPlayHost";
    PushStreamInfo s;
    s.dn = "cdn.example.com";
    s.can = "live";
    s.sn = "R1_2001";
    // 7 admits the three address types, so differences between the rows come from the setting and
    // the type alone.
    s.t = 7;
    s.e720 = 1;
    // One row: a value for the play host, an address type and the two addresses expected. An empty
    // value acts like an unset one; a filled one replaces the whole host, "rtmp." included, and
    // may carry a port.
    struct Case {
        const char* setting;  // nullptr: unset
        int urlType;
        std::string base;
        std::string rendition;
    } cases[] = {
        {nullptr, 1, "rtmp://rtmp.cdn.example.com/live/R1_2001", "rtmp://rtmp.cdn.example.com/live/R1_2001_720p"},
        {"", 1, "rtmp://rtmp.cdn.example.com/live/R1_2001", "rtmp://rtmp.cdn.example.com/live/R1_2001_720p"},
        {"127.0.0.1:19350", 1, "rtmp://127.0.0.1:19350/live/R1_2001", "rtmp://127.0.0.1:19350/live/R1_2001_720p"},
        {"127.0.0.1:19350", 2, "http://hls.cdn.example.com/live/R1_2001",
         "http://hls.cdn.example.com/live/R1_2001_720p.m3u8"},
        {"127.0.0.1:19350", 4, "http://flv.cdn.example.com/live/R1_2001",
         "http://flv.cdn.example.com/live/R1_2001_720p.flv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + " type " + std::to_string(c.urlType));
        // The settings outlive a loop pass, so the unset case has to remove the key and not merely
        // skip setting it.
        if (c.setting) {
            VKLIVE_COMMON::Settings().Set(kPlayHost, c.setting);
        } else {
            VKLIVE_COMMON::Settings().Remove(kPlayHost);
        }
        std::map<int, std::string> urls;
        EXPECT_EQ(2, s.makeCdnUrl(c.urlType, urls));
        EXPECT_EQ(c.base, urls[0]);
        EXPECT_EQ(c.rendition, urls[1]);
    }
    // Left in place, the host would also change the rtmp addresses that other tests expect.
    VKLIVE_COMMON::Settings().Remove(kPlayHost);
}

TEST(PushStreamInfoTest, CopiesShareThePlayerAndRendererLock) {
    PushStreamInfo a;
    a.sn = "s";
    a.setPullRoad(1);
    tRenderHandle h;
    h.setWindow(5);
    a.setRenderHandle(h);
    PushStreamInfo b(a);
    EXPECT_EQ("s", b.sn);
    EXPECT_EQ(1, b.getPullRoad());
    // Both copies refer to the same mutex, so threads that lock through different copies of a
    // record still exclude one another.
    EXPECT_EQ(a.getRenderHandle().mutex, b.getRenderHandle().mutex);
    b.getRenderHandle().setWindow(9);  // shared lock, own window
    EXPECT_EQ(5u, a.getRenderHandle().getWindow());
    EXPECT_STREQ("<CDN>", PushStreamInfo::pullRoadName(1));
    EXPECT_STREQ("<AVC>", PushStreamInfo::pullRoadName(2));
    // A road without a name of its own, here 0, gets a fixed placeholder text, so the result can
    // go straight into a log line.
    EXPECT_STREQ("<@@@>", PushStreamInfo::pullRoadName(0));
}

}  // namespace
