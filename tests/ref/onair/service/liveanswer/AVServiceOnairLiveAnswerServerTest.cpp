// The live quiz's stream steps over the real media library: the client, live anchor of a core-road meeting room,
// writes a question into its own pushed stream, which a viewer of the core library's hub plays and receives once,
// percent-encoded with its zero byte. Once another anchor is the live anchor, the question he writes into the stream
// the client plays reaches the quiz service's event once, while the one a guest on the mic-link writes into his own
// stream, which the client plays too, reaches nothing.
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
// Room 77 of the user "u1" as in kEnterOwnMeeting, where the guest "guest" is on the mic-link with stream 6 too.
constexpr char kEnterWithGuest[] = R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,
    "meeting":1,"multiPush":0,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,"config":{},
    "pullStreams":[{"uid":"anchor","mid":"anchor","sn":"s-anchor","sid":5,"st":2001,"ss":1,"di_v2":1},
                   {"uid":"guest","mid":"anchor","sn":"s-guest","sid":6,"st":2001,"ss":1,"di_v2":1}]}})";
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

    // Another anchor on air in the media room, a guest on the mic-link, and a viewer there.
    auto other = avcore::AvCoreHub::Instance().AddPeer("anchor");
    ASSERT_EQ(0, other->Login(kMediaServers, 77));
    ASSERT_EQ(0, other->Publish(5));
    auto guest = avcore::AvCoreHub::Instance().AddPeer("guest");
    ASSERT_EQ(0, guest->Login(kMediaServers, 77));
    ASSERT_EQ(0, guest->Publish(6));
    auto viewer = avcore::AvCoreHub::Instance().AddPeer("viewer");
    ASSERT_EQ(0, viewer->Login(kMediaServers, 77));

    std::vector<std::string> added;
    av->OnRemoteCameraAdded += [&](std::string streamId) { added.push_back(streamId); };
    // On air: camera and microphone of the local engine, pushed on the core road as stream 55.
    ASSERT_NO_FATAL_FAILURE(GoOnAir(kEnterWithGuest));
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

    // The other anchor is live now; the client plays his stream and the guest's. The guest's question changes nothing,
    // the live anchor's fires the event once.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return added.size() >= 2;
    }));
    ChatRoomService::Create()->GetCurRoom()->liveAnchor.userId = "anchor";
    std::vector<std::string> pushedQuestions;
    live->OnPushQueStream += [&](QueUnitEx* question) {
        pushedQuestions.push_back(question->questionId + "/" + question->options.at(0).optionContent);
    };
    std::vector<std::string> heardFrom;
    av->OnLiveMessage +=
        [&](std::string, std::string streamId, std::string owner) { heardFrom.push_back(streamId + "/" + owner); };
    for (const char* stream : {"s-guest", "s-anchor"}) {
        Result opened;
        av->OpenRemoteCamera(stream, NS_VelkanliveSdk::LIVE_STREAM_TC_ORIGINAL,
                             [&](int code, std::string text, std::string) { Into(opened)(code, std::move(text)); });
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            Retry(1);
            return opened.calls > 0;
        }));
        ASSERT_EQ(opened.code, 0) << stream << ": " << opened.text;
    }
    const auto question = [](const char* id, const char* option) {
        return std::string(R"({"userAction":1001,"actionParam":{"questionId":")") + id +
               R"(","sort":2,"options":[{"optionId":"o1","optionContent":")" + option + R"(","isCorrect":1}]}})" +
               std::string(1, '\0');
    };
    const std::string guestId(16, '\x2b');
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0, guest->SendLiveMessage(guestId, question("q8", "Non")));
    avcore::AvCoreHub::Instance().Drain();
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return !heardFrom.empty();
    }));
    const std::string anchorId(16, '\x2a');
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0, other->SendLiveMessage(anchorId, question("q7", "Oui")));
    avcore::AvCoreHub::Instance().Drain();
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return !pushedQuestions.empty();
    }));
    Retry(10);
    EXPECT_EQ(heardFrom, (std::vector<std::string>{"s-guest/guest", "s-anchor/anchor"}));
    EXPECT_EQ(pushedQuestions, (std::vector<std::string>{"q7/Oui"}));

    GoOffAir();
}

}  // namespace
