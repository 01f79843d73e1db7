// Tests of the IM stand-in: the TIM* C API over the in-process hub, peers and the test controls.
#include <gtest/gtest.h>
#include <jansson.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "im/ImCodes.h"
#include "im/ImHub.h"
#include "im/ImJson.h"
#include "im/ImPeer.h"
#include "im/TimApi.h"
#include "win/Clock.h"

namespace {

// One callback as it arrived, flattened so that each kind fits the same fields. Which of them
// carry meaning depends on kind: a completion fills code, desc, json and tag, a message batch or
// tips notice fills json, and a network notice puts its status as text into json.
struct Event {
    std::string kind;
    int code = 0;
    std::string desc;
    std::string json;
    intptr_t tag = 0;
    std::thread::id thread;
};

// Callbacks arrive on the hub's thread while the test reads on its own, so events is touched only
// under the mutex. The lock alone does not say that all callbacks have come: a test drains the hub
// first and takes the events afterwards.
struct Recorder {
    std::mutex mutex;
    std::vector<Event> events;

    // Must be called straight from the callback, because the thread id is read here and stands for
    // the thread the callback ran on. The event is built before the lock is taken, so the lock
    // covers just the push.
    void Add(std::string kind, int code = 0, std::string desc = {}, std::string json = {}, intptr_t tag = 0) {
        Event e;
        e.kind = std::move(kind);
        e.code = code;
        e.desc = std::move(desc);
        e.json = std::move(json);
        e.tag = tag;
        e.thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(e));
    }
    // Hands out the events and empties the list in one step under the lock, so no event is seen
    // twice. Successive calls thus cut a test into phases, each counted from zero.
    std::vector<Event> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(events, {});
    }
};

// Global because the C callbacks are plain functions; the tests share it, which is why SetUp
// empties it.
Recorder g_rec;

// The user data is a number made by Tag, not an address, so it is cast back and never
// dereferenced.
void OnComplete(int32_t code, const char* desc, const char* json, const void* ud) {
    g_rec.Add("done", code, desc, json, reinterpret_cast<intptr_t>(ud));
}
void OnKicked(const void*) { g_rec.Add("kicked"); }
void OnSigExpired(const void*) { g_rec.Add("sig"); }
// code is taken by the error code, so the status travels in json: status 1 with code 0 is recorded
// as code 0 and json "1".
void OnNetwork(int32_t status, int32_t code, const char* desc, const void*) {
    g_rec.Add("net", code, desc, std::to_string(status));
}
void OnTips(const char* json, const void*) { g_rec.Add("tips", 0, "", json); }
void OnMessages(const char* json, const void*) { g_rec.Add("msgs", 0, "", json); }

// Packs a small number into the user data pointer, so that a completion can be matched to the call
// that asked for it.
const void* Tag(intptr_t n) { return reinterpret_cast<const void*>(n); }

// Reads one key of the first message of a batch.
json_t* FirstMessage(const std::string& batch, json_t** root) {
    json_error_t err;
    *root = json_loads(batch.c_str(), 0, &err);
    // The returned message is borrowed from root: it lives until the caller releases root, and
    // must not be released itself. Text that does not parse leaves root null, and a batch that is
    // empty or no array also gives null.
    return *root != nullptr ? json_array_get(*root, 0) : nullptr;
}

// The hub is one instance for the whole process, so logins, groups and scripts would carry over
// between tests; it is reset on both sides of each one.
class ImHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub().Reset();
        // Emptied after the hub's reset, so that events left by an earlier test do not count in
        // this one.
        g_rec.Take();
    }
    void TearDown() override { hub().Reset(); }
    static im::ImHub& hub() { return im::ImHub::Instance(); }

    // Brings the client to the state most tests start from: initialised, five notices registered,
    // logged in. The listeners are set before the login, so the check for exactly one event also
    // shows that a login raises no notice. That event is taken here, so a test's own counts begin
    // at zero.
    void InitAndLogin(const char* id) {
        ASSERT_EQ(0, TIMInit(1400000001, "{}"));
        TIMSetKickedOfflineCallback(OnKicked, nullptr);
        TIMSetUserSigExpiredCallback(OnSigExpired, nullptr);
        TIMSetNetworkStatusListenerCallback(OnNetwork, nullptr);
        TIMSetGroupTipsEventCallback(OnTips, nullptr);
        TIMAddRecvNewMsgCallback(OnMessages, nullptr);
        ASSERT_EQ(0, TIMLogin(id, "sig", OnComplete, Tag(1)));
        // The login's result comes later on the hub's thread; without the drain the recorder could
        // still be empty here.
        ASSERT_TRUE(hub().Drain());
        auto ev = g_rec.Take();
        ASSERT_EQ(1u, ev.size());
        ASSERT_EQ(0, ev[0].code);
    }
};

TEST_F(ImHubTest, CallsBeforeInitOrLoginAreRefusedWithoutCompletion) {
    EXPECT_EQ(im::kErrNotInitialised, TIMLogin("u", "s", OnComplete, nullptr));
    EXPECT_EQ(im::kErrNotInitialised, TIMGroupJoin("g", "hi", OnComplete, nullptr));
    EXPECT_EQ(im::kErrNotInitialised, TIMUninit());
    // Initialising alone changes the answer: the same join that was refused as not initialised is
    // now refused as not logged in.
    ASSERT_EQ(0, TIMInit(7, "{}"));
    EXPECT_EQ(im::kErrNotLoggedIn, TIMGroupJoin("g", "hi", OnComplete, nullptr));
    EXPECT_EQ(im::kErrNotLoggedIn, TIMConvCreate("g", 2, OnComplete, nullptr));
    EXPECT_EQ(im::kErrNotLoggedIn, TIMMsgSendNewMsg("g", 2, "{\"message_elem_array\":[]}", OnComplete, nullptr));
    EXPECT_EQ(im::kErrNotLoggedIn, TIMLogout(OnComplete, nullptr));
    // A refusal is told by the return value alone. Draining first makes the empty list mean that
    // no completion is still on its way.
    ASSERT_TRUE(hub().Drain());
    EXPECT_TRUE(g_rec.Take().empty());
}

TEST_F(ImHubTest, JsonArgumentsAreCheckedWithDuplicateKeysRejected) {
    // jansson by default lets the last of two equal keys win, so this text is refused only because
    // duplicates are checked for.
    EXPECT_EQ(im::kErrInvalidJson, TIMInit(7, "{\"a\":1,\"a\":2}"));
    EXPECT_EQ(im::kErrInvalidJson, TIMInit(7, "not json"));
    EXPECT_EQ(im::kErrInvalidParam, TIMInit(0, "{}"));
    EXPECT_EQ(im::kErrInvalidJson, TIMSetConfig("{", OnComplete, nullptr));
    // No TIMInit has succeeded so far in this test, so setting the configuration does not depend
    // on it. The completion hands the same JSON back.
    EXPECT_EQ(0, TIMSetConfig("{\"set_config_log_level\":3}", OnComplete, Tag(4)));
    ASSERT_TRUE(hub().Drain());
    auto ev = g_rec.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(0, ev[0].code);
    EXPECT_EQ("{\"set_config_log_level\":3}", ev[0].json);
    EXPECT_EQ(4, ev[0].tag);
}

TEST_F(ImHubTest, CompletionsRunOnOneCallbackThreadInCallOrder) {
    InitAndLogin("me");
    // The tags count from 0 to 49, so event i must carry tag i; one swapped or lost completion
    // breaks the match.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(0, TIMConvCreate("c", 1, OnComplete, Tag(i)));
    }
    ASSERT_TRUE(hub().Drain());
    auto ev = g_rec.Take();
    ASSERT_EQ(50u, ev.size());
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(i, ev[i].tag);
        EXPECT_EQ(ev[0].thread, ev[i].thread);
        // The callback thread is not the caller's, so code under test has to expect completions
        // from a foreign thread.
        EXPECT_NE(std::this_thread::get_id(), ev[i].thread);
    }
}

TEST_F(ImHubTest, SecondLoginOfSameIdentifierKicksTheFirst) {
    InitAndLogin("u1");
    auto peer = hub().AddPeer();
    // A peer gets its result as a return value, so this login adds nothing to the recorder and the
    // kick is the one event.
    ASSERT_EQ(0, peer->Login("u1"));
    ASSERT_TRUE(hub().Drain());
    auto ev = g_rec.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ("kicked", ev[0].kind);
    EXPECT_FALSE(hub().SelfLoggedIn());

    // After a kick the calls are still accepted with 0 and fail in their completions. A client
    // that never logged in is refused by the return value instead.
    ASSERT_EQ(0, TIMGroupJoin("g", "hi", OnComplete, Tag(2)));
    ASSERT_EQ(0, TIMLogout(OnComplete, Tag(3)));
    ASSERT_TRUE(hub().Drain());
    ev = g_rec.Take();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ(im::kErrKickedOffline, ev[0].code);
    EXPECT_EQ(im::kErrKickedOffline, ev[1].code);

    // Logging in again takes the identifier back and kicks the peer.
    ASSERT_EQ(0, TIMLogin("u1", "sig", OnComplete, Tag(4)));
    ASSERT_TRUE(hub().Drain());
    ev = g_rec.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(0, ev[0].code);
    EXPECT_EQ(1, peer->KickedNotices());
    EXPECT_EQ(im::kErrKickedOffline, peer->Join("g"));
}

TEST_F(ImHubTest, JoinsAndQuitsSendTipsWithMemberCountToOtherMembers) {
    InitAndLogin("me");
    auto a = hub().AddPeer();
    ASSERT_EQ(0, a->Login("a"));
    // The order decides who hears what: a is already in the room when "me" joins, so it is told of
    // 2 members, and "me" is still there when a quits, so it is told of 1.
    ASSERT_EQ(0, a->Join("room"));
    ASSERT_EQ(0, TIMGroupJoin("room", "Want Join Group, Thank you", OnComplete, Tag(1)));
    ASSERT_EQ(0, a->Quit("room"));
    ASSERT_TRUE(hub().Drain());

    auto got = a->Received();
    // Just the other member's join: a's own join and quit send nothing back to a.
    ASSERT_EQ(1u, got.size());
    EXPECT_NE(std::string::npos, got[0].find("\"elem_type\":5"));
    EXPECT_NE(std::string::npos, got[0].find("\"group_tips_elem_tip_type\":1"));
    EXPECT_NE(std::string::npos, got[0].find("\"group_tips_elem_member_num\":2"));
    EXPECT_NE(std::string::npos, got[0].find("\"message_sender\":\"me\""));

    auto ev = g_rec.Take();
    // The join yields its completion only, and the quit is heard twice, first as a message batch
    // and then through the tips callback.
    ASSERT_EQ(3u, ev.size());
    EXPECT_EQ("done", ev[0].kind);
    EXPECT_EQ("msgs", ev[1].kind);
    EXPECT_NE(std::string::npos, ev[1].json.find("\"group_tips_elem_tip_type\":2"));
    EXPECT_NE(std::string::npos, ev[1].json.find("\"group_tips_elem_member_num\":1"));
    EXPECT_EQ("tips", ev[2].kind);
    EXPECT_EQ(std::vector<std::string>{"me"}, hub().GroupMembers("room"));
}

TEST_F(ImHubTest, RequiredExistingGroupsRefuseUnknownJoins) {
    InitAndLogin("me");
    // Without this switch a join to an unknown group succeeds, as the other tests rely on.
    hub().SetRequireExistingGroups(true);
    hub().CreateGroup("known");
    ASSERT_EQ(0, TIMGroupJoin("unknown", "hi", OnComplete, Tag(1)));
    ASSERT_EQ(0, TIMGroupJoin("known", "hi", OnComplete, Tag(2)));
    // Quitting an unknown group is accepted with 0 as well; the refusal comes in the completion.
    ASSERT_EQ(0, TIMGroupQuit("other", OnComplete, Tag(3)));
    ASSERT_TRUE(hub().Drain());
    auto ev = g_rec.Take();
    ASSERT_EQ(3u, ev.size());
    EXPECT_EQ(im::kErrGroupNotFound, ev[0].code);
    EXPECT_EQ(0, ev[1].code);
    EXPECT_EQ(im::kErrGroupNotFound, ev[2].code);
}

TEST_F(ImHubTest, GroupAndSingleMessagesAreStampedAndDelivered) {
    // Pins the wall time in milliseconds. The server time is stamped in whole seconds, so
    // 1'700'000'123'000 becomes 1'700'000'123 below.
    win::ScopedManualClock clock(1000, 1'700'000'123'000);
    InitAndLogin("me");
    auto a = hub().AddPeer();
    auto b = hub().AddPeer();
    ASSERT_EQ(0, a->Login("a"));
    ASSERT_EQ(0, b->Login("b"));
    ASSERT_EQ(0, a->Join("g"));
    ASSERT_EQ(0, b->Join("g"));
    // With no completion callback the join leaves no "done" event.
    ASSERT_EQ(0, TIMGroupJoin("g", "hi", nullptr, nullptr));
    ASSERT_TRUE(hub().Drain());
    // The later joins sent tips to those already in the group; they are dropped here so that the
    // counts below see only the message.
    a->ClearReceived();
    b->ClearReceived();
    g_rec.Take();

    // The envelope's sender is the logged-in identity, whatever the message claims.
    const char* msg =
        "{\"message_elem_array\":[{\"elem_type\":0,\"text_elem_content\":\"hello\"}],\"message_sender\":\"admin\"}";
    ASSERT_EQ(0, TIMMsgSendNewMsg("g", 2, msg, OnComplete, Tag(9)));
    ASSERT_EQ(0, TIMConvDelete("g", 2, nullptr, nullptr));
    ASSERT_TRUE(hub().Drain());
    for (auto* p : {a.get(), b.get()}) {
        auto got = p->Received();
        ASSERT_EQ(1u, got.size());
        json_t* root = nullptr;
        json_t* m = json_loads(got[0].c_str(), 0, nullptr);
        root = m;
        EXPECT_STREQ("me", json_string_value(json_object_get(m, "message_sender")));
        EXPECT_EQ(1'700'000'123, json_integer_value(json_object_get(m, "message_server_time")));
        EXPECT_TRUE(json_is_false(json_object_get(m, "message_is_read")));
        EXPECT_STREQ("g", json_string_value(json_object_get(m, "message_conv_id")));
        EXPECT_EQ(2, json_integer_value(json_object_get(m, "message_conv_type")));
        // m and root are the same reference, so one release is enough.
        json_decref(root);
    }
    auto ev = g_rec.Take();
    // Only the completion: a sender does not get its own group message back, and the
    // conversation's deletion, given no callback, leaves no event.
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(0, ev[0].code);
    b->ClearReceived();

    // A single-user message reaches only the addressee, under the sender's conversation id.
    ASSERT_EQ(0, a->SendText(1, "me", "psst"));
    ASSERT_TRUE(hub().Drain());
    ev = g_rec.Take();
    ASSERT_EQ(1u, ev.size());
    json_t* root = nullptr;
    json_t* m = FirstMessage(ev[0].json, &root);
    ASSERT_NE(nullptr, m);
    EXPECT_STREQ("a", json_string_value(json_object_get(m, "message_conv_id")));
    EXPECT_EQ(1, json_integer_value(json_object_get(m, "message_conv_type")));
    EXPECT_STREQ("a", json_string_value(json_object_get(m, "message_sender")));
    json_decref(root);
    EXPECT_TRUE(b->Received().empty());
}

TEST_F(ImHubTest, SendsToForeignOrUnknownGroupsFail) {
    InitAndLogin("me");
    auto a = hub().AddPeer();
    ASSERT_EQ(0, a->Login("a"));
    ASSERT_EQ(0, a->Join("theirs"));
    const char* msg = "{\"message_elem_array\":[{\"elem_type\":0,\"text_elem_content\":\"x\"}]}";
    // Two different failures: "theirs" exists but "me" is no member, while "nowhere" does not
    // exist. Both are accepted and fail in the completion.
    ASSERT_EQ(0, TIMMsgSendNewMsg("theirs", 2, msg, OnComplete, Tag(1)));
    ASSERT_EQ(0, TIMMsgSendNewMsg("nowhere", 2, msg, OnComplete, Tag(2)));
    // Bad JSON and a conversation type of 3 are refused at once, so tags 3 and 4 never complete
    // and two events remain.
    EXPECT_EQ(im::kErrInvalidJson, TIMMsgSendNewMsg("theirs", 2, "{\"a\":1,\"a\":1}", OnComplete, Tag(3)));
    EXPECT_EQ(im::kErrInvalidParam, TIMMsgSendNewMsg("theirs", 3, msg, OnComplete, Tag(4)));
    ASSERT_TRUE(hub().Drain());
    auto ev = g_rec.Take();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ(im::kErrNotGroupMember, ev[0].code);
    EXPECT_EQ(im::kErrGroupNotFound, ev[1].code);
    EXPECT_TRUE(a->Received().empty());
}

TEST_F(ImHubTest, ScriptedReturnsAndCompletionsOverrideTheNextCall) {
    ASSERT_EQ(0, TIMInit(7, "{}"));
    // A scripted return replaces the whole call: the code comes back directly and no completion
    // follows. It is used up by one call, as the next login returns 0 again.
    hub().ScriptReturn("TIMLogin", 6017);
    EXPECT_EQ(6017, TIMLogin("u", "s", OnComplete, Tag(1)));
    // Here the call is accepted and only its completion fails, and the login it stands for does
    // not take place.
    hub().ScriptCompletion("TIMLogin", 70001, "sig expired");
    EXPECT_EQ(0, TIMLogin("u", "s", OnComplete, Tag(2)));
    ASSERT_TRUE(hub().Drain());
    auto ev = g_rec.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(70001, ev[0].code);
    EXPECT_EQ("sig expired", ev[0].desc);
    EXPECT_FALSE(hub().SelfLoggedIn());
    hub().ScriptReturn("TIMInit", 9);
    EXPECT_EQ(9, TIMInit(7, "{}"));
}

TEST_F(ImHubTest, HeldCompletionsRunOnReleaseInOrder) {
    InitAndLogin("me");
    // Holding goes by function name, so the delete between the two creates overtakes them. Drain
    // does not wait for held completions; it succeeds while two are parked.
    hub().Hold("TIMConvCreate");
    ASSERT_EQ(0, TIMConvCreate("x", 1, OnComplete, Tag(1)));
    ASSERT_EQ(0, TIMConvDelete("x", 1, OnComplete, Tag(2)));
    ASSERT_EQ(0, TIMConvCreate("y", 1, OnComplete, Tag(3)));
    ASSERT_TRUE(hub().Drain());
    auto ev = g_rec.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(2, ev[0].tag);
    EXPECT_EQ(2u, hub().HeldCount());
    // Release lets the parked completions go in call order, but they still run on the hub's
    // thread, hence the second drain.
    hub().Release("TIMConvCreate");
    ASSERT_TRUE(hub().Drain());
    ev = g_rec.Take();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ(1, ev[0].tag);
    EXPECT_EQ(3, ev[1].tag);
    EXPECT_EQ(0u, hub().HeldCount());
}

TEST_F(ImHubTest, InjectedBatchesAndNoticesReachTheCallbacks) {
    InitAndLogin("me");
    // The text is passed on unparsed, so a listener can be fed a batch that is cut off.
    hub().InjectMessages("[{\"broken\":");
    hub().InjectKickedOffline();
    hub().InjectUserSigExpired();
    hub().InjectNetworkStatus(1, 0, "connected");
    hub().InjectGroupTipsEvent("{\"x\":1}");
    ASSERT_TRUE(hub().Drain());
    auto ev = g_rec.Take();
    ASSERT_EQ(5u, ev.size());
    EXPECT_EQ("msgs", ev[0].kind);
    EXPECT_EQ("[{\"broken\":", ev[0].json);
    EXPECT_EQ("kicked", ev[1].kind);
    EXPECT_EQ("sig", ev[2].kind);
    EXPECT_EQ("net", ev[3].kind);
    EXPECT_EQ("connected", ev[3].desc);
    EXPECT_EQ("tips", ev[4].kind);
}

TEST_F(ImHubTest, CallsAreRecordedWithArgumentsAndUninitUnregistersNotices) {
    InitAndLogin("me");
    EXPECT_EQ(5u, hub().RegisteredNotices());
    ASSERT_EQ(0, TIMMsgReportReaded("g", 2, "{\"message_is_read\":false}", nullptr, nullptr));
    auto calls = hub().CallsOf("TIMMsgReportReaded");
    ASSERT_EQ(1u, calls.size());
    // Arguments are recorded as text, so the number 2 reads "2". The two null pointers at the end
    // leave a single "null".
    EXPECT_EQ((std::vector<std::string>{"g", "2", "{\"message_is_read\":false}", "null"}), calls[0].args);
    auto names = hub().CallNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ("TIMInit", names[0]);
    EXPECT_EQ(0, TIMUninit());
    EXPECT_EQ(0u, hub().RegisteredNotices());
    EXPECT_FALSE(hub().SelfLoggedIn());
}

}  // namespace

namespace {

// What a receiver makes of a routed message: the envelope's sender is the router's (empty: the cloud's own, marked
// so), whatever the payload claims; a payload that is not one JSON object is no message at all.
TEST(ImReceivedMessageTest, TheEnvelopeIsTheRoutersAndOnlyOneObjectIsAMessage) {
    // Each claim contradicts the route in the cases below, so a field copied from the payload
    // instead of the envelope shows up.
    const std::string claims =
        R"({"message_elem_array":[],"message_sender":"administrator","message_from_cloud":true,"message_conv_id":"x"})";
    // sender and fromCloud count only where delivered is true; a refused payload has no message to
    // check them on.
    struct Case {
        const char* what;
        hub::Message routed;
        bool delivered;
        std::string sender;
        bool fromCloud;
    };
    // The two objects joined by a comma would parse if the text were simply wrapped in brackets,
    // so this case shows that the payload is checked on its own. An array is refused even when it
    // comes from the server.
    const Case cases[] = {
        {"the server's own message", {"g", "", claims}, true, "", true},
        {"a member's message", {"g", "mallory", claims}, true, "mallory", false},
        {"a member's direct message", {"", "mallory", claims}, true, "mallory", false},
        {"two objects", {"g", "mallory", claims + "," + claims}, false, "", false},
        {"an array of messages", {"g", "", "[" + claims + "]"}, false, "", false},
        {"no JSON", {"g", "mallory", "hello"}, false, "", false},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> received = im::ReceivedMessage(c.routed);
        ASSERT_EQ(received.has_value(), c.delivered) << c.what;
        if (!received) continue;
        json_t* message = json_loads(received->c_str(), 0, nullptr);
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_EQ(json_string_value(json_object_get(message, "message_sender")), c.sender) << c.what;
        // A missing key also reads as not true, so a member's message may drop the mark or set it
        // to false.
        EXPECT_EQ(json_is_true(json_object_get(message, kTimKeyFromCloud)), c.fromCloud) << c.what;
        // An empty room means a direct message: its conversation is named after the sender, not
        // after the "x" that the payload claims.
        if (c.routed.room.empty()) {
            EXPECT_STREQ(json_string_value(json_object_get(message, "message_conv_id")), "mallory") << c.what;
        }
        json_decref(message);
    }
}

}  // namespace
