// The group-chat adapter's voice meetings against the voice-meeting layer and its peers: joins and exits with their
// completion slots, members entering and leaving, the user's own account, member lists and their names, and the reply
// time limit.
#include "src/LogCapture.h"
#include "src/Service/Ytx/YtxFixture.h"

namespace ytxtest {
namespace {

TEST_F(YtxTest, JoiningTellsTheOtherMembersAndTheirEntriesReachTheEvent) {
    YLoggedIn();
    auto a = Peer("a");
    ASSERT_EQ(a->JoinMeeting("m1"), ytx::kReasonOk);
    Result r;
    ytx->JoinVoiceMeeting("m1", Into(r));
    ASSERT_TRUE(Await(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(hub().CallsOf("JoinMeeting")[0].args, (std::vector<std::string>{"1", "m1", ""}));
    // The peer hears of the user's join but not of its own, and it sees the user under the full
    // login name.
    ASSERT_EQ(a->Received().size(), 1u);
    EXPECT_EQ(a->Received()[0].account, kLoginName);

    auto b = Peer("b");
    ASSERT_EQ(b->JoinMeeting("m1"), ytx::kReasonOk);
    Pump();
    // Only b, who came after the user, causes an event. Neither the user's own join nor a, who was
    // already there, is announced.
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0], Changed(true, "b", "m1"));
    EXPECT_EQ(members[0].thread, uiThread);
}

TEST_F(YtxTest, ASecondJoinBeforeTheReportReplacesTheFirstCompletion) {
    YLoggedIn();
    // Holding the reports keeps the first join pending while the second is made, so both want the
    // same completion slot.
    hub().Hold("JoinMeeting");
    Result first;
    Result second;
    ytx->JoinVoiceMeeting("m1", Into(first));
    ytx->JoinVoiceMeeting("m1", Into(second));
    hub().Release("JoinMeeting");
    Pump();
    // The replaced completion is dropped without a call, so a caller that joins twice must not
    // wait for the first one. The slot is used once, whatever the release lets through.
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 0);
}

TEST_F(YtxTest, ACompletionThatJoinsAgainKeepsItsNewCompletion) {
    YLoggedIn();
    Result again;
    int firstCalls = 0;
    ytx->JoinVoiceMeeting("m1", [&](int code, std::string) {
        ++firstCalls;
        EXPECT_EQ(code, 0);
        // The new completion goes into the slot while the old one is still running. The adapter
        // therefore has to empty the slot before it calls the completion; clearing it afterwards
        // would wipe the entry for m2, and the wait below would fail.
        ytx->JoinVoiceMeeting("m2", Into(again));
    });
    ASSERT_TRUE(Await(again));
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(hub().MeetingMembers("m2"), std::vector<std::string>{kLoginName});
}

TEST_F(YtxTest, AFailedJoinCompletesWithTheReason) {
    YLoggedIn();
    // The layer's reason reaches the completion unchanged, with an empty text beside it.
    hub().ScriptCompletion("JoinMeeting", 520);
    Result r;
    ytx->JoinVoiceMeeting("m1", Into(r));
    ASSERT_TRUE(Await(r));
    EXPECT_EQ(r.code, 520);
    EXPECT_EQ(r.text, "");
}

TEST_F(YtxTest, AnotherMembersExitFiresTheEventAndLeavesAPendingExitAlone) {
    YLoggedIn();
    auto a = Peer("a");
    ASSERT_EQ(a->JoinMeeting("m1"), ytx::kReasonOk);
    Joined("m1");

    // The user's own exit must still be pending when the other member's message arrives, or the
    // test could not tell whether that message completes it.
    hub().Hold("ExitMeeting");
    LogCapture log;
    Result exit;
    ytx->ExitVoiceMeeting("m1", Into(exit));
    // The message names the account "a", so the adapter has to compare accounts before it
    // completes an exit. It raises the member event in either case.
    hub().InjectMeetingMessage(kEcMeetingMemberLeft, "a", "m1", "1");
    Pump();
    EXPECT_EQ(exit.calls, 0);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0], Changed(false, "a", "m1"));
    EXPECT_TRUE(log.Contains("ExitVoiceMeeting meetingId = m1"));
    EXPECT_TRUE(log.Contains("1 quit voicemeeting")) << log.All();

    hub().Release("ExitMeeting");
    ASSERT_TRUE(Await(exit));
    EXPECT_EQ(exit.code, 0);
}

TEST_F(YtxTest, TheUsersOwn302UnderHisLoginNameCompletesTheExit) {
    YLoggedIn();
    Joined("m1");
    // No exit result will come, so the 302 message is the only thing that can complete the exit.
    // It carries the user's login name, which the adapter must recognise as his own.
    hub().ScriptExitReports(ytx::ExitReports::kOnlyLeftMessage);
    Result exit;
    ytx->ExitVoiceMeeting("m1", Into(exit));
    ASSERT_TRUE(Await(exit));
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(exit.text, "");
    ASSERT_EQ(members.size(), 1u);
    // The event gives the plain user id, although the layer's message used the longer login name.
    EXPECT_EQ(members[0], Changed(false, kUserId, "m1"));
}

TEST_F(YtxTest, EachExitReportAloneCompletesTheExitOnce) {
    YLoggedIn();
    for (auto reports :
         {ytx::ExitReports::kOnlyExitResult, ytx::ExitReports::kOnlyLeftMessage, ytx::ExitReports::kBoth}) {
        // The exit of the previous round took the user out of the meeting, so each round joins
        // again.
        Joined("m1");
        hub().ScriptExitReports(reports);
        // A capture for each round keeps a line logged earlier from satisfying the check below.
        LogCapture log;
        Result exit;
        ytx->ExitVoiceMeeting("m1", Into(exit));
        // Pump runs everything that is due instead of stopping at the first completion, so a
        // second call would be counted too.
        Pump();
        EXPECT_EQ(exit.calls, 1) << static_cast<int>(reports);
        EXPECT_EQ(exit.code, 0);
        // With both, the own 302 comes second and finds no exit pending.
        EXPECT_EQ(log.Contains("ExitMeeting Callback is null"), reports == ytx::ExitReports::kBoth);
    }
}

TEST_F(YtxTest, AReportAfterTheTimeLimitIsDropped) {
    YLoggedIn();
    hub().Hold("ExitMeeting");
    LogCapture log;
    Result exit;
    ytx->ExitVoiceMeeting("m1", Into(exit));
    // Without a setting the limit is 15000 ms, and the steps of 14999 and 1 pin it exactly.
    Pass(14999);
    EXPECT_EQ(exit.calls, 0);
    Pass(1);
    EXPECT_EQ(exit.calls, 1);
    EXPECT_EQ(exit.code, -1);
    EXPECT_TRUE(log.Contains("ExitVoiceMeeting: no report within 15000 ms")) << log.All();
    hub().Release("ExitMeeting");
    Pump();
    EXPECT_EQ(exit.calls, 1);

    // A member query that never hears back ends the same way, with an empty list.
    hub().Hold("QueryMeetingMembers");
    Members m;
    ytx->QueryMeetingMembers("m1", Into(m));
    Pass(15000);
    EXPECT_EQ(m.calls, 1);
    EXPECT_EQ(m.code, -1);
    EXPECT_TRUE(m.ids.empty());
}

TEST_F(YtxTest, MemberListsNameEachMemberByItsFirstSixBytesOfWholeCharacters) {
    YLoggedIn();
    // Accounts of four and ten bytes, and two whose sixth byte falls inside a Chinese character.
    const std::string zhang = "\xE5\xBC\xA0";
    const std::string san = "\xE4\xB8\x89";
    const std::vector<std::string> accounts = {"abcd", "abcdefghij", zhang + san + zhang, "ab" + zhang + san};
    std::vector<std::shared_ptr<ytx::YtxPeer>> peers;
    for (const auto& account : accounts) {
        peers.push_back(Peer(account));
        ASSERT_EQ(peers.back()->JoinMeeting("m1"), ytx::kReasonOk);
    }
    // The user joins last but comes first in the list below, so the order is not that of joining.
    Joined("m1");

    Members m;
    ytx->QueryMeetingMembers("m1", Into(m));
    ASSERT_TRUE(Await(m));
    EXPECT_EQ(m.code, 0);
    EXPECT_EQ(m.text, "");
    EXPECT_EQ(m.thread, uiThread);
    // In the order of the accounts' bytes ("E1u1" first); the user's own account is his user id.
    EXPECT_EQ(m.ids,
              (std::vector<std::string>{kUserId, "abcd", "abcdefghij", "ab" + zhang + san, zhang + san + zhang}));
    // The two Chinese characters take three bytes each. In "ab" + zhang + san the characters end
    // at bytes 2, 5 and 8, so a limit of six keeps five bytes. In zhang + san + zhang they end at
    // 3, 6 and 9, so exactly six fit. "abcdefghij" is cut to "abcdef", while "abcd" stays whole.
    EXPECT_EQ(m.names, (std::vector<std::string>{kUserId, "abcd", "abcdef", "ab" + zhang, zhang + san}));
}

TEST_F(YtxTest, EmptyAndFailedMemberQueriesCompleteWithEmptyLists) {
    YLoggedIn();
    Members empty;
    ytx->QueryMeetingMembers("nobody", Into(empty));
    ASSERT_TRUE(Await(empty));
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.text, "");
    EXPECT_TRUE(empty.ids.empty());

    // A failed query and an empty meeting both give an empty list, so only the code tells them
    // apart: 0 above, 404 here.
    hub().ScriptCompletion("QueryMeetingMembers", 404);
    Members failed;
    ytx->QueryMeetingMembers("m1", Into(failed));
    ASSERT_TRUE(Await(failed));
    EXPECT_EQ(failed.code, 404);
    EXPECT_EQ(failed.text, "");
    EXPECT_TRUE(failed.ids.empty());
}

TEST_F(YtxTest, AMemberRecordKeptByTheCompletionOutlivesTheList) {
    YLoggedIn();
    auto a = Peer("a");
    ASSERT_EQ(a->JoinMeeting("m1"), ytx::kReasonOk);
    PersonInfo* kept = nullptr;
    int calls = 0;
    ytx->QueryMeetingMembers("m1", [&](int, std::string, const std::vector<PersonInfo*>& list) {
        // Counted before the ASSERT below, which on failure leaves only this lambda. The wait
        // outside still ends, and the null check on kept then stops the test.
        ++calls;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->RefCount(), 1);
        kept = list[0];
        // The list holds the single reference during the call. This raises the count to 2, and the
        // list's own release after the completion brings it back to 1.
        kept->AddRef();
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        hub().Drain();
        return calls > 0;
    }));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->RefCount(), 1);
    EXPECT_EQ(kept->id, "a");
    // Gives up the reference taken in the completion, which by now is the last one.
    kept->Release();
}

}  // namespace
}  // namespace ytxtest
