// The live-room controller as the windows reach it (ILiveRoomManager), for the window tests: every operation goes to
// the real controller (LiveRoomManager, made and loaded by the registry as usual), except the chat messages handed to
// SendMsg while `sendMsg` is set, which go to that function instead of being sent: a test reads what a window's chat
// input hands over.
//
// Threads: UI thread only, as the controller.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Manager/ILiveRoomManager.h"
#include "Manager/LiveRoomManager.h"
#include "Module/ModuleManager.h"

class RecordingRoomController : public ILiveRoomManager {
public:
    static RecordingRoomController& Instance() {
        static RecordingRoomController controller;
        return controller;
    }
    // Registers the controller's row with this object as its interface; the module loaded is the real controller.
    static void Register() {
        Instance().sendMsg = nullptr;
        ModuleManager::Register(
            typeid(ILiveRoomManager), [] { return static_cast<void*>(static_cast<ILiveRoomManager*>(&Instance())); },
            &LiveRoomManager::ModuleRow, &LiveRoomManager::ExistsRow);
    }
    // The real controller behind it, reached through its interface.
    static ILiveRoomManager* Real() { return LiveRoomManager::Create(); }

    // Is handed what SendMsg is, instead of the controller, while set.
    std::function<void(Im::Conversation*, Im::ImMsg*)> sendMsg;

    void SendMsg(Im::Conversation* conversation, Im::ImMsg* msg) override {
        if (sendMsg) return sendMsg(conversation, msg);
        Real()->SendMsg(conversation, msg);
    }
    bool IsEntering() override { return Real()->IsEntering(); }
    void ShowMainWnd() override { Real()->ShowMainWnd(); }
    void ShowLiveList(int page, int size, ResultCallback done) override {
        Real()->ShowLiveList(page, size, std::move(done));
    }
    void UpdateUserInfo() override { Real()->UpdateUserInfo(); }
    void EnterRoom(const EnterRoomParam& param, DataCheckRecret* secret, ResultCallback done) override {
        Real()->EnterRoom(param, secret, std::move(done));
    }
    void OpenLiveRoom(const std::string& roomId, const std::string& passCode, bool mainWndReady, bool quitOnFailure,
                      ResultCallback done) override {
        Real()->OpenLiveRoom(roomId, passCode, mainWndReady, quitOnFailure, std::move(done));
    }
    void PauseLiveRoom(ResultCallback done) override { Real()->PauseLiveRoom(std::move(done)); }
    void EndLive(ResultCallback done) override { Real()->EndLive(std::move(done)); }
    void AnchorRandCall() override { Real()->AnchorRandCall(); }
    void AnchorRollCall() override { Real()->AnchorRollCall(); }
    void OpenQueAnchorWnd() override { Real()->OpenQueAnchorWnd(); }
    void OpenQueViewerWnd() override { Real()->OpenQueViewerWnd(); }
    void OpenExamAnchorWnd() override { Real()->OpenExamAnchorWnd(); }
    void OpenExamViewerWnd() override { Real()->OpenExamViewerWnd(); }
    void RaiseHandleViewer(bool raise) override { Real()->RaiseHandleViewer(raise); }
    void OpenGuestHandupWnd() override { Real()->OpenGuestHandupWnd(); }
    void SwitchVideoSeq(int seat) override { Real()->SwitchVideoSeq(seat); }
    void CloseVideoSeq(int seat) override { Real()->CloseVideoSeq(seat); }
    void HideVideoSeq(int seat, bool hide) override { Real()->HideVideoSeq(seat, hide); }
    void OpenSendRedPacketWnd() override { Real()->OpenSendRedPacketWnd(); }
    void OpenSendLuckDrawWnd() override { Real()->OpenSendLuckDrawWnd(); }
    void OpenGiftAddressWnd(const std::string& statementId) override { Real()->OpenGiftAddressWnd(statementId); }
    void RefreshAcl() override { Real()->RefreshAcl(); }
    void Quit() override { Real()->Quit(); }
    void OpenSettingWnd() override { Real()->OpenSettingWnd(); }
    void PrepareOnLive(int kind, ResultCallback done) override { Real()->PrepareOnLive(kind, std::move(done)); }
    void OpenRaiseHand(ResultCallback done) override { Real()->OpenRaiseHand(std::move(done)); }
    void CloseRaiseHand(ResultCallback done) override { Real()->CloseRaiseHand(std::move(done)); }
    void ShowPersonInfo(const std::string& roomId, const std::string& userId, bool muted) override {
        Real()->ShowPersonInfo(roomId, userId, muted);
    }
    void MuteRoom(const std::string& roomId, bool mute, ResultCallback done) override {
        Real()->MuteRoom(roomId, mute, std::move(done));
    }
    void MuteUser(const std::string& roomId, const std::string& userId, const std::string& name, bool mute,
                  ResultCallback done) override {
        Real()->MuteUser(roomId, userId, name, mute, std::move(done));
    }
    void FollowUser(const std::string& roomId, const std::string& userId, bool follow, ResultCallback done) override {
        Real()->FollowUser(roomId, userId, follow, std::move(done));
    }
    void StartOnLive(const EnterRoomParam& param, ResultCallback done) override {
        Real()->StartOnLive(param, std::move(done));
    }
    void UpdateApplyCount(int count) override { Real()->UpdateApplyCount(count); }
    void ShowApplyWnd() override { Real()->ShowApplyWnd(); }
    void OpenSignInWnd(bool anchorMode) override { Real()->OpenSignInWnd(anchorMode); }
    void SignIn() override { Real()->SignIn(); }
    void SwitchSignIn(bool open) override { Real()->SwitchSignIn(open); }
    void OpenLiveLotteryWnd() override { Real()->OpenLiveLotteryWnd(); }
    void StopLinkMic(const std::string& userId, ResultCallback done) override {
        Real()->StopLinkMic(userId, std::move(done));
    }
    void StopPlaySelf(bool ask, ResultCallback done) override { Real()->StopPlaySelf(ask, std::move(done)); }
    void OpenSchoolProtoPage() override { Real()->OpenSchoolProtoPage(); }
    void OpenTesseraProtoPage() override { Real()->OpenTesseraProtoPage(); }
    void OpenLiveProtoPage() override { Real()->OpenLiveProtoPage(); }
    void OpenFullScreenViewer() override { Real()->OpenFullScreenViewer(); }
    void CloseAllRemoteStream(ResultCallback done) override { Real()->CloseAllRemoteStream(std::move(done)); }
    void GetRoomPullStreams(ResultCallback done) override { Real()->GetRoomPullStreams(std::move(done)); }
    bool CheckGroupDiscussBlocking() override { return Real()->CheckGroupDiscussBlocking(); }
    void OpenGoldBox(ResultCallback done) override { Real()->OpenGoldBox(std::move(done)); }
    void PayLiveRoom() override { Real()->PayLiveRoom(); }
    void ChangePullStreamQuality(int quality, ResultCallback done) override {
        Real()->ChangePullStreamQuality(quality, std::move(done));
    }
    void UseEffect() override { Real()->UseEffect(); }
    void OpenLoginSecretWnd(ResultCallback done) override { Real()->OpenLoginSecretWnd(std::move(done)); }
    void ShowRecommendProducts() override { Real()->ShowRecommendProducts(); }
    void QueryRecommendProducts(const std::string& roomId, ValueCallback done) override {
        Real()->QueryRecommendProducts(roomId, std::move(done));
    }
    void OpenRecommendProduct(RecommendProductsContext* product) override { Real()->OpenRecommendProduct(product); }
    void CheckRealNameVerify(ResultCallback done, bool onlyWhenRequired) override {
        Real()->CheckRealNameVerify(std::move(done), onlyWhenRequired);
    }
    void QueryRoomDetailForViewer() override { Real()->QueryRoomDetailForViewer(); }
    void JoinRoomLottery(const std::string& lotteryId, ResultCallback done) override {
        Real()->JoinRoomLottery(lotteryId, std::move(done));
    }
    void QueryRoomDetailForAnchor(ValueCallback done) override { Real()->QueryRoomDetailForAnchor(std::move(done)); }
    void PushLottery(const std::string& lotteryId, const std::string& remaining, ResultCallback done) override {
        Real()->PushLottery(lotteryId, remaining, std::move(done));
    }
    int GetLotteryLeftTime() override { return Real()->GetLotteryLeftTime(); }
    void QueryLotteryWinning(const std::string& lotteryId, ResultCallback done) override {
        Real()->QueryLotteryWinning(lotteryId, std::move(done));
    }
    void AnchorStopPlayLocal(ResultCallback done, PauseReason reason) override {
        Real()->AnchorStopPlayLocal(std::move(done), reason);
    }
    IRoomShares& Shares() override { return Real()->Shares(); }
    IRoomCourseware& Courseware() override { return Real()->Courseware(); }

private:
    RecordingRoomController() = default;
};
