// Stream records: the configuration a pushed stream takes, a pulled stream's fields, the stream transitions and the
// start-push entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CStream.h"
#include "libonair/libVKLive/StoreTestSupport.h"

namespace {

using onair_test::Bodies;
using onair_test::BodiesStarting;
using onair_test::kError;
using onair_test::kInfo;
using onair_test::LogBody;
using onair_test::LogCapture;
using onair_test::PullInfo;
using onair_test::PushStream;
using VKLIVE_INTER::CStream;
using VKLIVE_INTER::EngineConfig;
using VKLIVE_INTER::EngineKindConfig;
using VKLIVE_INTER::PushStreamInfo;

// Builds stream records from push and pull information and checks the configuration, names, state
// changes and log lines that result. A pushed stream chooses a configuration by its stream type
// and writes the video size back into the shared push record; a pulled stream has an empty
// configuration. The states are 0 idle, 6 pushing, 2 pushed and 1 pulled, logged in binary as
// before and after. Most tests pass plain values, but one reads the process-wide LiveRequest and
// must put its settings back. Kind fills different fields in the three quality tiers, so that a
// test can tell which tier it was given.
EngineKindConfig Kind(const std::string& width, const std::string& height) {
    EngineKindConfig kind;
    kind.audio.samplerate = "44100";
    kind.superDefinition.outputwidth = width;
    kind.superDefinition.outputheight = height;
    kind.superDefinition.ratecontrol = "CBR";
    kind.highDefinition.fps = "15";
    kind.standardDefinition.fps = "10";
    return kind;
}

// The stream takes the room's configuration in each row that has one. The word in the log line
// only says whether the global one is the same: screen differs in its rate control and says
// "room", the others are equal and say "global".
TEST(CStreamTest, PushedStreamTakesTheConfigurationOfItsType) {
    CStream::PushContext context;
    context.masterId = "anchor";
    context.roomConfig.camera() = Kind("1280", "720");
    context.roomConfig.screen() = Kind("1920", "1080");
    // A width that is not a number counts as 0, which gives the 0x600 in the window and media
    // lines.
    context.roomConfig.window() = Kind("abc", "600");
    // The copy must come after the three kinds are set and before the one change below; otherwise
    // more than the screen would differ.
    context.globalConfig = context.roomConfig;
    context.globalConfig.screen().superDefinition.ratecontrol = "VBR";  // differs in one rate control only

    struct Case {
        int type;
        std::string line;  // empty: no configuration line
        int width;
        int height;
        int configKind;  // -1: empty configuration
    };
    // Type 6001 has no configuration of its own and uses the window's. Type 7001 gets none: no log
    // line, an empty configuration and a size of -1 by -1.
    const Case cases[] = {
        {2001, "Camera global config WxH:1280x720", 1280, 720, EngineConfig::kCamera},
        {3001, "Screen room config WxH:1920x1080", 1920, 1080, EngineConfig::kScreen},
        {4001, "Window global config WxH:0x600", 0, 600, EngineConfig::kWindow},
        {6001, "Media global config WxH:0x600", 0, 600, EngineConfig::kWindow},
        {7001, "", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Made anew for each row, because the constructor writes the size into this record and an
        // old size would carry over.
        auto info = std::make_shared<PushStreamInfo>();
        info->streamType = c.type;
        info->streamId = 501;
        info->streamName = "name";
        info->realStreamName = "real";
        LogCapture log;
        CStream stream(info, context);
        const std::vector<LogBody> lines =
            c.line.empty() ? std::vector<LogBody>{} : std::vector<LogBody>{{kInfo, c.line}};
        EXPECT_EQ(lines, Bodies(log));
        EXPECT_EQ(c.width, info->videoWidth);
        EXPECT_EQ(c.height, info->videoHeight);
        EXPECT_EQ(c.configKind < 0 ? EngineKindConfig{} : context.roomConfig.kinds[c.configKind], stream.config());
        EXPECT_EQ("anchor", stream.userId());
        EXPECT_EQ("501", stream.idText());
        // Here name() is the stream id as text; the name from the push record comes from
        // streamName().
        EXPECT_EQ("501", stream.name());
        EXPECT_EQ("name", stream.streamName());
        EXPECT_EQ("real", stream.secondStreamName());
        EXPECT_EQ(CStream::kPushed, stream.direction());
        EXPECT_EQ(0, stream.state());
    }
}

// Without a context argument the stream reads the anchor and both configurations from the
// LiveRequest instance.
TEST(CStreamTest, PushedStreamReadsTheBusinessClientsAnchorAndConfigurations) {
    auto* business = VKLIVE_INTER::LiveRequest::getInstance();
    business->setRoomMasterId("boss");
    EngineConfig global;
    global.camera() = Kind("640", "360");
    business->setGlobalConfig(global);  // the room configuration stays empty: it differs
    auto info = std::make_shared<PushStreamInfo>();
    info->streamId = 9;
    info->streamType = 2001;
    LogCapture log;
    CStream stream(info);
    // Puts the shared instance back for later tests. The stream is already built and still answers
    // "boss" below, so it holds its own value.
    business->setRoomMasterId("");
    business->setGlobalConfig(EngineConfig());
    EXPECT_EQ("boss", stream.userId());
    // The room configuration is used even though it is empty and the global one holds 640x360; its
    // empty sizes become 0x0.
    EXPECT_EQ((std::vector<LogBody>{{kInfo, "Camera room config WxH:0x0"}}), Bodies(log));
}

// Quality 2 gives the high tier and 4 the standard tier, known by their fps of 15 and 10. The
// values 1 and 8 both give the super tier, the one tier with a width.
TEST(CStreamTest, TierConfigByQuality) {
    CStream::PushContext context;
    context.roomConfig.camera() = Kind("640", "360");
    auto info = std::make_shared<PushStreamInfo>();
    info->streamType = 2001;
    CStream stream(info, context);
    EXPECT_EQ("15", stream.getTierConfig(2).fps);
    EXPECT_EQ("10", stream.getTierConfig(4).fps);
    EXPECT_EQ("640", stream.getTierConfig(1).outputwidth);
    EXPECT_EQ("640", stream.getTierConfig(8).outputwidth);
}

// A stream id of 0 is taken like another number and gives the text "0". The user, stream name and
// second name come from the pull record, and a new stream has no road and no player.
TEST(CStreamTest, PulledStreamTakesTheRecordsFields) {
    auto info = PullInfo(0, "pusher");
    info->sn = "stream-name";
    info->msid = "ms-id";
    CStream stream(info);
    EXPECT_EQ("0", stream.idText());
    EXPECT_EQ("0", stream.name());
    EXPECT_EQ(0, stream.streamId());
    EXPECT_EQ("pusher", stream.userId());
    EXPECT_EQ("stream-name", stream.streamName());
    EXPECT_EQ("ms-id", stream.secondStreamName());
    EXPECT_EQ(CStream::kPulled, stream.direction());
    EXPECT_EQ(EngineKindConfig{}, stream.config());
    EXPECT_EQ(0, stream.state());
    EXPECT_EQ(0, stream.pullRoad());
    EXPECT_EQ("", stream.getPublishName());
    EXPECT_FALSE(stream.player());
}

// In the pulled lines the numbers after "bypass" are the road before, the road after and the
// argument. The second call keeps state 1 and so logs an error, but still moves the road from 1 to
// 2; closePulled sets it to 0.
TEST(CStreamTest, PullTransitionsSetTheRoadEvenWhenTheStateStays) {
    CStream stream(PullInfo(5));
    LogCapture log;
    stream.pulled(true);
    stream.pulled(false);
    stream.closePulled();
    const std::vector<LogBody> expected = {
        {kInfo, "stream(5) pulled state(00000000/00000001) bypass:0/1/1"},
        {kError, "stream(5) pulled state(00000001/00000001) bypass:1/2/0"},
        {kInfo, "stream(5) closePulled state(00000001/00000000) bypass:2/0"},
    };
    EXPECT_EQ(expected, Bodies(log));
    EXPECT_FALSE(stream.isPullRoadSet());
}

// Seven calls give six lines, since a second pushing in state 6 is silent. A pending push cannot
// be closed: closePushed leaves 6 as it is, and the later pushed still completes to 2.
TEST(CStreamTest, PushTransitionsOutOfPlace) {
    auto stream = PushStream(6, 7001);
    LogCapture log;
    stream->pushed(nullptr);  // state 0: nothing to confirm
    stream->pushing(nullptr);
    stream->pushing(nullptr);  // already pushing: no line
    stream->closePushed();     // still pending
    stream->closePulled();     // not pulled; the road is reset anyway
    stream->pushed(nullptr);
    stream->pushing(nullptr);  // pushed: kept
    const std::vector<LogBody> expected = {
        {kError, "stream(6) pushed state(00000000/00000000)"},
        {kInfo, "stream(6) pushing state(00000000/00000110)"},
        {kError, "stream(6) closePushed state(00000110/00000110)"},
        {kError, "stream(6) closePulled state(00000110/00000110) bypass:0/0"},
        {kInfo, "stream(6) pushed state(00000110/00000010)"},
        {kError, "stream(6) pushing state(00000010/00000010)"},
    };
    EXPECT_EQ(expected, Bodies(log));

    CStream pulled(PullInfo(7));
    pulled.pulled(false);
    // Drops the line of the pull, leaving the refusal alone: a pulled stream stays in state 1 when
    // it is told that it was pushed.
    log.Clear();
    pulled.pushed(nullptr);
    EXPECT_EQ((std::vector<LogBody>{{kError, "stream(7) pushed state(00000001/00000001)"}}), Bodies(log));
}

// The entry's msid is the text stored as publishResult, and its size is read from the push record
// when the call is made, so both must be set before it.
TEST(CStreamTest, StartPushEntryFromThePushRecord) {
    auto stream = PushStream(8, 2001);
    stream->pushInfo()->publishResult = "msid-text";
    stream->pushInfo()->videoWidth = 640;
    stream->pushInfo()->videoHeight = 360;
    VKLIVE_INTER::PushStreamArg entry;
    ASSERT_TRUE(stream->fillStartPush(entry, 3, 1, 1));
    EXPECT_EQ("push8", entry.streamName);
    EXPECT_EQ("msid-text", entry.msid);
    EXPECT_EQ(2001, entry.streamType);
    EXPECT_EQ(640, entry.videoWidth);
    EXPECT_EQ(360, entry.videoHeight);
    EXPECT_EQ(1, entry.audio);
    EXPECT_EQ(0, entry.mp);
    EXPECT_EQ(1, entry.action);
    EXPECT_EQ(1, entry.reserved);
    VKLIVE_INTER::PushStreamArg none;
    // A pulled stream has no push record to fill the entry from, so the call returns false.
    EXPECT_FALSE(CStream(PullInfo(1)).fillStartPush(none, 1, 1, 1));
}

}  // namespace
