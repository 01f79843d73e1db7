// The live back-end client's core: init token, environments, header sets, the reply envelope, form bodies, name
// resolution, CDN addresses and the IM login record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LiveRequestTestSupport.h"
#include "LogCapture.h"
#include "common/BackendReply.h"
#include "common/FormBody.h"
#include "common/KeyValueStore.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libim/IMTypes.h"
#include "liveapi/LiveTransport.h"
#include "support/RecordedRequest.h"
#include "win/ComputerName.h"

namespace {

using NS_VelkanliveSdk::LiveRequest;
using onair_test::LogCapture;
using onair_test::MakeInitToken;
using onair_test::ScriptedAnswer;
using onair_test::ScriptedTransport;

// Tests the client without a server: calls go straight to the singleton, and where a request would
// go out a scripted transport answers and keeps what was sent. The client and the settings store
// are shared by the whole process, so the fixture resets the client around each test and tests
// remove the settings they add. Tokens are built by a helper from readable parts and then parsed,
// and later getters, headers and login records draw on the parsed fields. The reply, form and
// DNS-answer parsers need no client state and are tested through tables.
class LiveRequestTest : public ::testing::Test {
protected:
    void SetUp() override { onair_test::ResetLiveRequest(); }
    void TearDown() override {
        // Removed here and not in the test that sets it, so that a failed check there cannot leave
        // another key behind for later tests.
        VKLIVE_COMMON::Settings().Remove("vksdk.initTokenKey");
        onair_test::ResetLiveRequest();
    }
    LiveRequest* lr = LiveRequest::getInstance();
};

// ---- init token ----

struct TokenCase {
    const char* name;
    std::string decoded;
    // Result expected from parseToken; the four fields after it are what the getters must return
    // once the call is over.
    bool ok;
    const char* token;
    const char* imAppId;
    const char* userSig;
    const char* bizNo;
};

TEST_F(LiveRequestTest, TokenPartsDecideSuccessAndFailureKeepsPreviousFields) {
    // The order of the rows matters. The first one fills the client, and each later row is
    // refused, so its expected fields are still those of the first row. The second row, for
    // instance, has three parts and must not leave tokB behind.
    const std::vector<TokenCase> cases = {
        {"four parts", "tokA;1400;sigA;bizA", true, "tokA", "1400", "sigA", "bizA"},
        {"three parts", "tokB;1401;sigB", false, "tokA", "1400", "sigA", "bizA"},
        {"five parts", "tokB;1401;sigB;bizB;x", false, "tokA", "1400", "sigA", "bizA"},
        {"trailing separator: no bizNo", "tokC;1402;sigC;", false, "tokA", "1400", "sigA", "bizA"},
        {"no separator", "tokD", false, "tokA", "1400", "sigA", "bizA"},
    };
    // There is no reset between rows, because keeping the earlier fields is the very thing under
    // test.
    for (const TokenCase& c : cases) {
        EXPECT_EQ(c.ok, lr->parseToken(MakeInitToken(c.decoded), false)) << c.name;
        EXPECT_EQ(c.token, lr->getToken()) << c.name;
        EXPECT_EQ(c.imAppId, lr->getIMAppId()) << c.name;
        EXPECT_EQ(c.userSig, lr->getUserSig()) << c.name;
        EXPECT_EQ(c.bizNo, lr->getBizNo()) << c.name;
    }
}

TEST_F(LiveRequestTest, TokenWithoutABusinessNumberIsRefusedWithAClearError) {
    ASSERT_TRUE(lr->parseToken(MakeInitToken("tok1;1400;sig1;biz1"), false));
    LogCapture logs;
    EXPECT_FALSE(lr->parseToken(MakeInitToken("tok2;1500;sig2;"), false));
    // Even in token-only mode, where the business number would not be stored, the number has to be
    // present.
    EXPECT_FALSE(lr->parseToken(MakeInitToken("tok2;1500;sig2;"), true));
    EXPECT_TRUE(logs.Contains("token parse failed: the token carries no business number (bizNo)"));
    EXPECT_EQ("tok1", lr->getToken());
    EXPECT_EQ("biz1", lr->getBizNo());
}

TEST_F(LiveRequestTest, TokenOnlyChangesOnlyTheToken) {
    ASSERT_TRUE(lr->parseToken(MakeInitToken("tok1;1400;sig1;biz1"), false));
    // All four parts are new, but the true flag lets just the first one through; the other getters
    // must still give the values of the line above.
    ASSERT_TRUE(lr->parseToken(MakeInitToken("tok2;1500;sig2;biz2"), true));
    EXPECT_EQ("tok2", lr->getToken());
    EXPECT_EQ("1400", lr->getIMAppId());
    EXPECT_EQ("sig1", lr->getUserSig());
    EXPECT_EQ("biz1", lr->getBizNo());
}

TEST_F(LiveRequestTest, EmptyTokenLogsAndChangesNothing) {
    ASSERT_TRUE(lr->parseToken(MakeInitToken("tok1;1400;sig1;biz1"), false));
    LogCapture logs;
    EXPECT_FALSE(lr->parseToken("", false));
    EXPECT_TRUE(logs.Contains("init token is empty"));
    EXPECT_EQ("tok1", lr->getToken());
}

TEST_F(LiveRequestTest, TokenScrambledWithAnotherKeyFailsAndKeySettingIsHonoured) {
    const unsigned char key = LiveRequest::initTokenKey();
    // XOR with a non-zero value yields a different key whatever the current one is, so this token
    // cannot be read back with the client's own key.
    EXPECT_FALSE(lr->parseToken(MakeInitToken("tokX;1400;sigX;bizX", static_cast<unsigned char>(key ^ 0x11)), false));
    // The setting takes effect at the next call, without a reset of the client.
    VKLIVE_COMMON::Settings().SetInt("vksdk.initTokenKey", 0x21);
    EXPECT_EQ(0x21, LiveRequest::initTokenKey());
    EXPECT_TRUE(lr->parseToken(MakeInitToken("tokY;1400;sigY;bizY", 0x21), false));
    EXPECT_EQ("tokY", lr->getToken());
}

TEST_F(LiveRequestTest, NoLogLineHoldsTheTokenOrItsSecrets) {
    LogCapture logs;
    lr->setAppId("app1");
    const std::string good = MakeInitToken("secretTok;1400;secretSig;biz9");
    // Three parts, so this one takes the failure path, which logs differently from the success
    // path.
    const std::string bad = MakeInitToken("secretTok2;1400;secretSig2");
    ASSERT_TRUE(lr->parseToken(good, false));
    ASSERT_FALSE(lr->parseToken(bad, false));
    LiveRequest::HeaderList headers;
    // The header list holds the token in the clear, so building it is part of what must not reach
    // the log.
    lr->makeLiveHeaders(headers);
    EXPECT_TRUE(logs.Contains("token parse success bizNo:'biz9'"));
    // A refused token is logged by its number of parts and the first four characters of its
    // scrambled form, enough to recognise it without giving it away.
    EXPECT_TRUE(logs.Contains("token parse failedsize:3 '" + bad.substr(0, 4) + "***'"));
    for (const LogCapture::Line& line : logs.Lines()) {
        EXPECT_EQ(std::string::npos, line.text.find(good)) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find(bad)) << line.text;
        // The shorter text is a prefix of both tokens' first part, so one search covers the good
        // and the bad token; the same holds for the signature below.
        EXPECT_EQ(std::string::npos, line.text.find("secretTok")) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find("secretSig")) << line.text;
    }
}

// ---- environments ----

struct EnvCase {
    int env;
    const char* host;
    // A part of the log line and not the whole of it, so most test environments are checked by
    // number and label alone.
    const char* logPart;
    const char* cdnPull;
};

TEST_F(LiveRequestTest, EnvironmentsChooseBaseUrlLogLineAndCdn) {
    // Environment 32 has its own host but shares the label PRD and the CDN with 0. The unlisted
    // number 7 behaves like 0, so an unknown environment ends up on the production host.
    const std::vector<EnvCase> cases = {
        {1, "live-stg1.quibra.com:49980", "current env:1/STG1('http://live-stg1.quibra.com:49980')/20200424-1050",
         "rtmp://pull-stg1.quibra.com/live148/R1_2001"},
        {2, "live-stg2.quibra.com:29980", "current env:2/STG2(", "rtmp://pull-stg2.quibra.com/live149/R1_2001"},
        {3, "live-stg3.quibra.com:13080", "current env:3/STG3(", "rtmp://pull-stg3.quibra.com/live238/R1_2001"},
        {4, "live-stg4.quibra.com:12080", "current env:4/STG4(", "rtmp://pull-stg4.quibra.com/live239/R1_2001"},
        {5, "live-stg5.quibra.com:16080", "current env:5/STG5(", "rtmp://pull-stg5.quibra.com/live240/R1_2001"},
        {32, "cms-test.quibra.com:1080", "current env:32/PRD/20200424-1050",
         "rtmp://pull-large.quibra.com/live423/R1_2001"},
        {0, "live.quibra.com", "current env:0/PRD/20200424-1050", "rtmp://pull-large.quibra.com/live423/R1_2001"},
        {7, "live.quibra.com", "current env:7/PRD/20200424-1050", "rtmp://pull-large.quibra.com/live423/R1_2001"},
    };
    for (const EnvCase& c : cases) {
        // A new capture for each row, so a line logged for an earlier environment cannot satisfy
        // the check.
        LogCapture logs;
        lr->setEnv(c.env, false);
        EXPECT_EQ(std::string("http://") + c.host, lr->getBaseUrl()) << c.env;
        EXPECT_TRUE(logs.Contains(c.logPart)) << c.env;
        // The last part of the address is the room id and the stream type joined by an underscore.
        EXPECT_EQ(c.cdnPull, lr->getCdnPullUrl("R1", 2001)) << c.env;
    }
    lr->setEnv(3, true);
    // The second argument of setEnv changes the scheme of the back end; the CDN address below
    // stays rtmp.
    EXPECT_EQ("https://live-stg3.quibra.com:13080", lr->getBaseUrl());
    EXPECT_EQ("rtmp://push-stg3.quibra.com/live238/R9_3001", lr->getCdnPushUrl("R9", 3001));
}

TEST_F(LiveRequestTest, HostsAndSchemeComeFromSettingsAndTheSchemeIsHttpsUnlessSetOtherwise) {
    VKLIVE_COMMON::KeyValueStore& s = VKLIVE_COMMON::Settings();
    // No scheme is set at this point, so this is the default.
    EXPECT_TRUE(LiveRequest::secureFromSettings());
    s.Set("vksdk.live.host.2", "127.0.0.1:8443");
    lr->setEnv(2, LiveRequest::secureFromSettings());
    EXPECT_EQ("https://127.0.0.1:8443", lr->getBaseUrl());
    s.Set("vksdk.live.scheme", "http");
    EXPECT_FALSE(LiveRequest::secureFromSettings());
    // The changed scheme reaches the base address through this argument, which is why setEnv is
    // called again after each change.
    lr->setEnv(2, LiveRequest::secureFromSettings());
    EXPECT_EQ("http://127.0.0.1:8443", lr->getBaseUrl());
    s.Set("vksdk.live.scheme", "https");
    EXPECT_TRUE(LiveRequest::secureFromSettings());
    // The fixture does not remove these two keys, so the test has to.
    s.Remove("vksdk.live.scheme");
    s.Remove("vksdk.live.host.2");
}

TEST_F(LiveRequestTest, CdnAddressIsCutAt199Bytes) {
    // The fixed front part takes 36 bytes, so 163 of the 400 letters fit before the cut at 199,
    // and the underscore with the stream type is lost. No environment is chosen here, so the host
    // is that of the state after a reset.
    const std::string url = lr->getCdnPullUrl(std::string(400, 'r'), 2001);
    EXPECT_EQ(199u, url.size());
    EXPECT_EQ(0u, url.find("rtmp://pull-stg1.quibra.com/live148/rrr"));
}

// ---- header sets ----

using Lines = std::vector<std::pair<std::string, std::string>>;

// Compares whole lists, so a missing, additional or moved line fails. The names include the colon
// and the space, because the client keeps them as part of the name.
TEST_F(LiveRequestTest, HeaderSetsCarryExactlyTheirLinesInOrder) {
    lr->setAppId("app1");
    lr->setImei("desk-01");
    lr->setLiveId("R1");
    ASSERT_TRUE(lr->parseToken(MakeInitToken("tok1;1400;sig1;biz1"), false));
    const Lines live = {{"appId: ", "app1"}, {"token: ", "tok1"},    {"imei: ", "desk-01"},
                        {"device: ", "3"},   {"version: ", "4.4.1"}, {"operator: ", "other"}};
    LiveRequest::HeaderList h;
    lr->makeLiveHeaders(h);
    EXPECT_EQ(live, h);

    // The JSON set is the live set with one more line at its end.
    Lines json = live;
    json.emplace_back("Content-Type: ", "application/json");
    // Emptied before each builder so that a comparison covers the lines of that builder alone.
    h.clear();
    lr->makeJsonHeaders(h);
    EXPECT_EQ(json, h);

    h.clear();
    // The message set is a list of its own: it has the live id and the message type, but no device
    // or operator line.
    lr->makeMsgHeaders(h, "9");
    EXPECT_EQ((Lines{{"appId: ", "app1"},
                     {"liveId: ", "R1"},
                     {"token: ", "tok1"},
                     {"imei: ", "desk-01"},
                     {"msgType: ", "9"},
                     {"version: ", "4.4.1"}}),
              h);

    // The upload set starts with the six live lines and adds twelve; the last four come from the
    // arguments of the call.
    Lines upload = live;
    const Lines extra = {{"liveId: ", "R1"},
                         {"Charset: ", "utf-8"},
                         {"Content-Type: ", "multipart/form-data"},
                         {"accept-encoding: ", "gzip, deflate"},
                         {"connection: ", "keep-alive"},
                         {"Expect: ", ";"},
                         {"Content-Disposition: ", "form-data"},
                         {"Accept: ", "*/*"},
                         {"date: ", "2024-01-02"},
                         {"model: ", "PC"},
                         {"systemVer: ", "10"},
                         {"file: ", "a.log"}};
    upload.insert(upload.end(), extra.begin(), extra.end());
    h.clear();
    lr->makeUploadHeaders(h, "2024-01-02", "PC", "10", "a.log");
    EXPECT_EQ(upload, h);

    lr->setOperator("cm");
    h.clear();
    lr->makeLiveHeaders(h);
    // The operator is the last live line and reads other until it is set.
    EXPECT_EQ((std::pair<std::string, std::string>("operator: ", "cm")), h.back());
}

TEST_F(LiveRequestTest, ImeiComesFromTheComputerNameCut) {
    // A name of 700 characters is longer than the client keeps, so the id must be its first 511.
    win::test::SetComputerName(std::string(700, 'c'));
    lr->setImeiFromComputerName();
    EXPECT_EQ(std::string(511, 'c'), lr->getImei());
    // The replaced name is process-wide, so it is set back to empty for the tests that follow.
    win::test::SetComputerName("");
}

// ---- reply envelope and form bodies ----

struct EnvelopeCase {
    const char* body;
    // Code expected after parsing; it is text even where the body holds a number.
    const char* code;
    // Whether data is an object, which does not depend on the code: the row with a numeric code
    // fails but still has one.
    bool dataObject;
};

TEST(BackendReplyTest, OnlyTheTextZeroSucceeds) {
    // The code has to be the text 0. A number 0 counts as no code and gives -1, as does a missing
    // code. A repeated key or an array at the top spoils the whole reply, so its data is not seen
    // as an object either.
    const std::vector<EnvelopeCase> cases = {
        {R"({"code":"0","msg":"ok","data":{}})", "0", true},
        {R"({"code":0,"data":{}})", "-1", true},
        {R"({"msg":"x","data":[]})", "-1", false},
        {"<html>500</html>", "-1", false},
        {R"({"code":"0","code":"0","data":{}})", "-1", false},
        {R"(["code","0"])", "-1", false},
        {R"({"code":"20003","msg":"refused"})", "20003", false},
    };
    for (const EnvelopeCase& c : cases) {
        const VKLIVE_COMMON::BackendReply r = VKLIVE_COMMON::BackendReply::Parse(c.body);
        EXPECT_EQ(c.code, r.code) << c.body;
        EXPECT_EQ(std::string(c.code) == "0", r.ok()) << c.body;
        EXPECT_EQ(c.dataObject, r.dataIsObject()) << c.body;
    }
    // The second argument replaces -1 as the code of a reply that cannot be parsed.
    EXPECT_EQ("", VKLIVE_COMMON::BackendReply::Parse("nope", "").code);
    const VKLIVE_COMMON::BackendReply bad = VKLIVE_COMMON::BackendReply::Parse("{\n\"code\":");
    EXPECT_EQ(2, bad.errorLine);
    EXPECT_FALSE(bad.errorText.empty());
}

TEST(FormBodyTest, ValuesArePercentEncodedAndDecodeIntact) {
    // Covers the pair separators, a space, multi-byte text, the percent sign itself and an empty
    // value, which must keep its pair.
    const std::vector<std::string> values = {"a&b=c", "x y", "直播间", "100%", ""};
    VKLIVE_COMMON::FormBody form;
    for (size_t i = 0; i < values.size(); ++i) form.Add("k" + std::to_string(i), values[i]);
    form.Add("n", 42LL);
    // Splits before decoding, so a separator left unencoded in a value would raise the number of
    // pairs above the expected six.
    const vktest::NameValues pairs = vktest::SplitPairs(form.str());
    ASSERT_EQ(values.size() + 1, pairs.size()) << form.str();
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ("k" + std::to_string(i), pairs[i].first);
        EXPECT_EQ(values[i], vktest::PercentDecode(pairs[i].second));
    }
    EXPECT_EQ("n=42", form.str().substr(form.str().size() - 4));
}

// ---- name resolution ----

TEST(LiveRequestDnsTest, HttpDnsAnswersAreAcceptedOnlyAsDottedQuads) {
    // The text before the first semicolon decides, and it must be exactly four numbers from 0 to
    // 255. An empty first entry is refused even when a good address follows, and nothing is
    // trimmed, so a leading space is refused too.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1.2.3.4", "1.2.3.4"},
        {"10.0.0.1;10.0.0.2", "10.0.0.1"},
        {"1.2.3", ""},
        {"1.2.3.256", ""},
        {"1.2.3.4x", ""},
        {"1.2.3.4.5", ""},
        {"", ""},
        {";1.2.3.4", ""},
        {"255.255.255.255;", "255.255.255.255"},
        {"1..3.4", ""},
        {" 1.2.3.4", ""},
        {"1234.1.1.1", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, LiveRequest::parseDnsAnswer(c.first)) << c.first;
    }
}

TEST_F(LiveRequestTest, HttpDnsIsOffByDefaultAndGoesOnlyOverHttps) {
    VKLIVE_COMMON::KeyValueStore& s = VKLIVE_COMMON::Settings();
    LogCapture logs;
    {
        // An answer is ready, so an empty result together with an empty list of sent requests
        // shows that nobody was asked.
        ScriptedTransport transport({{0, "success", "9.8.7.6"}});
        EXPECT_EQ("", lr->resolveDNS("ms.example.com"));
        EXPECT_TRUE(transport.Sent().empty());
        // The system resolver answers for the media host: here, or where the host name is kept, at connect time.
        EXPECT_EQ("127.0.0.1", liveapi::LiveTransport::Instance().ResolveMediaHost("localhost", true));
        // With false the name is passed through unchanged, to be resolved when the connection is
        // made.
        EXPECT_EQ("localhost", liveapi::LiveTransport::Instance().ResolveMediaHost("localhost", false));
        EXPECT_TRUE(transport.Sent().empty());
    }
    s.SetInt("vksdk.live.httpDns", 1);
    // The lookup is now on, so the plain http scheme of this address is the one reason left to
    // refuse it.
    s.Set("vksdk.live.httpDnsUrl", "http://119.29.29.29/d");
    {
        ScriptedTransport transport({{0, "success", "9.8.7.6"}});
        EXPECT_EQ("", lr->resolveDNS("ms.example.com"));
        // The refusal has to come before sending; otherwise the host name would already have left
        // over an open connection.
        EXPECT_TRUE(transport.Sent().empty());
    }
    EXPECT_TRUE(logs.Contains("HTTP-DNS refused: its address is not https:'http://119.29.29.29/d'"));
    s.Remove("vksdk.live.httpDns");
    s.Remove("vksdk.live.httpDnsUrl");
}

TEST_F(LiveRequestTest, ResolveDnsPostsTheHostToTheDnsServiceWithTheTimeLimitOfItsSetting) {
    // Just the switch is set, so the address and the time limit checked below are the defaults.
    VKLIVE_COMMON::Settings().SetInt("vksdk.live.httpDns", 1);
    {
        ScriptedTransport transport({{0, "success", "9.8.7.6;1.1.1.1"}});
        EXPECT_EQ("9.8.7.6", lr->resolveDNS("ms.example.com"));
        const onair_test::SentRequest sent = transport.Last();
        EXPECT_EQ("https://119.29.29.29/d", sent.url);
        // The dots are percent-encoded as well, which decodes to the same name, as the next check
        // shows.
        EXPECT_EQ("dn=ms%2Eexample%2Ecom", sent.body);
        EXPECT_EQ("ms.example.com", vktest::PercentDecode(vktest::SplitPairs(sent.body)[0].second));
        EXPECT_EQ(2000, sent.timeoutMs);
    }
    // The time limit is a setting; a value that is no positive number keeps the default.
    const struct {
        const char* value;
        // Limit expected in the sent request. The last row does not fit in a 32-bit int and falls
        // back to 2000 like zero, a negative number and plain text.
        int timeoutMs;
    } limits[] = {{"7500", 7500}, {"0", 2000}, {"-5", 2000}, {"soon", 2000}, {"99999999999", 2000}};
    for (const auto& limit : limits) {
        VKLIVE_COMMON::Settings().Set("vksdk.live.httpDnsTimeoutMs", limit.value);
        // A new transport for each row, so Last() belongs to this lookup.
        ScriptedTransport transport({{0, "success", "9.8.7.6"}});
        EXPECT_EQ("9.8.7.6", lr->resolveDNS("ms.example.com"));
        EXPECT_EQ(limit.timeoutMs, transport.Last().timeoutMs) << limit.value;
    }
    VKLIVE_COMMON::Settings().Remove("vksdk.live.httpDnsTimeoutMs");
    {
        // A failed transfer and, further down, a malformed answer both end in an empty string.
        ScriptedTransport transport({{-1, "Timeout was reached", ""}});
        EXPECT_EQ("", lr->resolveDNS("ms.example.com"));
    }
    {
        ScriptedTransport transport({{0, "success", "1.2.3"}});
        EXPECT_EQ("", lr->resolveDNS("ms.example.com"));
    }
    VKLIVE_COMMON::Settings().Remove("vksdk.live.httpDns");
}

TEST_F(LiveRequestTest, SystemResolverGivesLoopbackForLocalhost) {
    LogCapture logs;
    EXPECT_EQ("127.0.0.1", lr->getHostByName("localhost"));
    EXPECT_TRUE(logs.Contains("Address: '127.0.0.1'"));
    // The top-level name invalid is reserved and does not exist in the public DNS, so this look-up
    // has to fail on a normal network.
    EXPECT_EQ("", lr->getHostByName("no-such-host.invalid"));
    EXPECT_EQ("", lr->getHostByName(""));
}

// ---- IM login record and room information ----

TEST_F(LiveRequestTest, ImLoginInfoIsFilledAndCut) {
    // The signature is far longer than its field in the record, and the business number ends in an
    // underscore that shows up in the identifier.
    ASSERT_TRUE(lr->parseToken(MakeInitToken("tok;1400;" + std::string(2000, 's') + ";biz_"), false));
    lr->setIMAccountType("36862");
    IMLoginInfo info;
    // Fills the record with a visible letter first, so a field left unwritten or without its
    // terminating zero would show in the checks.
    std::memset(&info, 'x', sizeof(info));
    lr->getIMLoginInfo(&info, std::string(300, 'u'));
    EXPECT_STREQ("1400", info.appId);
    EXPECT_STREQ("36862", info.accType);
    // The identifier is the business number followed by the user id: 4 + 300 characters, cut to
    // 255 so that the terminator fits.
    EXPECT_EQ(255u, std::strlen(info.identifier));
    EXPECT_EQ(0, std::strncmp(info.identifier, "biz_uuu", 7));
    // The 2000 characters are cut to 1023 in the same way.
    EXPECT_EQ(1023u, std::strlen(info.userSig));
    // A null record has to be ignored; the test passes by getting beyond this call.
    lr->getIMLoginInfo(nullptr, "u");
}

TEST_F(LiveRequestTest, MediaServerAddressAndMasterIdComeFromTheRoomInfo) {
    NS_VelkanliveSdk::LiveRoomInfo room;
    room.msu = "10.1.2.3";
    room.msp = 1935;
    room.masterId = "anchor1";
    lr->setRoomInfo(room);
    // The address is the room's server and port joined by a colon, and it ends in a semicolon even
    // for a single server.
    EXPECT_EQ("10.1.2.3:1935;", lr->getMediaServerAddr());
    EXPECT_EQ("anchor1", lr->getMasterId());
}

}  // namespace
