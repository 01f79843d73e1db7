// The room engine's records read from text and JSON: the init token and RTC token string, the encoder configuration,
// the room record and the stream lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveRequestTestSupport.h"
#include "LogCapture.h"
#include "common/JsonUtil.h"
#include "libVKLive/EngineConfig.h"
#include "libVKLive/MergeConfig.h"
#include "libVKLive/RoomInfo.h"
#include "libVKLive/Streams.h"
#include "libVKLive/TokenInfo.h"
#include "util/CUtils.h"

namespace {

using onair_test::LogCapture;
using VKLIVE_COMMON::JsonLoad;
using VKLIVE_COMMON::JsonPtr;
using namespace VKLIVE_INTER;

// Token texts nest this call: the signalling JSON is encoded once alone and then again behind
// "head;".
std::string B64(const std::string& text) {
    return vklive::CUtils::base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<unsigned int>(text.size()));
}

// An SDK token: Base64 of "head;" + Base64 of the signalling JSON.
std::string SdkToken(const std::string& json) { return B64("head;" + B64(json)); }

// Fails the test with the offending text when the JSON does not load, yet still returns the
// pointer, because EXPECT_TRUE does not stop the caller.
JsonPtr J(const std::string& text) {
    JsonPtr j = JsonLoad(text);
    EXPECT_TRUE(j) << text;
    return j;
}

// The decoded text is split at semicolons and needs four fields, the last one not empty.
// "sdk;1400;sig;" has size 4 but an empty business number and fails, "sdk;1400;sig" has size 3 and
// fails, and "sdk;1400;sig;biz;extra" has size 5 and passes with bizNo still "biz".
TEST(TokenInfoTest, FieldCountsDecideTheParse) {
    const std::string sdk = SdkToken(R"({"at":"36862"})");
    struct Case {
        std::string decoded;
        bool ok;
        std::string summary;
        std::string bizNo;
    } cases[] = {
        {sdk + ";1400;sig;", false,
         "(token parse size:4 sdkToken:1 imAppId:1 imToken:1 bizNo:1 ) failed: the token carries no business number",
         ""},
        {sdk + ";1400;sig;biz;extra", true, "token parse size:5 sdkToken:1 imAppId:1 imToken:1 bizNo:1", "biz"},
        {sdk + ";1400;sig", false, "(token parse size:3 sdkToken:1 imAppId:1 imToken:1 bizNo:0 ) failed.", ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TokenInfo info;
        // A stale value tells the outcomes apart: a successful parse must overwrite it, and a
        // failed one must leave it standing.
        info.bizNo = "old";
        EXPECT_EQ(c.ok, info.parse(onair_test::MakeInitToken(c.decoded))) << c.decoded;
        EXPECT_TRUE(log.Contains(c.summary)) << c.summary;
        if (c.ok) {
            EXPECT_EQ(c.bizNo, info.bizNo);
            EXPECT_EQ(sdk, info.sdkToken);
            EXPECT_EQ("1400", info.imAppId);
            EXPECT_EQ("sig", info.imToken);
            // The value sits inside both Base64 layers of the first field, so it shows that the
            // field was unwrapped as well as stored whole in sdkToken.
            EXPECT_EQ("36862", info.at);
        } else {
            EXPECT_EQ("old", info.bizNo);
            EXPECT_TRUE(info.sdkToken.empty());
        }
    }
}

TEST(TokenInfoTest, EmptyTokenFailsAndLogs) {
    LogCapture log;
    TokenInfo info;
    EXPECT_FALSE(info.parse(""));
    EXPECT_TRUE(log.Contains("token parse token is empty"));
}

// The trtc app id counts only as a usable number. Both -1 and the quoted "1400123" are passed
// over, so id and token fall back to the IM pair 1400 and sig, while the number 1400123 is kept
// with its own token tt. A missing tlvbAppId reads as "-1".
TEST(TokenInfoTest, TrtcAndZegoMembersFillTheVendorFields) {
    struct Case {
        std::string trtc;
        std::string appId;
        std::string token;
        std::string tlvbAppId;
    } cases[] = {
        {R"({"trtcAppId":-1,"tlvbAppId":5,"tlvbBizId":6})", "1400", "sig", "5"},
        {R"({"trtcAppId":1400123,"trtcToken":"tt","tlvbBizId":6})", "1400123", "tt", "-1"},
        {R"({"trtcAppId":"1400123","tlvbAppId":5})", "1400", "sig", "5"},
    };
    for (const Case& c : cases) {
        const std::string json = R"({"at":"a","trtc":)" + c.trtc + R"(,"zego":{"appId":"z1","key":"zk"}})";
        TokenInfo info;
        ASSERT_TRUE(info.parse(onair_test::MakeInitToken(SdkToken(json) + ";1400;sig;biz")));
        EXPECT_EQ(c.appId, info.trtcAppId) << c.trtc;
        EXPECT_EQ(c.token, info.trtcToken) << c.trtc;
        EXPECT_EQ(c.tlvbAppId, info.tlvbAppId) << c.trtc;
        EXPECT_EQ("z1", info.zegoAppId);
        EXPECT_EQ("zk", info.zegoKey);
    }
}

TEST(TokenInfoTest, DecodedSignalLogHidesVendorSecrets) {
    LogCapture log;
    TokenInfo info;
    // Takes the inner signalling text directly, with neither the "head;" layer nor the semicolon
    // fields that parse expects, so no IM pair is passed in here.
    info.parseTokenStr(
        B64(R"({"trtc":{"trtcAppId":7,"trtcToken":"SECRETTOKEN"},"zego":{"appId":"z","key":"KEYKEYKEY"}})"));
    EXPECT_EQ("7", info.trtcAppId);
    EXPECT_EQ("SECRETTOKEN", info.trtcToken);
    EXPECT_EQ("KEYKEYKEY", info.zegoKey);
    EXPECT_TRUE(log.Contains("---parse.Token"));
    // Masking keeps the first four characters and adds three stars, so SECRETTOKEN is logged as
    // SECR*** while the record holds the full value.
    EXPECT_TRUE(log.Contains("SECR***"));
    EXPECT_FALSE(log.Contains("SECRETTOKEN"));
    EXPECT_FALSE(log.Contains("KEYKEYKEY"));
}

TEST(TokenInfoTest, UnreadableSignalJsonStillParsesWithImFallbacks) {
    TokenInfo info;
    // Unreadable JSON behind "head;" resets this to empty although the parse as a whole succeeds.
    // The second half of the test differs: without "head;" there is no signalling text to read,
    // and the old value stays.
    info.at = "old";
    ASSERT_TRUE(info.parse(onair_test::MakeInitToken(B64("head;" + B64("{not json")) + ";app;tok;biz")));
    EXPECT_EQ("", info.at);
    EXPECT_EQ("app", info.trtcAppId);
    EXPECT_EQ("tok", info.trtcToken);
    // A first field without ";" reads nothing from it.
    TokenInfo plain;
    plain.at = "kept";
    ASSERT_TRUE(plain.parse(onair_test::MakeInitToken(B64("nohead") + ";app;tok;biz")));
    EXPECT_EQ("kept", plain.at);
}

TEST(MergeConfigTest, DescribeShowsIdsButNotTheToken) {
    // Aggregate initialisation follows member order, so "secret" lands in the second member, the
    // one describe leaves out.
    MergeConfig c{"app", "secret", "3", "4"};
    EXPECT_EQ("aId:app/3/4", c.describe());
}

// A key's trailing digit picks the kind: fps1 goes to the camera, outputwidth2 to the screen and
// samplerate3 to the window. The definition objects use the same suffixes, so fps1 inside
// superDefinition sets the camera's tier and not its common block.
TEST(EngineConfigTest, FieldsTakeStringsAndDefaultsPerKindDigit) {
    JsonPtr root = J(R"({"config":{"fps1":"25","fps2":30,"outputwidth2":"1280","samplerate3":"48000",
        "superDefinition":{"fps1":"30","outputwidth3":"1920","keyinsec1":"9"},"standardDefinition":{}}})");
    LogCapture log;
    EngineConfig cfg;
    // The JSON has no highDefinition object, so this preset must survive. standardDefinition is
    // present but empty, and its fps becomes the default 15 instead.
    cfg.kinds[EngineConfig::kCamera].highDefinition.fps = "kept";
    ASSERT_TRUE(cfg.parseConfig(root.get()));
    EXPECT_EQ("25", cfg.camera().common.fps);
    EXPECT_EQ("15", cfg.screen().common.fps);  // a JSON number takes the default
    EXPECT_EQ("1280", cfg.screen().common.outputwidth);
    EXPECT_EQ("48000", cfg.window().audio.samplerate);
    EXPECT_EQ("44100", cfg.camera().audio.samplerate);
    EXPECT_EQ("64", cfg.camera().audio.audiobitrate);
    EXPECT_EQ("I420", cfg.camera().common.colorformat);
    EXPECT_EQ("veryfast", cfg.camera().common.presetcpu);
    EXPECT_EQ("baseline", cfg.camera().common.profile);
    EXPECT_EQ("cbr", cfg.camera().common.ratecontrol);
    EXPECT_EQ("2", cfg.camera().common.keyinsec);
    EXPECT_EQ("30", cfg.camera().superDefinition.fps);
    EXPECT_EQ("1920", cfg.window().superDefinition.outputwidth);
    EXPECT_EQ("480", cfg.window().superDefinition.outputheight);
    EXPECT_EQ("", cfg.camera().superDefinition.keyinsec);  // tiers read four fields only
    EXPECT_EQ("kept", cfg.camera().highDefinition.fps);    // missing tier keeps its values
    EXPECT_EQ("15", cfg.camera().standardDefinition.fps);
    EXPECT_TRUE(log.Contains("parseConfig config(highDefinition) is none."));
    EXPECT_TRUE(log.Contains("  common Camera audio config 44100/64/1"));
    EXPECT_TRUE(log.Contains("  common Screen vedio config ALIGN:8 WxH:1280x480"));
}

TEST(EngineConfigTest, MissingConfigFailsAndChangesNothing) {
    JsonPtr root = J(R"({"other":{}})");
    LogCapture log;
    EngineConfig cfg;
    // Set beforehand to show that a missing config object makes parseConfig return false without
    // writing the default 15 over it.
    cfg.camera().common.fps = "kept";
    EXPECT_FALSE(cfg.parseConfig(root.get()));
    EXPECT_EQ("kept", cfg.camera().common.fps);
    EXPECT_TRUE(log.Contains("parseConfig config(config) is none."));
}

// pf keeps 2 and the negative -3, while 1, 3 and 0 all end as 0. Missing members do not share one
// default: di_v2, mix and multiPush become -1, meeting and byPass 0.
TEST(RoomInfoTest, MembersDefaultsAndMergeType) {
    struct Case {
        const char* pf;
        int expect;
    } cases[] = {{"1", 0}, {"2", 2}, {"-3", -3}, {"3", 0}, {"0", 0}};
    for (const Case& c : cases) {
        // The pf text is spliced in without quotes so that it arrives as a JSON number.
        JsonPtr data =
            J(std::string(R"({"roomId":"12","masterId":"m1","msu":"h","msp":99,"txid":5,"pf":)") + c.pf + "}");
        RoomInfo info;
        info.parse(data.get());
        EXPECT_EQ(c.expect, info.pf) << c.pf;
        EXPECT_EQ(-1, info.roomId);  // a string counts as missing
        EXPECT_EQ(-1, info.di_v2);
        EXPECT_EQ(-1, info.mix);
        EXPECT_EQ(0, info.meeting);
        EXPECT_EQ(-1, info.multiPush);
        EXPECT_EQ(0, info.byPass);
        EXPECT_EQ(5, info.txid);
        EXPECT_EQ(99, info.msp);
        EXPECT_EQ("h", info.msu);
        EXPECT_EQ("m1", info.masterId);
    }
    RoomInfo info;
    info.masterId = "x";
    info.txid = 3;
    info.clear();
    EXPECT_EQ("", info.masterId);
    EXPECT_EQ(0, info.txid);
}

// The entry whose ss is 2001 is skipped, and its log line gives the zero-based position and the
// total, 1/3 for the second of three. The next entry closes the gap, so sid 3 sits at index 1 of
// the list.
TEST(StreamsTest, PullListDropsState2001WithItsPosition) {
    JsonPtr data = J(R"({"pullStreams":[{"sid":1,"uid":"a","ms":7,"sn":"s1","":"_t1","hd":"_hd"},
        {"sid":2,"uid":"b","ss":2001},{"sid":3,"uid":"c","ss":1}]})");
    LogCapture log;
    Streams list;
    ASSERT_TRUE(parsePull(list, data.get()));
    ASSERT_EQ(2u, list.size());
    EXPECT_TRUE(log.Contains("parsePull stream info streamState=2001. 1/3 ,sId:2, uId:'b'"));
    const auto& first = list[0];
    ASSERT_TRUE(first->isPull());
    ASSERT_TRUE(first->pullInfo());
    // The single member ms feeds both pusherId and mainSub.
    EXPECT_EQ(7, first->pullInfo()->pusherId);
    EXPECT_EQ(7, first->pullInfo()->mainSub);
    EXPECT_EQ(-1, first->pullInfo()->vw);
    EXPECT_EQ("_t1", first->pullInfo()->firstTierSuffix);
    EXPECT_EQ("_hd", first->pullInfo()->hd);
    EXPECT_EQ(1, first->streamId());
    EXPECT_EQ("s1", first->streamName());
    EXPECT_EQ("a", first->userId());
    EXPECT_EQ(3, list[1]->streamId());

    // An object in place of the array makes the call fail, and the two entries from the first
    // parse stay in the list.
    JsonPtr none = J(R"({"pullStreams":{}})");
    EXPECT_FALSE(parsePull(list, none.get()));
    EXPECT_EQ(2u, list.size());
}

// The encrypt value is not in the JSON: it comes from the third argument of parsePush. Of the
// platforms tried, 2 is kept while 3 and 1 become 0. A streamType of 2001 does not drop the entry,
// unlike ss in the pull list.
TEST(StreamsTest, PushListCarriesEncryptAndNormalisesPlatform) {
    JsonPtr data = J(R"({"pushStreams":[{"platform":3,"streamType":2001,"streamId":9,"url":"rtmp://h/a/s",
        "streamName":"s","realStreamName":"rs"},{"platform":2},{"platform":1}]})");
    Streams list;
    ASSERT_TRUE(parsePush(list, data.get(), 1));
    ASSERT_EQ(3u, list.size());
    const auto& p = list[0]->pushInfo();
    ASSERT_TRUE(p);
    EXPECT_TRUE(list[0]->isPush());
    EXPECT_EQ(0, p->platform);
    EXPECT_EQ(2001, p->streamType);
    EXPECT_EQ(9, p->streamId);
    EXPECT_EQ("rtmp://h/a/s", p->url);
    EXPECT_EQ("rs", p->realStreamName);
    EXPECT_EQ(1, p->encrypt);
    EXPECT_EQ(-1, p->videoWidth);
    EXPECT_EQ(2, list[1]->pushInfo()->platform);
    EXPECT_EQ(0, list[2]->pushInfo()->platform);
    EXPECT_EQ(-1, list[1]->pushInfo()->streamId);
    JsonPtr none = J("{}");
    EXPECT_FALSE(parsePush(list, none.get(), 0));
}

}  // namespace
