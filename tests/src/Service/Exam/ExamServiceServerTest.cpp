// The exam service's room lists against the loopback platform server: the anchor's and the viewer's exams in
// ordinary and secret rooms, with their reward fields.
#include <gtest/gtest.h>

#include <ctime>

#include "Service/Exam/BaseExam.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

// Checks which path the exam service takes for each role and room kind and which entry type and
// fields come back. The tests log in, set a reply built by Exams and call List, which waits for
// the completion and returns the entries. List takes a reference on each entry and leaves its
// release to `kept`, so the raw pointers it returns are good until the fixture goes away. The
// caller must then cast to the type that fits the role and room kind it asked for.
class ExamServiceTest : public ChatRoomServerTest {
protected:
    // Asks for a list and answers what arrived; each entry is kept alive by `kept` for the checks.
    std::vector<BaseExam*> List(int role, int roomKind, int* code = nullptr) {
        int calls = 0;
        std::vector<BaseExam*> got;
        Get<IExamService>()->GetExamList("R1", role, roomKind,
                                         [&](int c, std::string text, const std::vector<BaseExam*>& list) {
                                             ++calls;
                                             if (code) *code = c;
                                             // Each call through List checks the text too: it
                                             // depends only on whether the code is 0, whatever
                                             // message the platform sent.
                                             EXPECT_EQ(text, c == 0 ? "success" : "failed");
                                             for (BaseExam* exam : list) {
                                                 // Taken while the completion is still running, so
                                                 // that the entries outlive the list they came in.
                                                 exam->AddRef();
                                                 got.push_back(exam);
                                             }
                                         });
        // An EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
        // The deleter calls Release and not delete, since the entries are reference-counted and
        // others may still hold them.
        for (BaseExam* exam : got) kept.emplace_back(exam, [](BaseExam* e) { e->Release(); });
        return got;
    }

    std::vector<std::shared_ptr<BaseExam>> kept;
};

// Puts the parsed array under "data", the member of the body where the service looks for the list.
Json::Value Exams(const char* json) {
    Json::Value body;
    EXPECT_TRUE(Im::ParseJsonText(json, body["data"]));
    return body;
}

TEST_F(ExamServiceTest, AnchorListsCopyTheExamIdAndReadTheReward) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // The ordinary reply has no "examId", so the entry takes "t1" from "testId". The amounts come
    // as texts and are read as integers.
    server.Route("POST", "/learn/app/clientapi/live/exam/listForAnchor.do",
                 Reply("0", Exams(R"([{"testId":"t1","testName":"Quiz","testAuthor":"A","isPush":true,
                     "totalScore":100,"amount":"1000","rpCount":3,"rpMoney":"333.5","limitScore":60}])")));
    const auto ordinary = List(IExamService::kRoleAnchor, 1);
    ASSERT_EQ(ordinary.size(), 1u);
    // The cast is not checked at run time; it is right only because the anchor role was asked for.
    const auto* exam = static_cast<const AnchorExam*>(ordinary[0]);
    EXPECT_EQ(exam->examId, "t1");
    EXPECT_EQ(exam->testName, "Quiz");
    EXPECT_TRUE(exam->isPush);
    EXPECT_EQ(exam->totalScore, 100);
    EXPECT_EQ(exam->amount, 1000);
    EXPECT_EQ(exam->rpCount, 3);
    EXPECT_EQ(exam->rpMoney, 333);  // fen, cut towards zero
    EXPECT_EQ(exam->limitScore, 60);
    EXPECT_EQ(LastTo("/learn/app/clientapi/live/exam/listForAnchor.do").Query("roomId"), "R1");

    // Here the reply has both ids, and "e9" must win over "t1". Its "rpCount" of 3 is ignored, so
    // the entry keeps 0.
    server.Route("POST", "/learn/app/clientapi/live/secret/exam/listForAnchor.do",
                 Reply("0", Exams(R"([{"testId":"t1","examId":"e9","rpCount":3}])")));
    const auto secret = List(IExamService::kRoleAnchor, IExamService::kSecretRoomKind);
    ASSERT_EQ(secret.size(), 1u);
    const auto* secretExam = static_cast<const AnchorExam*>(secret[0]);
    EXPECT_EQ(secretExam->examId, "e9");
    EXPECT_EQ(secretExam->rpCount, 0);
}

TEST_F(ExamServiceTest, ViewerListsReadStatusAndScoreAndLeaveTheExamIdEmpty) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    server.Route("POST", "/learn/app/clientapi/live/exam/listForViewer.do",
                 Reply("0", Exams(R"([{"testId":"t1","testStatus":"2","score":null,"rpMoney":5},
                     {"testId":"t2","testStatus":1,"score":"85.5"}])")));
    // Room kind 0 goes to the ordinary path, just as kind 1 does in the other tests.
    const auto ordinary = List(IExamService::kRoleViewer, 0);
    ASSERT_EQ(ordinary.size(), 2u);
    const auto* first = static_cast<const ViewerExam*>(ordinary[0]);
    EXPECT_EQ(first->examId, "");
    EXPECT_EQ(first->testStatus, 2);
    // A null score reads as 0, and the text "85.5" of the second entry as 85.5.
    EXPECT_FLOAT_EQ(first->score, 0);
    EXPECT_EQ(first->rpMoney, 5);
    EXPECT_FLOAT_EQ(static_cast<const ViewerExam*>(ordinary[1])->score, 85.5f);

    server.Route("POST", "/learn/app/clientapi/live/secret/exam/listForViewer.do",
                 Reply("0", Exams(R"([{"testId":"t3","testStatus":"1"}])")));
    const auto secret = List(IExamService::kRoleViewer, IExamService::kSecretRoomKind);
    ASSERT_EQ(secret.size(), 1u);
    EXPECT_EQ(dynamic_cast<const ViewerExam*>(secret[0]), nullptr);  // no reward in a secret room
    EXPECT_EQ(static_cast<const ViewerExamEts*>(secret[0])->testStatus, 1);
}

TEST_F(ExamServiceTest, FailuresGiveAnEmptyListAndOtherRolesFailWithoutARequest) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    server.Route("POST", "/learn/app/clientapi/live/exam/listForViewer.do", Reply("1001", Json::Value(), "busy"));
    int code = 0;
    EXPECT_TRUE(List(IExamService::kRoleViewer, 1, &code).empty());
    EXPECT_EQ(code, 1001);
    // `code` still holds 1001 from the first call, so finding 0 below shows that the second
    // completion set it.
    server.Route("POST", "/learn/app/clientapi/live/exam/listForViewer.do", Reply("0", Json::Value()));
    EXPECT_TRUE(List(IExamService::kRoleViewer, 1, &code).empty());
    EXPECT_EQ(code, 0);

    server.ClearRequests();
    int calls = 0;
    Get<IExamService>()->GetExamList("R1", 2, 1, [&](int c, std::string text, const std::vector<BaseExam*>& list) {
        ++calls;
        EXPECT_EQ(c, 1);
        EXPECT_EQ(text, "failed");
        EXPECT_TRUE(list.empty());
    });
    // Checked before any pumping: for an unknown role the completion runs inside the call. The
    // rounds after it show that it does not run a second time.
    EXPECT_EQ(calls, 1);
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace chatroomtest
