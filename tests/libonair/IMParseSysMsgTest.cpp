// Receipt of live system messages: which custom elements are consumed, which reach the receiver, and the check of
// who may send which command.
#include <gtest/gtest.h>

#include <cstring>

#include "ImTestSupport.h"
#include "LogCapture.h"
#include "common/KeyValueStore.h"
#include "libim/IMManager.h"

namespace {

using onair_test::ImEvent;
using onair_test::RecordingReceiver;

// Feeds single custom elements to the IMManager instance and looks at two separate results: the
// return value tells whether the element was consumed, and the receiver's events tell whether the
// command was passed on. A refused command is consumed but gives no event. Parse builds the
// element and the sender record, and hands over the raw sender id beside them, because the
// permission check works on the raw id. Prefix, entry time, callback and anchor check live in the
// shared manager, so SetUp sets them for every test.
constexpr char kDesc[] = "VKIM_LIVE_CMD_DESC";
// Room members' ids begin with this on the wire; the ids of server senders do not.
constexpr char kPrefix[] = "biz_";

class IMParseSysMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        IMManagerTestAccess::SetPrefix(m(), kPrefix);
        // Any time other than 0 means that a group has been entered; with 0, messages are turned
        // away.
        IMManagerTestAccess::SetEntryTime(m(), 1'700'000'000);
        IMManager::setIMCallback(&receiver_);
        // The check is given ids without the prefix: a message from "biz_anchor" asks about
        // "anchor".
        m()->setAnchorCheck([](const std::string& id) { return id == "anchor" || id == "assistant"; });
    }
    // The manager outlives the fixture, so it must let go of receiver_ before that is destroyed.
    // The sender list is removed here, so a test that sets it need not do so even if it fails
    // midway.
    void TearDown() override {
        IMManager::setIMCallback(nullptr);
        m()->setAnchorCheck(nullptr);
        IMManagerTestAccess::SetEntryTime(m(), 0);
        VKLIVE_COMMON::Settings().Remove("im.serverSenders");
    }
    static IMManager* m() { return IMManager::getInstance(); }

    // The sender field the dispatch fills for a raw envelope id: the prefix taken off where it begins with it.
    static std::string Shown(const std::string& raw) {
        // rfind from position 0 matches only at the start: "biz_guest" becomes "guest",
        // "xbiz_anchor" stays as it is, and "biz_" becomes empty.
        return raw.rfind(kPrefix, 0) == 0 ? raw.substr(sizeof(kPrefix) - 1) : raw;
    }
    // Parses one element from the envelope sender `raw` (the id as the IM SDK delivers it; the record's field holds
    // it without the prefix, cut to 95 characters).
    bool Parse(const std::string& data, const std::string& raw = "administrator", const char* desc = kDesc) {
        auto msg = std::make_unique<IMCustomMsg>();
        memset(msg.get(), 0, sizeof(IMCustomMsg));
        // Copying one byte less than the buffer into cleared memory keeps the end of the text in
        // place, also for input that is too long.
        strncpy(msg->data, data.c_str(), sizeof(msg->data) - 1);
        strncpy(msg->desc, desc, sizeof(msg->desc) - 1);
        IMSender s;
        memset(&s, 0, sizeof(s));
        strncpy(s.userId, Shown(raw).c_str(), sizeof(s.userId) - 1);
        // An arbitrary time that the sender test looks for in the event.
        s.serverTime = 77;
        return IMManagerTestAccess::ParseSysMsg(m(), s, *msg, raw);
    }

    RecordingReceiver receiver_;
};

// False means that the element is not taken as a live command: wrong description, no group entered
// or no valid JSON, which includes a repeated key. From there on it counts as consumed, even if
// the receiver is absent or the command is unknown. The description must match exactly, as one
// trailing blank is enough to fail.
TEST_F(IMParseSysMsgTest, WhatIsConsumedAndWhatComesBack) {
    struct Case {
        const char* name;
        std::string data;
        const char* desc;
        bool entered;
        bool withReceiver;
        bool result;
        int calls;
    } cases[] = {
        {"trailing blank in description", "{\"cmd\":8}", "VKIM_LIVE_CMD_DESC ", true, true, false, 0},
        {"no group entered", "{\"cmd\":8}", kDesc, false, true, false, 0},
        {"data not JSON", "cmd=8", kDesc, true, true, false, 0},
        {"repeated key", "{\"cmd\":8,\"cmd\":8}", kDesc, true, true, false, 0},
        {"no receiver", "{\"cmd\":8}", kDesc, true, false, true, 0},
        {"JSON but no object", "[8]", kDesc, true, true, true, 0},
        {"cmd as string", "{\"cmd\":\"8\"}", kDesc, true, true, true, 0},
        {"cmd missing", "{\"vs\":1}", kDesc, true, true, true, 0},
        {"switch camera", "{\"cmd\":5}", kDesc, true, true, true, 0},
        {"camera on/off", "{\"cmd\":6}", kDesc, true, true, true, 0},
        {"mic on/off", "{\"cmd\":7}", kDesc, true, true, true, 0},
        {"unknown number", "{\"cmd\":4242}", kDesc, true, true, true, 0},
        {"request to join", "{\"cmd\":8}", kDesc, true, true, true, 1},
    };
    for (const auto& c : cases) {
        // Set anew for each case, since the case before may have switched either of them off.
        IMManagerTestAccess::SetEntryTime(m(), c.entered ? 1'700'000'000 : 0);
        IMManager::setIMCallback(c.withReceiver ? &receiver_ : nullptr);
        EXPECT_EQ(c.result, Parse(c.data, "administrator", c.desc)) << c.name;
        // Take also empties the receiver, so every count belongs to its own case.
        EXPECT_EQ(static_cast<size_t>(c.calls), receiver_.Take().size()) << c.name;
    }
}

// A null receiver and JSON that is no object share one log line, told apart by imCb. Invalid JSON
// returns false even without a receiver, so parsing comes before that check.
TEST_F(IMParseSysMsgTest, FilterReasonsAreLogged) {
    onair_test::LogCapture log;
    IMManager::setIMCallback(nullptr);
    EXPECT_TRUE(Parse("{\"cmd\":8}"));
    EXPECT_TRUE(log.Contains("[FILTER]data format error(no object) imCb:0"));
    EXPECT_FALSE(Parse("nope"));
    EXPECT_TRUE(log.Contains("[FILTER]data format not support(no js)"));
    IMManagerTestAccess::SetEntryTime(m(), 0);
    EXPECT_FALSE(Parse("{\"cmd\":8}"));
    EXPECT_TRUE(log.Contains("IM parse sys msg. [FILTER]not start"));
}

// Each command belongs to a group of permitted senders, judged by the raw envelope id. Ids inside
// the body prove nothing: "biz_guest" naming "anchor" in uid and mid is still refused.
TEST_F(IMParseSysMsgTest, SendersAreCheckedByCommand) {
    struct Case {
        std::string data;
        // The raw id, prefix included. The plain "anchor" is refused where "biz_anchor" passes,
        // because only ids with the prefix count as room members.
        std::string sender;
        bool reaches;
    } cases[] = {
        // platform commands: only the server senders, matching the raw id whole
        {"{\"cmd\":1,\"sn\":\"s\"}", "administrator", true},
        {"{\"cmd\":1,\"sn\":\"s\"}", "biz_member", false},
        {"{\"cmd\":106,\"r\":1}", "biz_anchor", false},
        {"{\"cmd\":106,\"r\":1}", "biz_administrator", false},
        {"{\"cmd\":300,\"ts\":1,\"spf\":0,\"tpf\":2}", "administrator", true},
        {"{\"cmd\":300,\"ts\":1,\"spf\":0,\"tpf\":2}", "biz_assistant", false},
        {"{\"cmd\":201,\"pushUrl\":\"rtmp://evil/x\"}", "biz_member", false},
        {"{\"cmd\":9996}", "biz_member", false},
        {"{\"cmd\":79901}", "biz_member", false},
        {"{\"cmd\":79901}", "administrator", true},
        // the anchor side's answers and invitations: anchors and assistants only, whatever the body says
        {"{\"cmd\":9,\"a\":1}", "biz_anchor", true},
        {"{\"cmd\":9,\"a\":1}", "anchor", false},
        {"{\"cmd\":9,\"a\":1}", "xbiz_anchor", false},
        {"{\"cmd\":9,\"a\":1,\"uid\":\"anchor\",\"mid\":\"anchor\"}", "biz_guest", false},
        {"{\"cmd\":23,\"seq\":1,\"a\":1,\"uid\":\"guest\"}", "biz_assistant", true},
        {"{\"cmd\":23,\"seq\":1,\"a\":1,\"uid\":\"guest\"}", "assistant", false},
        {"{\"cmd\":24,\"seq\":1,\"uid\":\"anchor\"}", "biz_guest", false},
        {"{\"cmd\":108}", "biz_anchor", true},
        {"{\"cmd\":108}", "administrator", false},
        // join end: the room's staff, or the user it names, each carrying the prefix
        {"{\"cmd\":21,\"seq\":1,\"uid\":\"guest\"}", "biz_guest", true},
        {"{\"cmd\":21,\"seq\":1,\"uid\":\"guest\"}", "guest", false},
        {"{\"cmd\":21,\"seq\":1,\"uid\":\"other\"}", "biz_guest", false},
        {"{\"cmd\":21,\"seq\":1,\"uid\":\"other\"}", "biz_anchor", true},
        {"{\"cmd\":21,\"seq\":1,\"uid\":\"\"}", "biz_", false},
        // viewers' requests: anyone
        {"{\"cmd\":8}", "biz_guest", true},
        {"{\"cmd\":22,\"seq\":1,\"uid\":\"anchor\"}", "biz_guest", true},
        {"{\"cmd\":25,\"seq\":1,\"a\":0}", "viewer", true},
    };
    for (const auto& c : cases) {
        // Refused commands return true as well, so only the event count separates the two
        // outcomes.
        EXPECT_TRUE(Parse(c.data, c.sender)) << c.data;
        auto ev = receiver_.Take();
        EXPECT_EQ(c.reaches ? 1u : 0u, ev.size()) << c.data << " from " << c.sender;
        if (c.reaches && ev.size() == 1) {
            // The receiver sees the id without the prefix, though the decision was made on the raw
            // one.
            EXPECT_EQ(Shown(c.sender), ev[0].sender);
            EXPECT_EQ(77u, ev[0].time);
        }
    }
}

// With an empty prefix, every id would begin with it. It is taken to mean that there are no
// members, so "anchor" is refused even though the anchor check would accept it, while server
// senders still get through.
TEST_F(IMParseSysMsgTest, WithoutAPrefixNoSenderIsARoomMember) {
    IMManagerTestAccess::SetPrefix(m(), "");
    EXPECT_TRUE(Parse("{\"cmd\":9,\"a\":1}", "anchor"));
    EXPECT_TRUE(Parse("{\"cmd\":21,\"seq\":1,\"uid\":\"guest\"}", "guest"));
    EXPECT_TRUE(receiver_.Take().empty());
    EXPECT_TRUE(Parse("{\"cmd\":110}", "administrator"));
    EXPECT_EQ(1u, receiver_.Take().size());
}

// Cut to 32 bits, 4294967402 (2^32 + 106) and -4294967190 (106 - 2^32) would both turn into
// command 106, and 4294967297 into 1. The signed limits themselves pass, and so does 4294967295
// for the unsigned seq, whereas -1 does not.
TEST_F(IMParseSysMsgTest, IntegersBeyondTheirFieldsAreRefusedNotCut) {
    onair_test::LogCapture log;
    struct Case {
        std::string data;
        bool reaches;
    } cases[] = {
        {"{\"cmd\":4294967402,\"r\":1,\"c\":2}", false},  // 106 in its low 32 bits
        {"{\"cmd\":-4294967190,\"r\":1,\"c\":2}", false},
        {"{\"cmd\":106,\"r\":4294967297,\"c\":2}", false},
        {"{\"cmd\":106,\"r\":1,\"c\":2,\"vs\":2147483648}", false},
        {"{\"cmd\":300,\"ts\":4294967296,\"spf\":0,\"tpf\":2}", false},
        {"{\"cmd\":1,\"sn\":\"s\",\"sid\":8589934593}", false},
        {"{\"cmd\":106,\"r\":-2147483648,\"c\":2147483647}", true},
        {"{\"cmd\":22,\"seq\":4294967295,\"tt\":4000000000,\"uid\":\"x\"}", true},
        {"{\"cmd\":22,\"seq\":4294967296,\"uid\":\"x\"}", false},
        {"{\"cmd\":22,\"seq\":-1,\"uid\":\"x\"}", false},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Parse(c.data)) << c.data;
        EXPECT_EQ(c.reaches ? 1u : 0u, receiver_.Take().size()) << c.data;
    }
    // Comes from the cases whose command is a proper 106 but whose "r" or "vs" is too large.
    EXPECT_TRUE(log.Contains("[REFUSED] c:106([NT_Push_STOP]) from 'administrator': a value does not fit its field"));
}

// Without an anchor check, nobody counts as an anchor, so the command is refused rather than let
// through. The log names the raw id.
TEST_F(IMParseSysMsgTest, AnchorCommandsAreRefusedWithoutACheckAndLogged) {
    onair_test::LogCapture log;
    m()->setAnchorCheck(nullptr);
    EXPECT_TRUE(Parse("{\"cmd\":9,\"a\":1}", "biz_anchor"));
    EXPECT_TRUE(receiver_.Take().empty());
    EXPECT_TRUE(log.Contains("[REFUSED] c:9([C2C_Rsp_join_result]) from 'biz_anchor'"));
}

// The setting replaces the default list, so "administrator" no longer passes. Blanks after the
// comma are not part of an id.
TEST_F(IMParseSysMsgTest, ServerSendersComeFromTheSettingAndCompareTheWholeId) {
    const std::string allowed(95, 'a');
    VKLIVE_COMMON::Settings().Set("im.serverSenders", "ops, " + allowed);
    EXPECT_TRUE(Parse("{\"cmd\":110}", "ops"));
    EXPECT_EQ(1u, receiver_.Take().size());
    EXPECT_TRUE(Parse("{\"cmd\":110}", allowed));
    EXPECT_EQ(1u, receiver_.Take().size());
    EXPECT_TRUE(Parse("{\"cmd\":110}", "administrator"));
    EXPECT_TRUE(receiver_.Take().empty());
    // The record's sender field holds 95 characters; the check sees the whole envelope id.
    auto msg = std::make_unique<IMCustomMsg>();
    memset(msg.get(), 0, sizeof(IMCustomMsg));
    strcpy(msg->data, "{\"cmd\":110}");
    strcpy(msg->desc, kDesc);
    IMSender s;
    memset(&s, 0, sizeof(s));
    // The field holds exactly the permitted 95 characters, while the raw id is four longer. A
    // check on the field would let this sender through; the check on the raw id refuses it.
    memcpy(s.userId, allowed.data(), 95);
    EXPECT_TRUE(IMManagerTestAccess::ParseSysMsg(m(), s, *msg, allowed + "evil"));
    EXPECT_TRUE(receiver_.Take().empty());
}

// The receiver is handed a base pointer, and the cast shows that the object behind it is the
// command's own record, already parsed. Of the three mids the number is skipped, hence the count
// of 2.
TEST_F(IMParseSysMsgTest, RecordsReachTheReceiverParsed) {
    std::string seen;
    // The record is read inside the callback, and only a text made from it is kept for the check
    // below.
    receiver_.onSys = [&](const IMLiveSysMsg* msg) {
        if (auto* r = dynamic_cast<const NS_VelkanliveSdk::LiveSysMsgRound*>(msg)) {
            seen = r->sid + ":" + std::to_string(r->mids.size());
        }
    };
    EXPECT_TRUE(Parse("{\"cmd\":109,\"vs\":2,\"mids\":[\"a\",1,\"b\"],\"sid\":\"s9\"}"));
    auto ev = receiver_.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(109, ev[0].type);
    EXPECT_EQ("cmd:109 ver:2", ev[0].desc);
    EXPECT_EQ("s9:2", seen);
}

}  // namespace
