// The live quiz's stream steps over the real media library: the client, live anchor of a core-road meeting room,
// writes a question into its own pushed stream, which a viewer of the core library's hub plays and receives once,
// percent-encoded with its zero byte; a question that another anchor writes into the stream the client plays reaches
// the quiz service's event once.
#include <curl/curl.h>

#include <string>
#include <vector>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Exam/ExamServiceImpl.h"
#include "Service/Im/ImService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "Service/LiveAnswer/LiveQueInfo.h"
#include "Service/Que/QueServiceImpl.h"
#include "avcore/AvCorePeer.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"

namespace {

using namespace avonair;

constexpr char kInfoPath[] = "/learn/app/clientapi/live/answer/getLiveAnswerInfoById.do";
constexpr char kDescription[] = R"({"activityName":"Quiz","answerType":"1","questionCount":1,"questionList":[
    {"questionId":"q1","questionName":"One","questionType":"1","sort":1,"answerTimes":20,
     "options":[{"optionId":"o1","optionContent":"Yes","isCorrect":1}]}]})";

std::string Unescape(const std::string& text) {
    int length = 0;
    char* plain = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    std::string out(plain, static_cast<size_t>(length));
    curl_free(plain);
    return out;
}

class AVServiceOnairLiveAnswer : public AVServiceOnairTest {
protected:
    void SetUp() override { SetUpWithCameraAndMic(); }
    void AddRows() override {
        AddRow<ChatRoomService>();
        AddRow<ExamServiceImpl>();
        AddRow<Im::ImService>();
        AddRow<QueServiceImpl>();
        AddRow<LiveAnswerService>();
    }
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServiceOnairLiveAnswer, QuizStepsTravelInsideThePushedAndThePlayedStream) {
    ASSERT_NO_FATAL_FAILURE(LoginAndStart());
    LiveAnswerService* live = LiveAnswerService::Create();
    // The quiz room: the user is its live anchor, the quiz a pass quiz.
    auto* room = new ChatRoomDetail;
    room->roomId = kRoom;
    room->identity = Member_Anchor;
    room->answerType = ILiveAnswer::kPassQuiz;
    room->liveAnchor.userId = "u1";
    ChatRoomServiceTestPeer::SetCurRoom(ChatRoomService::Create(), room);
    room->Release();
    Json::Value description;
    Im::ParseJsonText(kDescription, description);
    server.Route("POST", kInfoPath, sessiontest::Reply("0", description));
    live->GetLiveAnswerInfo(kRoom, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return live->GetLiveQueInfo() != nullptr; }));

    // Another anchor on air in the media room, and a viewer there.
    auto other = avcore::AvCoreHub::Instance().AddPeer("anchor");
    ASSERT_EQ(0, other->Login(kMediaServers, 77));
    ASSERT_EQ(0, other->Publish(5));
    auto viewer = avcore::AvCoreHub::Instance().AddPeer("viewer");
    ASSERT_EQ(0, viewer->Login(kMediaServers, 77));

    std::vector<std::string> added;
    av->OnRemoteCameraAdded += [&](std::string streamId) { added.push_back(streamId); };
    // On air: camera and microphone of the local engine, pushed on the core road as stream 55.
    ASSERT_NO_FATAL_FAILURE(GoOnAir());
    ASSERT_EQ(0, viewer->Play(55));

    // The question goes into the own stream; the library repeats it under one id, the viewer keeps it once.
    live->SendPushQueStream(live->GetLiveQueInfo()->questionList.at(0), ILiveAnswer::kPassQuiz);
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(4);
        avcore::AvCoreHub::Instance().Drain();
        return avcore::AvCoreHub::Instance().CallsOf("sendLiveMessage").size() >= 5;
    }));
    Retry(40);
    avcore::AvCoreHub::Instance().Drain();
    const auto heard = viewer->ReceivedOf(avcore::Delivery::Kind::kLiveMessage);
    ASSERT_EQ(heard.size(), 1u);
    const std::string& data = heard[0].data;
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.back(), '\0');
    Json::Value step;
    ASSERT_TRUE(Im::ParseJsonText(Unescape(data.substr(0, data.size() - 1)), step)) << data;
    EXPECT_EQ(step["userAction"], 1001);
    EXPECT_EQ(step["actionParam"]["questionId"], "q1");
    EXPECT_EQ(step["actionParam"]["total"], 1);

    // The client plays the other anchor's stream; the question that anchor writes into it fires the event once.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return !added.empty();
    }));
    std::vector<std::string> pushedQuestions;
    live->OnPushQueStream += [&](QueUnitEx* question) {
        pushedQuestions.push_back(question->questionId + "/" + question->options.at(0).optionContent);
    };
    Result opened;
    av->OpenRemoteCamera("s-anchor", NS_VelkanliveSdk::LIVE_STREAM_TC_ORIGINAL,
                         [&](int code, std::string text, std::string) { Into(opened)(code, std::move(text)); });
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return opened.calls > 0;
    }));
    ASSERT_EQ(opened.code, 0) << opened.text;
    const std::string text = R"({"userAction":1001,"actionParam":{"questionId":"q7","sort":2,)"
                             R"("options":[{"optionId":"o1","optionContent":"Oui","isCorrect":1}]}})";
    const std::string id(16, '\x2a');
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0, other->SendLiveMessage(id, text + std::string(1, '\0')));
    avcore::AvCoreHub::Instance().Drain();
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return !pushedQuestions.empty();
    }));
    Retry(10);
    EXPECT_EQ(pushedQuestions, (std::vector<std::string>{"q7/Oui"}));

    GoOffAir();
}

}  // namespace
