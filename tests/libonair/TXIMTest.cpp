// The IM manager over the IM stand-in: initialisation, login and result functions, group entry and exit, the six
// sends with their exact messages, the receive dispatch and its filters, and races of completions with callers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ImTestSupport.h"
#include "LogCapture.h"
#include "common/JsonUtil.h"
#include "im/ImCodes.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libim/TXIM.h"
#include "win/Clock.h"

namespace {

using onair_test::ImEvent;
using onair_test::RecordingReceiver;

// Drives the TXIM singleton against an in-process ImHub, which records the SDK calls, plays
// scripted return codes and completions and carries messages to ImPeer clients. A typical test
// calls init, sets a receiver, logs in and enters a group, then compares recorded calls, receiver
// events or what a peer got. Results arrive asynchronously, so Settle() must come between an
// action and the check of its outcome. Manager, hub and receiver registration are shared by the
// tests, so the fixture puts them back before and after each one.
constexpr char kPrefix[] = "biz_";
constexpr char kLogDir[] = "/tmp/imlog";
// A custom element with this description is read as a command. With another description, or with
// data that is not JSON, it is passed on as a plain custom message.
constexpr char kCmdDesc[] = "VKIM_LIVE_CMD_DESC";

// Collects the results handed to loginEx and logoutEx functions. The mutex is there because
// completions may arrive while other threads are still working; tests read calls directly just
// after Settle().
struct ResultLog {
    std::mutex mutex;
    std::vector<std::pair<int, void*>> calls;
    static void Record(ResultLog* log, int code, void* ud) {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->calls.emplace_back(code, ud);
    }
    // The function captures this log by address, so the log has to outlive the completions still
    // pending; the tests settle before it leaves scope.
    IMManager::ResultFn Fn() {
        return [this](int code, void* ud) { Record(this, code, ud); };
    }
    size_t Size() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
};

// Holds the shared start and end state and the helpers that bring the manager into a group, add
// peers and inject message batches.
class TXIMTest : public ::testing::Test {
protected:
    // Receiver, entry time and anchor check live in the manager singleton and would otherwise
    // carry over from the test before.
    void SetUp() override {
        hub().Reset();
        IMManager::setIMCallback(nullptr);
        IMManagerTestAccess::SetEntryTime(m(), 0);
        m()->setAnchorCheck(nullptr);
    }
    void TearDown() override {
        // Waiting comes first: a completion still under way could otherwise call a receiver that
        // is about to be destroyed with the fixture.
        Settle();
        IMManager::setIMCallback(nullptr);
        m()->setAnchorCheck(nullptr);
        IMManagerTestAccess::SetEntryTime(m(), 0);
        hub().Reset();
    }
    static im::ImHub& hub() { return im::ImHub::Instance(); }
    static TXIM* m() { return static_cast<TXIM*>(IMManager::getInstance()); }
    // Entry threads are awaited before the hub is drained, because they issue the join and quit
    // calls whose completions the hub then delivers. In the other order such a completion could be
    // missed. A failed ASSERT here leaves this function, not the calling test.
    static void Settle() {
        ASSERT_TRUE(m()->WaitEntryThreads(10'000));
        ASSERT_TRUE(hub().Drain());
    }
    // init, login as prefix + user and (with the receiver registered) enter the group.
    void Enter(const std::string& user = "me", const std::string& group = "room") {
        ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
        // The receiver has to be in place before the group is entered: without one the join still
        // goes out, but the entry time stays 0.
        IMManager::setIMCallback(&receiver_);
        m()->login(onair_test::LoginInfo(kPrefix + user));
        Settle();
        m()->EntryChatGroup(group);
        Settle();
        auto ev = receiver_.Take();
        // The two events are the login and the join, status 0 and 2. Taking them here means the
        // test starts with an empty event list.
        ASSERT_EQ(2u, ev.size());
        ASSERT_EQ("status", ev[1].kind);
        ASSERT_EQ(2, ev[1].type);
    }
    // Joins as an ordinary room member: the prefix is added to the user id here and to the group
    // id in RawPeer().
    std::shared_ptr<im::ImPeer> Peer(const std::string& user, const std::string& group = "room") {
        return RawPeer(kPrefix + user, group);
    }
    // A peer logged in under exactly `identifier` (no business prefix added), joined to the prefixed group.
    std::shared_ptr<im::ImPeer> RawPeer(const std::string& identifier, const std::string& group = "room") {
        auto peer = hub().AddPeer();
        EXPECT_EQ(0, peer->Login(identifier));
        // With an empty group the peer is logged in but joins nothing, so single-user messages can
        // reach it and group messages cannot.
        if (!group.empty()) {
            EXPECT_EQ(0, peer->Join(kPrefix + group));
        }
        return peer;
    }
    // A batch of one message in the joined group; `fromCloud` sets the IM layer's mark of the cloud's own messages.
    static std::string Batch(const std::string& elems, const std::string& sender = "biz_peer",
                             const std::string& conv = "biz_room", int convType = 2, bool read = true,
                             bool fromCloud = false) {
        // The arguments are pasted into the JSON unescaped, so callers pass elements with their
        // quotes already escaped. The fixed server time 1700000123 is what a receiver must later
        // report as the message time.
        return "[{\"message_elem_array\":" + elems + ",\"message_sender\":\"" + sender +
               "\",\"message_server_time\":1700000123,\"message_conv_id\":\"" + conv +
               "\",\"message_conv_type\":" + std::to_string(convType) +
               ",\"message_is_read\":" + (read ? "true" : "false") +
               ",\"message_from_cloud\":" + (fromCloud ? "true" : "false") + "}]";
    }
    // Injected batches bypass the peers, so they can claim a sender, conversation or cloud mark at
    // will. The drain makes sure the receiver has been called by the time this returns.
    void Inject(const std::string& batch) {
        hub().InjectMessages(batch);
        ASSERT_TRUE(hub().Drain());
    }

    RecordingReceiver receiver_;
};

TEST_F(TXIMTest, InitMakesItsCallsInOrderWithTheirJson) {
    ASSERT_EQ(0, m()->init("1400000001", "second", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    EXPECT_EQ((std::vector<std::string>{"TIMSetConfig", "TIMInit", "TIMSetNetworkStatusListenerCallback",
                                        "TIMSetKickedOfflineCallback", "TIMSetUserSigExpiredCallback",
                                        "TIMSetGroupTipsEventCallback", "TIMAddRecvNewMsgCallback"}),
              hub().CallNames());
    auto calls = hub().Calls();
    // The JSON is compared as text, so a changed order of keys fails here just like a changed
    // value.
    EXPECT_EQ("{\"set_config_user_config\":{\"user_config_is_read_receipt\":true},\"set_config_log_level\":3}",
              calls[0].args[0]);
    EXPECT_EQ("1400000001", calls[1].args[0]);
    EXPECT_EQ("{\"sdk_config_log_file_path\":\"/tmp/imlog\",\"sdk_config_config_file_path\":\"/tmp/imlog\"}",
              calls[1].args[1]);
    // The five notices are the last five calls above: network status, kicked offline, expired
    // signature, group tips and new messages.
    EXPECT_EQ(5u, hub().RegisteredNotices());
    EXPECT_FALSE(m()->isLogin());
    EXPECT_EQ(0, m()->getState());
}

TEST_F(TXIMTest, InitWithNamedParamsMakesTheSameCalls) {
    IMManager* manager = m();
    // This overload takes just app id, log folder and prefix. It must lead to the same seven
    // calls, with the log folder again used for both paths.
    ASSERT_EQ(0, manager->init(IMManager::InitParams{"1400000001", kLogDir, kPrefix}));
    auto calls = hub().Calls();
    ASSERT_EQ(7u, calls.size());
    EXPECT_EQ("1400000001", calls[1].args[0]);
    EXPECT_EQ("{\"sdk_config_log_file_path\":\"/tmp/imlog\",\"sdk_config_config_file_path\":\"/tmp/imlog\"}",
              calls[1].args[1]);
    EXPECT_EQ(5u, hub().RegisteredNotices());
    m()->login(onair_test::LoginInfo(std::string(kPrefix) + "me"));
    Settle();
    EXPECT_EQ("biz_me", hub().SelfIdentifier());
    // The SDK knows the user with the prefix; stripping it gives back the plain id, which shows
    // that init kept the prefix from the params.
    EXPECT_EQ("me", m()->StripPrefix(hub().SelfIdentifier()));
}

TEST_F(TXIMTest, InitWithoutABusinessPrefixIsRefusedBeforeAnySdkCall) {
    onair_test::LogCapture log;
    // The empty last argument is the one difference from a working init. The check comes before
    // TIMSetConfig, so not even the configuration reaches the SDK.
    EXPECT_EQ(IMManager::kErrNoBusinessPrefix,
              m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, ""));
    EXPECT_TRUE(hub().Calls().empty());
    EXPECT_EQ(0u, hub().RegisteredNotices());
    EXPECT_TRUE(log.Contains("im::init refused:the token carries no business number (BizNo)"));
}

TEST_F(TXIMTest, FailedInitIsAnsweredAndRegistersNoNotices) {
    // A scripted return serves one call: the first init gets 6999, while the second one below gets
    // the SDK's own kErrInvalidParam.
    hub().ScriptReturn("TIMInit", 6999);
    EXPECT_EQ(6999, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    EXPECT_EQ(0u, hub().RegisteredNotices());
    EXPECT_EQ((std::vector<std::string>{"TIMSetConfig", "TIMInit"}), hub().CallNames());
    // An app id that is no number reaches the SDK as 0, which it refuses.
    EXPECT_EQ(im::kErrInvalidParam, m()->init("abc", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    EXPECT_EQ("0", hub().CallsOf("TIMInit").back().args[0]);
    EXPECT_EQ(0u, hub().RegisteredNotices());
}

TEST_F(TXIMTest, LoginAndLogoutResultsReachTheReceiver) {
    onair_test::LogCapture log;
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    IMManager::setIMCallback(&receiver_);
    // login answers 1 for a request that was made, even one the SDK refuses, so the outcome has to
    // be read from the later status or error. logout answers 0 when accepted.
    EXPECT_EQ(1, m()->login(onair_test::LoginInfo("biz_me")));
    Settle();
    EXPECT_TRUE(m()->isLogin());
    EXPECT_EQ("biz_me", hub().SelfIdentifier());
    EXPECT_EQ(0, m()->logout());
    Settle();
    EXPECT_FALSE(m()->isLogin());
    // This time the request is accepted and its completion fails. The receiver gets error type 0
    // with the SDK's text, and the manager stays logged out.
    hub().ScriptCompletion("TIMLogin", 70001, "bad sig");
    m()->login(onair_test::LoginInfo("biz_me"));
    Settle();
    auto ev = receiver_.Take();
    ASSERT_EQ(3u, ev.size());
    EXPECT_EQ("status", ev[0].kind);
    EXPECT_EQ(0, ev[0].type);
    EXPECT_EQ("success", ev[0].text);
    EXPECT_EQ("status", ev[1].kind);
    EXPECT_EQ(1, ev[1].type);
    EXPECT_EQ("error", ev[2].kind);
    EXPECT_EQ(0, ev[2].type);
    EXPECT_EQ("bad sig", ev[2].text);
    EXPECT_FALSE(m()->isLogin());
    // The signature text must not appear in what the manager logs.
    EXPECT_FALSE(log.Contains("eJwsecret-signature"));
}

TEST_F(TXIMTest, LoginExPendingFunctionTakesTheResultEven6208) {
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    IMManager::setIMCallback(&receiver_);
    ResultLog results;
    // The address of tag is the user data, which must come back unchanged along with the code.
    int tag = 0;
    // 6208 normally counts as a kick and reaches the receiver as status 5. A pending function
    // comes first, so here it takes the code and the receiver hears nothing.
    hub().ScriptCompletion("TIMLogin", 6208, "kicked");
    EXPECT_EQ(1, m()->loginEx(onair_test::LoginInfo("biz_me"), results.Fn(), &tag));
    Settle();
    ASSERT_EQ(1u, results.Size());
    EXPECT_EQ(6208, results.calls[0].first);
    EXPECT_EQ(&tag, results.calls[0].second);
    EXPECT_TRUE(receiver_.Take().empty());
    // The slot is empty again: the next result reaches the receiver.
    m()->login(onair_test::LoginInfo("biz_me"));
    Settle();
    EXPECT_EQ(1u, receiver_.Take().size());
    EXPECT_EQ(1u, results.Size());
}

TEST_F(TXIMTest, LoginExWithNullFunctionSwallowsTheResult) {
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    IMManager::setIMCallback(&receiver_);
    // A null function still fills the pending slot, so the completion is used up there and not
    // passed to the receiver. The login itself takes effect all the same.
    m()->loginEx(onair_test::LoginInfo("biz_me"), nullptr, nullptr);
    Settle();
    EXPECT_TRUE(receiver_.Take().empty());
    EXPECT_TRUE(m()->isLogin());
    ResultLog results;
    m()->logoutEx(results.Fn(), nullptr);
    Settle();
    ASSERT_EQ(1u, results.Size());
    EXPECT_EQ(0, results.calls[0].first);
    EXPECT_TRUE(receiver_.Take().empty());
}

TEST_F(TXIMTest, ReplacedLoginFunctionIsNeverCalled) {
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    IMManager::setIMCallback(&receiver_);
    ResultLog first;
    ResultLog second;
    // Holding the completions makes sure the second loginEx has replaced the first function before
    // either result arrives.
    hub().Hold("TIMLogin");
    m()->loginEx(onair_test::LoginInfo("biz_me"), first.Fn(), nullptr);
    m()->loginEx(onair_test::LoginInfo("biz_me"), second.Fn(), nullptr);
    hub().Release("TIMLogin");
    Settle();
    // There is one slot, not a queue. The first completion finds the second function in it and
    // empties it; the second completion then goes to the receiver, so two results still give two
    // calls.
    EXPECT_EQ(0u, first.Size());
    EXPECT_EQ(1u, second.Size());
    auto ev = receiver_.Take();  // the second completion finds the slot empty
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ("status", ev[0].kind);
}

TEST_F(TXIMTest, RefusedLoginRequestStillAnswersOnce) {
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    ResultLog results;
    // Here the call itself is refused, so no completion can follow from the SDK. The manager
    // passes the return code 6017 to the pending function, once, and loginEx still answers 1.
    hub().ScriptReturn("TIMLogin", 6017);
    EXPECT_EQ(1, m()->loginEx(onair_test::LoginInfo("biz_me"), results.Fn(), nullptr));
    Settle();
    ASSERT_EQ(1u, results.Size());
    EXPECT_EQ(6017, results.calls[0].first);
}

TEST_F(TXIMTest, Code6208WithoutPendingFunctionIsAKick) {
    Enter();
    // No function is pending, so 6208 from a quit is not reported as error 3 but as a kick, status
    // 5, with the code appended to the text.
    hub().ScriptCompletion("TIMGroupQuit", 6208, "kicked");
    m()->QuitChatGroup("room");
    Settle();
    auto ev = receiver_.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ("status", ev[0].kind);
    EXPECT_EQ(5, ev[0].type);
    EXPECT_EQ("kicked 6208", ev[0].text);
}

TEST_F(TXIMTest, SecondLoginElsewhereKicksWithStatus5) {
    Enter();
    // A second client under the manager's own id makes the hub kick the first. That notice carries
    // the text "kicked" without a code, unlike the 6208 completion further down.
    auto other = hub().AddPeer();
    ASSERT_EQ(0, other->Login("biz_me"));
    Settle();
    auto ev = receiver_.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ("status", ev[0].kind);
    EXPECT_EQ(5, ev[0].type);
    EXPECT_EQ("kicked", ev[0].text);
    // Later calls of the kicked client complete with 6208.
    m()->EntryChatGroup("room");
    Settle();
    ev = receiver_.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ("kicked 6208", ev[0].text);
}

TEST_F(TXIMTest, RefusedJoinWithoutReceiverOnlyLogs) {
    onair_test::LogCapture log;
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    m()->login(onair_test::LoginInfo("biz_me"));
    Settle();
    // Return code 1 makes the SDK refuse the join at once. With no receiver set, the log line is
    // the one trace of it.
    hub().ScriptReturn("TIMGroupJoin", 1);
    m()->EntryChatGroup("room");
    Settle();
    EXPECT_TRUE(log.Contains("加入群组失败 !groupId: room"));
    EXPECT_FALSE(log.Contains("HandleError"));
    // With a receiver the refusal is an error of type 2.
    IMManager::setIMCallback(&receiver_);
    // The refusal is scripted again because the first join used it up.
    hub().ScriptReturn("TIMGroupJoin", 1);
    m()->EntryChatGroup("room");
    Settle();
    auto ev = receiver_.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ("error", ev[0].kind);
    EXPECT_EQ(2, ev[0].type);
    EXPECT_EQ("failed", ev[0].text);
}

TEST_F(TXIMTest, JoinWithoutReceiverKeepsEntryTimeZeroAndQuitClearsIt) {
    // The second value is the wall clock in milliseconds; the entry time is kept in seconds, so
    // 1'700'000'500'000 must appear as 1'700'000'500.
    win::ScopedManualClock clock(1000, 1'700'000'500'000);
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    m()->login(onair_test::LoginInfo("biz_me"));
    Settle();
    m()->EntryChatGroup("room");
    Settle();
    // The join was sent, as the recorded call shows, but without a receiver the manager does not
    // note the entry.
    EXPECT_EQ(0, IMManagerTestAccess::EntryTime(m()));
    ASSERT_EQ(1u, hub().CallsOf("TIMGroupJoin").size());
    EXPECT_EQ("biz_room", hub().CallsOf("TIMGroupJoin")[0].args[0]);
    EXPECT_EQ("Want Join Group, Thank you", hub().CallsOf("TIMGroupJoin")[0].args[1]);

    IMManager::setIMCallback(&receiver_);
    m()->EntryChatGroup("room");
    Settle();
    EXPECT_EQ(1'700'000'500, IMManagerTestAccess::EntryTime(m()));
    m()->QuitChatGroup("room");
    Settle();
    // A successful quit puts the entry time back to 0, the same value as before any entry.
    EXPECT_EQ(0, IMManagerTestAccess::EntryTime(m()));
    auto ev = receiver_.Take();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ(2, ev[0].type);
    EXPECT_EQ(3, ev[1].type);
    // A quit the SDK refuses is error 3.
    hub().ScriptReturn("TIMGroupQuit", 1);
    m()->QuitChatGroup("room");
    Settle();
    ev = receiver_.Take();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ("error", ev[0].kind);
    EXPECT_EQ(3, ev[0].type);
}

TEST_F(TXIMTest, OnlyALeadingPrefixIsStripped) {
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    EXPECT_EQ("u1", m()->StripPrefix("biz_u1"));
    // The prefix is removed from the front alone: in the middle or at the end of an id it stays,
    // and an id that is nothing but the prefix becomes empty.
    EXPECT_EQ("xbiz_u1", m()->StripPrefix("xbiz_u1"));
    EXPECT_EQ("u1biz_", m()->StripPrefix("u1biz_"));
    EXPECT_EQ("", m()->StripPrefix(""));
    EXPECT_EQ("", m()->StripPrefix("biz_"));
}

TEST_F(TXIMTest, EachSendCreatesSendsAndDeletesWithTheExactMessage) {
    // The fixed clock makes the times in the sent JSON predictable: 1'700'000'042'000 ms becomes
    // 1700000042 in both time fields.
    win::ScopedManualClock clock(1000, 1'700'000'042'000);
    Enter();
    auto peer = Peer("peer");
    // This peer stays outside the group, so whatever it receives must have come from a single-user
    // send.
    auto single = Peer("single", "");
    Settle();
    // Drops whatever the joining brought in, so that a send below accounts for exactly one
    // received message.
    peer->ClearReceived();
    IMCustomMsg custom;
    memset(&custom, 0, sizeof(custom));
    strcpy(custom.data, "{\"userAction\":3}");
    strcpy(custom.desc, "notify");
    // Command 24 and sequence 5 with the ids m and u come out as cmd, seq, mid and uid in the
    // escaped JSON of the last two rows.
    NS_VelkanliveSdk::LiveSysMsgJoin invite(24, 5, "m", "u");

    // One row: the send to make, the prefixed conversation with its type (2 for a group, 1 for a
    // single user), the element expected and the peer that must get it. The last argument of a
    // send comes out as message_priority.
    struct Case {
        std::function<void()> send;
        std::string conv;
        int type;
        std::string elem;
        im::ImPeer* to;
    } cases[] = {
        {[&] { m()->sendGroupText("room", "hi", 0, 2); }, "biz_room", 2,
         "{\"elem_type\":0,\"text_elem_content\":\"hi\",\"message_priority\":2}", peer.get()},
        {[&] { m()->sendC2CText("single", "psst", 0, 0); }, "biz_single", 1,
         "{\"elem_type\":0,\"text_elem_content\":\"psst\",\"message_priority\":0}", single.get()},
        {[&] { m()->sendGroupCustom("room", custom, 1, 1); }, "biz_room", 2,
         "{\"elem_type\":3,\"custom_elem_data\":\"{\\\"userAction\\\":3}\",\"custom_elem_desc\":\"notify\","
         "\"message_priority\":1}",
         peer.get()},
        {[&] { m()->sendC2CCustom("single", custom, 0, 0); }, "biz_single", 1,
         "{\"elem_type\":3,\"custom_elem_data\":\"{\\\"userAction\\\":3}\",\"custom_elem_desc\":\"notify\","
         "\"message_priority\":0}",
         single.get()},
        {[&] { m()->sendGroupSysMsg("room", &invite, 1, 0); }, "biz_room", 2,
         "{\"elem_type\":3,\"custom_elem_data\":\"{\\\"cmd\\\":24,\\\"vs\\\":1,\\\"seq\\\":5,\\\"mid\\\":\\\"m\\\","
         "\\\"uid\\\":\\\"u\\\"}\",\"custom_elem_desc\":\"VKIM_LIVE_CMD_DESC\",\"message_priority\":0}",
         peer.get()},
        {[&] { m()->sendC2CSysMsg("single", &invite, 1, 3); }, "biz_single", 1,
         "{\"elem_type\":3,\"custom_elem_data\":\"{\\\"cmd\\\":24,\\\"vs\\\":1,\\\"seq\\\":5,\\\"mid\\\":\\\"m\\\","
         "\\\"uid\\\":\\\"u\\\"}\",\"custom_elem_desc\":\"VKIM_LIVE_CMD_DESC\",\"message_priority\":3}",
         single.get()},
    };
    for (auto& c : cases) {
        // Cleared for each row, so that indexes 0 to 2 below are the calls of this send.
        hub().ClearCalls();
        c.send();
        Settle();
        const std::string type = std::to_string(c.type);
        auto calls = hub().Calls();
        // A send creates its conversation, sends one message and deletes the conversation again,
        // in that order.
        ASSERT_EQ(3u, calls.size()) << c.elem;
        EXPECT_EQ("TIMConvCreate", calls[0].name);
        EXPECT_EQ((std::vector<std::string>{c.conv, type, "set"}), calls[0].args);
        EXPECT_EQ("TIMMsgSendNewMsg", calls[1].name);
        EXPECT_EQ(c.conv, calls[1].args[0]);
        EXPECT_EQ(type, calls[1].args[1]);
        // The whole message is compared as text. The sender carries the prefix, and client and
        // server time hold the same second.
        EXPECT_EQ("{\"message_elem_array\":[" + c.elem +
                      "],\"message_sender\":\"biz_me\",\"message_client_time\":1700000042,"
                      "\"message_server_time\":1700000042,\"message_conv_id\":\"" +
                      c.conv + "\",\"message_conv_type\":" + type + "}",
                  calls[1].args[2]);
        EXPECT_EQ("TIMConvDelete", calls[2].name);
        EXPECT_EQ((std::vector<std::string>{c.conv, type, "set"}), calls[2].args);
        auto got = c.to->Received();
        ASSERT_EQ(1u, got.size()) << c.elem;
        EXPECT_NE(std::string::npos, got[0].find(c.elem));
        // Several rows share a peer, so its list must be empty before the next row counts again.
        c.to->ClearReceived();
    }
}

TEST_F(TXIMTest, SysMsgSendWithOversizedRecordSendsNothing) {
    Enter();
    // A member id of 9000 characters makes the record too big. It is dropped as a whole, not cut,
    // and this happens before TIMConvCreate, so no conversation is left behind.
    NS_VelkanliveSdk::LiveSysMsgJoin big(22, 1, std::string(9000, 'x'), "u");
    hub().ClearCalls();
    m()->sendGroupSysMsg("room", &big, 1, 0);
    Settle();
    EXPECT_TRUE(hub().Calls().empty());
}

TEST_F(TXIMTest, BeforeEntryEveryElementIsFilteredYetUnreadIsReportedRead) {
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    IMManager::setIMCallback(&receiver_);
    m()->login(onair_test::LoginInfo("biz_me"));
    Settle();
    // Takes the login status away, so that events seen later can come from the injected batches
    // alone.
    receiver_.Take();
    // One element of each kind the receiver can be told about: text 0, custom 3, tips 5 and report
    // 8.
    const std::string elems =
        "[{\"elem_type\":0,\"text_elem_content\":\"t\"},{\"elem_type\":3,\"custom_elem_data\":\"d\","
        "\"custom_elem_desc\":\"x\"},{\"elem_type\":5,\"group_tips_elem_tip_type\":1},{\"elem_type\":8}]";
    // The false at the end marks the message unread. Reading is reported although nothing is
    // passed on, and once per message, not once for each of its four elements.
    Inject(Batch(elems, "biz_peer", "biz_room", 2, false));
    Inject(Batch(elems, "biz_peer", "biz_peer", 1, false));
    EXPECT_TRUE(receiver_.Take().empty());
    auto reads = hub().CallsOf("TIMMsgReportReaded");
    ASSERT_EQ(2u, reads.size());
    EXPECT_EQ("biz_room", reads[0].args[0]);
    EXPECT_EQ("2", reads[0].args[1]);
    EXPECT_EQ("biz_peer", reads[1].args[0]);
    EXPECT_EQ("1", reads[1].args[1]);
    // The message goes back to the SDK as it was received, with its flag still false.
    EXPECT_NE(std::string::npos, reads[0].args[2].find("\"message_is_read\":false"));
}

TEST_F(TXIMTest, GroupFilterAndSingleUserMessages) {
    Enter();
    const std::string text = "[{\"elem_type\":0,\"text_elem_content\":\"t\"}]";
    // Group ids compare whole: another group, the bare id "room", the prefix alone and an empty id are all filtered.
    for (const char* conv : {"biz_other", "room", "biz_", "", "xbiz_room"}) {
        Inject(Batch(text, "biz_peer", conv));
        EXPECT_TRUE(receiver_.Take().empty()) << conv;
    }
    Inject(Batch(text, "biz_peer", "biz_room"));
    // The conversation id is compared with the entered group for type 2. This single-user message,
    // type 1, passes although its conversation is biz_peer.
    Inject(Batch(text, "biz_peer", "biz_peer", 1));
    // A sender without the prefix still passes as a text author and is shown as "peer", the same
    // as the real member; rawSender is the one difference.
    Inject(Batch(text, "peer", "biz_room"));
    auto ev = receiver_.Take();
    ASSERT_EQ(3u, ev.size());
    EXPECT_EQ("peer", ev[0].sender);
    // The id as received goes along: only it tells a member from a look-alike without the prefix.
    EXPECT_EQ("biz_peer", ev[0].rawSender);
    EXPECT_EQ("peer", ev[2].sender);
    EXPECT_EQ("peer", ev[2].rawSender);
    EXPECT_EQ(1'700'000'123u, ev[0].time);
    // Batch() marks messages as read by default, so none of them, filtered or passed on, is
    // reported as read again.
    EXPECT_TRUE(hub().CallsOf("TIMMsgReportReaded").empty());
}

TEST_F(TXIMTest, TipsAndReportsCarryTheCurrentGroup) {
    Enter();
    // Both elements name biz_elsewhere as their group, yet the receiver is told "room", the group
    // the manager entered. The unknown element type 99 is skipped without harm to the others, and
    // the last true sets the cloud mark that tips and reports need.
    Inject(
        Batch("[{\"elem_type\":5,\"group_tips_elem_tip_type\":1,\"group_tips_elem_group_id\":\"biz_elsewhere\","
              "\"group_tips_elem_member_num\":7},{\"elem_type\":8,\"group_report_elem_report_type\":4,"
              "\"group_report_elem_msg\":\"m\",\"group_report_elem_group_id\":\"biz_elsewhere\"},"
              "{\"elem_type\":99}]",
              "biz_peer", "biz_room", 2, true, true));
    auto ev = receiver_.Take();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ("tips", ev[0].kind);
    EXPECT_EQ("room", ev[0].text);
    EXPECT_EQ(1, ev[0].type);
    EXPECT_EQ(7u, ev[0].count);
    EXPECT_EQ("report", ev[1].kind);
    EXPECT_EQ("room", ev[1].text);
    EXPECT_EQ(4, ev[1].type);
    EXPECT_EQ(0u, ev[1].count);
}

// Group tips and reports are the IM cloud's: one that a member wrote (the IM layer's mark unset, whatever its sender
// claims), such as the live's end by the administrator, reaches no receiver.
TEST_F(TXIMTest, TipsAndReportsNotMarkedAsTheCloudsReachNoReceiver) {
    Enter();
    const std::string elems =
        "[{\"elem_type\":8,\"group_report_elem_report_type\":5},{\"elem_type\":5,\"group_tips_elem_tip_type\":1,"
        "\"group_tips_elem_member_num\":7},{\"elem_type\":0,\"text_elem_content\":\"still read\"}]";
    for (const char* sender : {"administrator", "biz_peer", ""}) {
        Inject(Batch(elems, sender));
        auto ev = receiver_.Take();
        // The text in the same message still arrives, so the filter works on single elements and
        // does not discard the whole message.
        ASSERT_EQ(1u, ev.size()) << sender;
        EXPECT_EQ("text", ev[0].kind) << sender;
    }
    // Through the IM layer: a member's message is never marked, whatever it claims; the cloud's own tips are.
    auto peer = RawPeer("biz_peer");
    ASSERT_TRUE(hub().Drain());
    // Clears the tips caused by the peer's own join.
    receiver_.Take();
    ASSERT_EQ(0, peer->SendElements(2, "biz_room", R"([{"elem_type":0,"text_elem_content":"x"}])"));
    ASSERT_TRUE(hub().Drain());
    EXPECT_EQ(1u, receiver_.Take().size());
    // The peer's departure makes the hub itself produce tips, and these carry the cloud mark.
    ASSERT_EQ(0, peer->Quit("biz_room"));
    ASSERT_TRUE(hub().Drain());
    auto tips = receiver_.Take();
    ASSERT_EQ(1u, tips.size());
    EXPECT_EQ("tips", tips[0].kind);
}

TEST_F(TXIMTest, CustomElementsGoToSysMsgOrCustom) {
    Enter();
    // The check is given the id without its prefix, so the sender biz_anchor is asked about as
    // "anchor".
    m()->setAnchorCheck([](const std::string& id) { return id == "anchor"; });
    Inject(Batch("[{\"elem_type\":3,\"custom_elem_data\":\"{\\\"cmd\\\":9,\\\"a\\\":1}\",\"custom_elem_desc\":\"" +
                     std::string(kCmdDesc) +
                     "\"},{\"elem_type\":3,\"custom_elem_data\":\"not json\",\"custom_elem_desc\":\"" + kCmdDesc +
                     "\"},{\"elem_type\":3,\"custom_elem_data\":\"{\\\"cmd\\\":5}\",\"custom_elem_desc\":\"" +
                     kCmdDesc + "\"}]",
                 "biz_anchor"));
    auto ev = receiver_.Take();
    // Of the three elements, command 9 goes to the command handler, the text that is no JSON falls
    // back to a custom message, and command 5 is dropped although the anchor sent it.
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ("sys", ev[0].kind);
    EXPECT_EQ(9, ev[0].type);
    EXPECT_EQ("anchor", ev[0].sender);
    EXPECT_EQ("custom", ev[1].kind);
    EXPECT_EQ("not json", ev[1].text);
    EXPECT_EQ("biz_anchor", ev[1].rawSender);
}

TEST_F(TXIMTest, EnvelopeSenderDecidesWhetherACommandIsActedOn) {
    Enter();
    // The plain id alone does not make an anchor: fakeAnchor below is also shown as "anchor" but
    // lacks the prefix, and its commands must be dropped.
    m()->setAnchorCheck([](const std::string& id) { return id == "anchor"; });
    // The platform logs in under its own id, without the business prefix; room members carry it.
    auto admin = RawPeer("administrator");
    auto anchor = Peer("anchor");
    auto guest = Peer("guest");
    // Look-alikes in both directions: a user named like the platform, and the anchor's id without the prefix.
    auto fakeAdmin = Peer("administrator");
    auto fakeAnchor = RawPeer("anchor");
    Settle();
    receiver_.Take();
    // One row: who sends, the command data, whether it reaches the receiver and under which name.
    // Command 106 needs the platform's id, 9 the anchor, and 22 is taken from a guest too. Ids
    // written inside the data do not help a guest.
    struct Case {
        im::ImPeer* from;
        std::string data;
        bool reaches;
        std::string shownSender;
    } cases[] = {
        {admin.get(), "{\"cmd\":106,\"r\":1,\"c\":2}", true, "administrator"},
        {fakeAdmin.get(), "{\"cmd\":106,\"r\":1,\"c\":2}", false, ""},
        {guest.get(), "{\"cmd\":106,\"r\":1,\"c\":2}", false, ""},
        {anchor.get(), "{\"cmd\":9,\"a\":1}", true, "anchor"},
        {fakeAnchor.get(), "{\"cmd\":9,\"a\":1}", false, ""},
        {fakeAnchor.get(), "{\"cmd\":21,\"seq\":1,\"uid\":\"anchor\"}", false, ""},
        {guest.get(), "{\"cmd\":9,\"a\":1,\"uid\":\"anchor\",\"mid\":\"anchor\"}", false, ""},
        {guest.get(), "{\"cmd\":22,\"seq\":3,\"uid\":\"guest\"}", true, "guest"},
        // 106 in its low 32 bits, from the real platform: no command at all
        {admin.get(), "{\"cmd\":4294967402,\"r\":1,\"c\":2}", false, ""},
    };
    for (const auto& c : cases) {
        // Sent through a logged-in peer and not injected, so the sender on the envelope comes from
        // the hub and not from the test.
        ASSERT_EQ(0, c.from->SendCustom(2, "biz_room", c.data, kCmdDesc));
        Settle();
        auto ev = receiver_.Take();
        ASSERT_EQ(c.reaches ? 1u : 0u, ev.size()) << c.data << " from " << c.from->Identifier();
        if (c.reaches) {
            EXPECT_EQ("sys", ev[0].kind);
            EXPECT_EQ(c.shownSender, ev[0].sender);
        }
    }
}

TEST_F(TXIMTest, MalformedBatchIsDroppedAndAThrowingReceiverDropsOnlyTheRest) {
    onair_test::LogCapture log;
    Enter();
    Inject("[{\"message_elem_array\":");
    EXPECT_TRUE(log.Contains(",parse error"));
    // An object where an array of messages is expected, here with a repeated key as well, delivers
    // nothing.
    Inject("{\"a\":1,\"a\":2}");
    // The number in front costs the whole batch: the well-formed text message behind it is not
    // delivered either.
    Inject("[1,{\"message_elem_array\":[{\"elem_type\":0,\"text_elem_content\":\"x\"}]}]");
    EXPECT_TRUE(receiver_.Take().empty());
    EXPECT_TRUE(log.Contains("OnNewMessageCB exp"));

    // The receiver records the text before it throws, so "a" still appears among the events.
    receiver_.throwOnText = true;
    const std::string two =
        "[{\"elem_type\":0,\"text_elem_content\":\"a\"},{\"elem_type\":0,\"text_elem_content\":\"b\"}]";
    std::string batch = Batch(two);
    // Joins two batches into one array: the closing bracket of the first and the opening bracket
    // of the second are cut off and a comma is put between.
    batch =
        batch.substr(0, batch.size() - 1) + "," + Batch("[{\"elem_type\":0,\"text_elem_content\":\"c\"}]").substr(1);
    Inject(batch);
    Inject(Batch("[{\"elem_type\":0,\"text_elem_content\":\"d\"}]"));
    auto ev = receiver_.Take();
    // The exception ends the batch at "a", so "b" in the same message and "c" in the next one are
    // lost. The following batch starts afresh and delivers "d".
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ("a", ev[0].text);
    EXPECT_EQ("d", ev[1].text);
}

TEST_F(TXIMTest, LongTextsAreCutToTheirFields) {
    onair_test::LogCapture log;
    Enter();
    const std::string longSender(120, 's');
    Inject(
        Batch("[{\"elem_type\":3,\"custom_elem_data\":\"" + std::string(9000, 'd') + "\",\"custom_elem_desc\":\"x\"}]",
              "biz_" + longSender));
    auto ev = receiver_.Take();
    ASSERT_EQ(1u, ev.size());
    // The sender is cut to 95 characters and the data to 8191. The logged 120 is the length
    // without the prefix, so the prefix is removed before the cut.
    EXPECT_EQ(95u, ev[0].sender.size());
    EXPECT_EQ(8191u, ev[0].text.size());
    EXPECT_TRUE(log.Contains("sender id too long(120)"));
    EXPECT_TRUE(log.Contains("custom data too long(9000)"));
}

TEST_F(TXIMTest, ManagerAndTwoPeersExchangeGroupAndSingleMessages) {
    Enter("me", "class");
    auto alice = Peer("alice", "class");
    auto bob = Peer("bob", "class");
    Settle();
    auto ev = receiver_.Take();  // the two joins' tips
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ("tips", ev[1].kind);
    // The second join brings the group to three members: the manager, alice and bob.
    EXPECT_EQ(3u, ev[1].count);
    alice->ClearReceived();
    bob->ClearReceived();

    m()->sendGroupText("class", "hello all", 0, 0);
    m()->sendC2CText("bob", "hello bob", 0, 0);
    Settle();
    // Alice sees just the group text; bob sees that and the single-user one.
    EXPECT_EQ(1u, alice->Received().size());
    EXPECT_EQ(2u, bob->Received().size());
    ASSERT_EQ(0, alice->SendText(2, "biz_class", "hi from alice"));
    ASSERT_EQ(0, bob->SendText(1, "biz_me", "hi from bob"));
    Settle();
    ev = receiver_.Take();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ("hi from alice", ev[0].text);
    EXPECT_EQ("alice", ev[0].sender);
    EXPECT_EQ("hi from bob", ev[1].text);
    EXPECT_EQ("bob", ev[1].sender);
    EXPECT_EQ(3u, bob->Received().size());  // and alice's group text
    // Still one: a sender does not get its own group text back, and bob's message to the manager
    // does not reach her.
    EXPECT_EQ(1u, alice->Received().size());
}

TEST_F(TXIMTest, CompletionsRacingCallersGiveExactlyOneCallEach) {
    ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, kLogDir, kPrefix));
    RecordingReceiver a;
    RecordingReceiver b;
    IMManager::setIMCallback(&a);
    ResultLog results;
    // Counts the requests that owe a result. It is atomic because the four callers raise it at the
    // same time.
    std::atomic<int> expected{0};
    std::atomic<bool> stop{false};
    // Swaps the receiver while completions run, so a result can be caught in the middle of a
    // change. It must then reach either a or b, not both and not neither.
    std::thread toggler([&] {
        while (!stop) {
            IMManager::setIMCallback(&b);
            IMManager::setIMCallback(&a);
        }
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if ((i + t) % 2 == 0) {
                    m()->loginEx(onair_test::LoginInfo("biz_me"), results.Fn(), nullptr);
                    // loginEx owes a result in every case, as it answers 1 even for a refused
                    // request; logoutEx is counted just when it returns 0.
                    expected++;
                } else if (m()->logoutEx(results.Fn(), nullptr) == 0) {
                    expected++;
                }
            }
        });
    }
    for (auto& c : callers) {
        c.join();
    }
    // The results are awaited while the toggler is still running, so late completions meet the
    // swapping as well.
    Settle();
    stop = true;
    toggler.join();
    // a and b are locals and end before TearDown runs, so the manager must let go of them here.
    IMManager::setIMCallback(nullptr);
    // A replaced function is not called, but its completion then goes to a newer function or to a
    // receiver. The three places together must therefore match the number of requests, whatever
    // the share of each.
    EXPECT_EQ(static_cast<size_t>(expected.load()), results.Size() + a.Events().size() + b.Events().size());
}

}  // namespace
