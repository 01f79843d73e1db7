// Live system message records: defaults and types of every record's parse, what the writers put on the wire, the
// custom-command marker, and the stream record reader.
#include <gtest/gtest.h>

#include <cstring>

#include "ImTestSupport.h"
#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "libVkLiveSdk/PushStreamInfo.h"
#include "libim/IMLiveSysMsg.h"

namespace {

using namespace NS_VelkanliveSdk;
using VKLIVE_COMMON::JsonLoad;
using VKLIVE_COMMON::JsonPtr;

// Checks the records in both directions. For reading, Obj turns a JSON text into an owned object
// whose raw pointer goes to a record's parse; the object usually lasts only for that statement, so
// a record has to copy what it needs. For writing, Gen passes a record through the IMManager
// instance into an IMCustomMsg and returns its text. Several tests parse twice with one record,
// which shows that values of an earlier message do not survive the next.
JsonPtr Obj(const std::string& text) {
    JsonPtr j = JsonLoad(text);
    EXPECT_TRUE(j) << text;
    return j;
}

// The command number comes from the constructor and the 99 in the JSON is ignored. The version
// starts at 1, but a parse without an integer "vs" sets it to -1, so -1 means read without a
// version and 1 means built here.
TEST(IMLiveSysMsgTest, BaseRecordReadsVersionOnly) {
    IMLiveSysMsg m(8);
    EXPECT_EQ(1, m.version);
    EXPECT_FALSE(m.parse(nullptr));
    EXPECT_TRUE(m.parse(Obj("{\"cmd\":99,\"vs\":\"2\"}").get()));
    EXPECT_EQ(-1, m.version);
    EXPECT_EQ(8, m.cmd);
    EXPECT_TRUE(m.parse(Obj("{\"vs\":3}").get()));
    EXPECT_EQ(3, m.version);
    EXPECT_EQ("cmd:8 ver:3", m.describe());
}

// The stream id is kept as text: the number 42 becomes "42", and an absent one becomes "-1" rather
// than an empty text. The name is not converted, so the number 5 gives "".
TEST(IMLiveSysMsgTest, StreamBreakWithoutSidGivesMinusOne) {
    LiveSysMsgStreamBreak m(102);
    ASSERT_TRUE(m.parse(Obj("{\"sn\":\"s1\"}").get()));
    EXPECT_EQ("s1", m.streamName);
    EXPECT_EQ("-1", m.streamId);
    ASSERT_TRUE(m.parse(Obj("{\"sn\":5,\"sid\":42}").get()));
    EXPECT_EQ("", m.streamName);
    EXPECT_EQ("42", m.streamId);
}

// "sn" and "sid" are each stored twice, in the inherited fields and in the record's own; the id is
// text in one and a number in the other. A change to one reader must keep the pair equal.
TEST(IMLiveSysMsgTest, PushEndPauseFillsInheritedAndOwnFields) {
    LiveSysMsgPushEndPause m(2);
    ASSERT_TRUE(m.parse(Obj("{\"sn\":\"cam\",\"sid\":7,\"st\":1001,\"ss\":3,\"uid\":\"u9\",\"ac\":2,\"ms\":4}").get()));
    EXPECT_EQ("cam", m.streamName);
    EXPECT_EQ("7", m.streamId);
    EXPECT_EQ("cam", m.streamNameText);
    EXPECT_EQ(7, m.streamIdNum);
    EXPECT_EQ(1001, m.streamType);
    EXPECT_EQ(3, m.streamState);
    EXPECT_EQ("u9", m.pusherUid);
    EXPECT_EQ(2, m.action);
    EXPECT_EQ(4, m.pusherMid);

    // With no keys at all the parse still succeeds, and the integers become -1.
    LiveSysMsgPushEndPause d(2);
    ASSERT_TRUE(d.parse(Obj("{}").get()));
    EXPECT_EQ(-1, d.streamType);
    EXPECT_EQ(-1, d.streamState);
    EXPECT_EQ(-1, d.streamIdNum);
    EXPECT_EQ(-1, d.action);
    EXPECT_EQ(-1, d.pusherMid);
    EXPECT_EQ("-1", d.streamId);
}

TEST(IMLiveSysMsgTest, SimpleRecordsTakeTheirKeysOrDefaults) {
    LiveSysMsgRoom room(3);
    room.parse(Obj("{\"uid\":\"a\"}").get());
    EXPECT_EQ("a", room.uid);
    LiveSysMsgDistoryRoom destroy(101);
    // A value of the wrong type counts as absent: the number 1 is no text, so rs stays empty. In
    // the same way the text "1" further down leaves answer at 0.
    destroy.parse(Obj("{\"rs\":1}").get());
    EXPECT_EQ("", destroy.rs);
    LiveSysMsgStopPush stop(106);
    stop.parse(Obj("{\"r\":5}").get());
    EXPECT_EQ(5, stop.r);
    EXPECT_EQ(-1, stop.c);
    LiveSysMsgAnchor anchor(111);
    anchor.parse(Obj("{\"mid\":\"m1\"}").get());
    EXPECT_EQ("m1", anchor.mid);
    LiveSysMsgMonitor monitor(201);
    monitor.parse(Obj("{\"pushUrl\":\"rtmp://x/y\"}").get());
    EXPECT_EQ("rtmp://x/y", monitor.pushUrl);
    LiveSysMsgJoinLive answer(9);
    answer.parse(Obj("{\"a\":\"1\"}").get());
    EXPECT_EQ(0, answer.answer);
    answer.parse(Obj("{\"a\":1}").get());
    EXPECT_EQ(1, answer.answer);
}

// The 3 is dropped and the order of the others is kept. The second parse finds a text where the
// list should be, succeeds, and must empty the list from before.
TEST(IMLiveSysMsgTest, RoundSkipsItemsThatAreNotStrings) {
    LiveSysMsgRound m(109);
    ASSERT_TRUE(m.parse(Obj("{\"mids\":[\"a\",3,\"b\"],\"sid\":\"s\"}").get()));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), m.mids);
    EXPECT_EQ("s", m.sid);
    ASSERT_TRUE(m.parse(Obj("{\"mids\":\"a\"}").get()));
    EXPECT_TRUE(m.mids.empty());
}

// Cut to 32 bits, 8589934591 (2^33 - 1) would read as -1, 4294967296 (2^32) as 0 and 2147483648
// (2^31) as a negative time. The parse fails instead and leaves the three fields at -1, even where
// the others were valid.
TEST(IMLiveSysMsgTest, MergeCmdTimeBeyond32BitsFailsTheParseInsteadOfBeingCut) {
    LiveSysMsgMergeCMD m(300);
    for (const char* data : {"{\"ts\":8589934591,\"spf\":0,\"tpf\":2}", "{\"ts\":4294967296,\"spf\":0}",
                             "{\"ts\":2147483648,\"tpf\":2}"}) {
        EXPECT_FALSE(m.parse(Obj(data).get())) << data;
        EXPECT_EQ(-1, m.ts) << data;
        EXPECT_EQ(-1, m.spf) << data;
        EXPECT_EQ(-1, m.tpf) << data;
    }
    // The lowest 32-bit value still fits, so the limit is exact on that side.
    ASSERT_TRUE(m.parse(Obj("{\"ts\":-2147483648,\"spf\":0,\"tpf\":2}").get()));
    EXPECT_EQ(-2147483648LL, m.ts);
    EXPECT_EQ(0, m.spf);
    EXPECT_EQ(2, m.tpf);
    // The failed parse also clears the time read just before.
    EXPECT_FALSE(m.parse(nullptr));
    EXPECT_EQ(-1, m.ts);
}

// An absent seq or time becomes 0xFFFFFFFF, printed as 4294967295. The parsed records show ver:-1
// as their JSON has no "vs", while the invitation built by its constructor shows ver:1.
TEST(IMLiveSysMsgTest, JoinRecordsReadUnsignedDefaults) {
    LiveSysMsgJoin join(22);
    join.parse(Obj("{}").get());
    EXPECT_EQ(0xFFFFFFFFu, join.seq);
    LiveSysMsgJoinEnd end(21);
    end.parse(Obj("{\"seq\":3,\"uid\":\"u\"}").get());
    EXPECT_EQ(3u, end.seq);
    EXPECT_EQ(0xFFFFFFFFu, end.time);
    EXPECT_EQ("u", end.uid);
    LiveSysMsgJoinResult result(23);
    result.parse(Obj("{\"seq\":4,\"a\":1,\"uid\":\"v\"}").get());
    EXPECT_EQ(4u, result.seq);
    EXPECT_EQ(1, result.result);
    EXPECT_EQ("cmd:23 ver:-1 seq:4 uId:v result:1", result.describe());
    EXPECT_EQ("cmd:21 ver:-1 seq:3 uId:u time:4294967295", end.describe());
    // The constructor takes the mid before the uid, while describe prints them the other way
    // round.
    LiveSysMsgJoin invite(24, 8, "m", "u");
    EXPECT_EQ("cmd:24 ver:1 seq:8 uId:u mId:m", invite.describe());
}

// The marker may stand anywhere in the text. Digits are read up to the first other character, so
// "42x" gives 42; no digits give 0, and a number too large for 32 bits gives the highest value
// instead of wrapping.
TEST(IMLiveSysMsgTest, CustomCmdNumberFollowsTheMarker) {
    const std::string marker = LiveSysMsgCustomCMD::marker();
    ASSERT_EQ(72u, marker.size());
    for (char c : marker) {
        EXPECT_TRUE(c >= 0x21 && c <= 0x7e) << c;
    }
    struct Case {
        std::string text;
        uint32_t expected;
    } cases[] = {
        {"no marker 42", 0},
        {marker + "42x", 42},
        {marker, 0},
        {"abc" + marker + "7", 7},
        {marker + "99999999999", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        LiveSysMsgCustomCMD m(79901);
        // Built through jansson rather than from JSON text, so the marker's characters need no
        // escaping. JsonPtr takes over the object, and json_object_set_new takes over the string.
        JsonPtr obj(json_object());
        json_object_set_new(obj.get(), "custom_cmd", json_string(c.text.c_str()));
        ASSERT_TRUE(m.parse(obj.get()));
        EXPECT_EQ(c.expected, m.customCmd) << c.text;
    }
    LiveSysMsgCustomCMD m(79901);
    m.customCmd = 5;
    // Unlike the other records tested here, this one accepts a null object; it must still clear
    // the earlier number.
    EXPECT_TRUE(m.parse(nullptr));
    EXPECT_EQ(0u, m.customCmd);
    EXPECT_EQ(marker + "12", LiveSysMsgCustomCMD::markedText(12));
}

TEST(IMLiveSysMsgTest, CustomCmdMarkerIsASetting) {
    VKLIVE_COMMON::Settings().Set("im.customCmdMarker", "#M#");
    LiveSysMsgCustomCMD m(79901);
    m.parse(Obj("{\"custom_cmd\":\"x#M#31\"}").get());
    EXPECT_EQ(31u, m.customCmd);
    // Settings outlast the test, so the entry has to go; without it the 72-character default
    // applies again.
    VKLIVE_COMMON::Settings().Remove("im.customCmdMarker");
    EXPECT_EQ(72u, LiveSysMsgCustomCMD::marker().size());
}

// "ms" fills both ms and mainSub. A value of the wrong type gives 0 here, not the -1 of the pause
// record: "st" is sent as text and st reads 0.
TEST(IMLiveSysMsgTest, PushStartReadsTheStreamRecord) {
    LiveSysMsgPushStart m(1);
    ASSERT_TRUE(
        m.parse(Obj("{\"vs\":1,\"mid\":\"m\",\"uid\":\"u\",\"dn\":\"d\",\"can\":\"c\",\"sn\":\"s\",\"msid\":\"x\","
                    "\"sid\":11,\"st\":\"1001\",\"t\":7,\"ss\":1,\"vw\":640,\"vh\":360,\"ms\":2,\"e720\":1,"
                    "\"e480\":0,\"e240\":1,\"ea\":1,\"di_v2\":3,\"mtn\":1,\"mp\":1,\"dm\":9}")
                    .get()));
    const PushStreamInfo& s = m.stream;
    EXPECT_EQ("m", s.mid);
    EXPECT_EQ("u", s.uid);
    EXPECT_EQ("d", s.dn);
    EXPECT_EQ("c", s.can);
    EXPECT_EQ("s", s.sn);
    EXPECT_EQ("x", s.msid);
    EXPECT_EQ(11, s.sid);
    EXPECT_EQ(0, s.st);  // a text is no integer
    EXPECT_EQ(7, s.t);
    EXPECT_EQ(640, s.vw);
    EXPECT_EQ(360, s.vh);
    EXPECT_EQ(2, s.ms);
    EXPECT_EQ(2, s.mainSub);
    EXPECT_EQ(1, s.e720);
    EXPECT_EQ(1, s.e240);
    EXPECT_EQ(3, s.di_v2);
    EXPECT_EQ(9, s.dm);
    EXPECT_FALSE(s.deleted);
    EXPECT_EQ(1, m.version);

    // deleted is not taken from the JSON; each successful parse clears it, so a record marked
    // before is live again.
    PushStreamInfo marked;
    marked.deleted = true;
    EXPECT_TRUE(marked.parse(Obj("{}").get()));
    EXPECT_FALSE(marked.deleted);
    EXPECT_FALSE(marked.parse(nullptr));
}

// ---- writing ----

std::string Gen(const IMLiveSysMsg* record, IMCustomMsg& out) {
    // Clears what an earlier call wrote, so an empty result means that this call wrote nothing.
    memset(&out, 0, sizeof(out));
    IMManagerTestAccess::GenSysMsg(IMManager::getInstance(), out, record);
    return out.data;
}

// Whole texts are compared, so the order of keys and the absence of blanks count too. Sequence and
// time must print as unsigned: 0xFFFFFFFF appears as 4294967295 and not as -1.
TEST(IMLiveSysMsgTest, GenSysMsgWritesCompactJsonWithTheJoinKeys) {
    IMCustomMsg out;
    LiveSysMsgJoin invite(24, 5, "mid1", "uid1");
    EXPECT_EQ("{\"cmd\":24,\"vs\":1,\"seq\":5,\"mid\":\"mid1\",\"uid\":\"uid1\"}", Gen(&invite, out));
    EXPECT_STREQ("VKIM_LIVE_CMD_DESC", out.desc);
    LiveSysMsgJoinEnd end(21, 0xFFFFFFFFu, 4000000000u, "u");
    EXPECT_EQ("{\"cmd\":21,\"vs\":1,\"seq\":4294967295,\"tt\":4000000000,\"uid\":\"u\"}", Gen(&end, out));
    LiveSysMsgJoinResult result(25, 1, "u", -3);
    EXPECT_EQ("{\"cmd\":25,\"vs\":1,\"seq\":1,\"uid\":\"u\",\"a\":-3}", Gen(&result, out));
    LiveSysMsgJoinLive answer(9, 1);
    EXPECT_EQ("{\"cmd\":9,\"vs\":1,\"a\":1}", Gen(&answer, out));
    IMLiveSysMsg plain(8);
    EXPECT_EQ("{\"cmd\":8,\"vs\":1}", Gen(&plain, out));
    // This record is only read from messages; its uid is not written, and just the common keys go
    // out.
    LiveSysMsgRoom receiveOnly(3);
    receiveOnly.uid = "not written";
    EXPECT_EQ("{\"cmd\":3,\"vs\":1}", Gen(&receiveOnly, out));
}

// jansson makes no string from bytes that are not UTF-8, so the key is left out and the rest of
// the record is still written.
TEST(IMLiveSysMsgTest, GenSysMsgLeavesOutTextsThatAreNotUtf8) {
    IMCustomMsg out;
    LiveSysMsgJoin bad(22, 1, "ok", std::string("\xff\xfe", 2));
    EXPECT_EQ("{\"cmd\":22,\"vs\":1,\"seq\":1,\"mid\":\"ok\"}", Gen(&bad, out));
}

// A record that does not fit is dropped whole, since JSON cut short could not be parsed at the
// other end. The description is set all the same.
TEST(IMLiveSysMsgTest, OversizedRecordLeavesTheDataEmpty) {
    IMCustomMsg out;
    LiveSysMsgJoin big(22, 1, std::string(8200, 'm'), "u");
    EXPECT_EQ("", Gen(&big, out));
    EXPECT_STREQ("VKIM_LIVE_CMD_DESC", out.desc);
    // Just below the limit still fits.
    const size_t overhead = std::string("{\"cmd\":22,\"vs\":1,\"seq\":1,\"mid\":\"\",\"uid\":\"u\"}").size();
    // The fixed part is 44 characters, so 8147 letters give exactly 8191.
    LiveSysMsgJoin fits(22, 1, std::string(8191 - overhead, 'm'), "u");
    EXPECT_EQ(8191u, Gen(&fits, out).size());
}

// The codes do not follow a formula throughout: type 8 maps to 9001, not 8001. Numbers outside 1
// to 8 give 0.
TEST(IMLiveSysMsgTest, StreamTypesMapToBackEndCodes) {
    const int expected[] = {0, 1001, 2001, 3001, 4001, 5001, 6001, 7001, 9001, 0};
    for (int i = 0; i <= 9; ++i) {
        EXPECT_EQ(expected[i], IMManagerTestAccess::StreamType(i)) << i;
    }
}

}  // namespace
