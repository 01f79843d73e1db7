// The chat-room service's slots whose parts are not built yet: each logs one line and answers its callback once with
// code 1 (and empty results).
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/SSwitchCfg.h"
#include "Util/Log.h"

namespace {

constexpr const char* kTag = "chatRoom";
constexpr const char* kLogNotBuilt = "%s: not available yet";
constexpr int kNotBuilt = 1;

void NotBuilt(const char* operation) { VKLOG_WARN(kTag, kLogNotBuilt, operation); }

template <class Callback, class... Results>
void AnswerNotBuilt(const char* operation, const Callback& cb, Results&&... results) {
    NotBuilt(operation);
    if (cb) cb(kNotBuilt, std::string(), std::forward<Results>(results)...);
}

}  // namespace

void ChatRoomService::EnterRoom(std::string, RoomCallback cb) { AnswerNotBuilt("EnterRoom", cb, nullptr); }
void ChatRoomService::LeaveRoom(ResultCallback cb) { AnswerNotBuilt("LeaveRoom", cb); }
void ChatRoomService::EndRoom(ResultCallback cb) { AnswerNotBuilt("EndRoom", cb); }
void ChatRoomService::QueryLiveRooms(int, int, RoomListCallback cb) {
    AnswerNotBuilt("QueryLiveRooms", cb, std::vector<ChatRoomDetailByAnchor*>());
}
void ChatRoomService::GetRaiseHandUsers(RaiseHandListCallback cb) {
    AnswerNotBuilt("GetRaiseHandUsers", cb, std::vector<RaiseHandleUserInfo*>());
}
void ChatRoomService::SyncRoomAnchorInfo(ResultCallback cb) { AnswerNotBuilt("SyncRoomAnchorInfo", cb); }
void ChatRoomService::StartViewerReport(long) { NotBuilt("StartViewerReport"); }
void ChatRoomService::StartAnchorReport(long) { NotBuilt("StartAnchorReport"); }
void ChatRoomService::KillViewerReport() { NotBuilt("KillViewerReport"); }
void ChatRoomService::KillAnchorReport() { NotBuilt("KillAnchorReport"); }
void ChatRoomService::OnRoomEntered() { NotBuilt("OnRoomEntered"); }
void ChatRoomService::OnRoomLeaving() { NotBuilt("OnRoomLeaving"); }
void ChatRoomService::QuerySignedUsers(std::string, Callback<int, int, int, bool, std::vector<MemAskData*>&> cb) {
    std::vector<MemAskData*> none;
    AnswerNotBuilt("QuerySignedUsers", cb, 0, 0, 0, false, none);
}
void ChatRoomService::StopLive(std::string, ResultCallback cb) { AnswerNotBuilt("StopLive", cb); }
void ChatRoomService::AnchorTemporaryLeave(std::string, ResultCallback cb) {
    AnswerNotBuilt("AnchorTemporaryLeave", cb);
}
void ChatRoomService::QueryPersonUpGiftCount(std::string, const CountersCallback& cb) {
    AnswerNotBuilt("QueryPersonUpGiftCount", cb, 0, 0, 0);
}
void ChatRoomService::QueryLiveRoomsByStatus(int, int, RoomListCallback cb) {
    AnswerNotBuilt("QueryLiveRoomsByStatus", cb, std::vector<ChatRoomDetailByAnchor*>());
}
void ChatRoomService::QueryRoomDetail(std::string, std::string, int, RoomCallback cb) {
    AnswerNotBuilt("QueryRoomDetail", cb, nullptr);
}
void ChatRoomService::AnchorSendRedPacket(std::string, int, int, RedPacketCallback cb) {
    AnswerNotBuilt("AnchorSendRedPacket", cb, std::string());
}
void ChatRoomService::SendRedPacket(std::string, int, int, RedPacketCallback cb) {
    AnswerNotBuilt("SendRedPacket", cb, std::string());
}
void ChatRoomService::QueryAccountBalance(Callback<int, int> cb) { AnswerNotBuilt("QueryAccountBalance", cb, 0, 0); }
void ChatRoomService::SetMicrophoneConfiguration(std::string, bool, ResultCallback cb) {
    AnswerNotBuilt("SetMicrophoneConfiguration", cb);
}
void ChatRoomService::QueryRotatingPlayStatus(std::string, Callback<SSwitchCfg&> cb) {
    SSwitchCfg none;
    AnswerNotBuilt("QueryRotatingPlayStatus", cb, none);
}
void ChatRoomService::JoinRoom(std::string, std::string, std::string, std::string, ResultCallback cb) {
    AnswerNotBuilt("JoinRoom", cb);
}
void ChatRoomService::RotatingAnchorUp(std::string, std::string, std::string, bool, ResultCallback cb) {
    AnswerNotBuilt("RotatingAnchorUp", cb);
}
void ChatRoomService::RotatingAnchorDown(std::string, std::string, std::string, PlayType, MemberIdentity, bool,
                                         ResultCallback cb) {
    AnswerNotBuilt("RotatingAnchorDown", cb);
}
void ChatRoomService::RotatingAnchorApply(std::string, std::string, std::string, ResultCallback cb) {
    AnswerNotBuilt("RotatingAnchorApply", cb);
}
void ChatRoomService::RotatingAnchorApprove(std::string, std::string, int, ResultCallback cb) {
    AnswerNotBuilt("RotatingAnchorApprove", cb);
}
void ChatRoomService::QueryRotatingApplyList(std::string, ApplyListCallback cb) {
    std::vector<SApplyPlayMem*> none;
    AnswerNotBuilt("QueryRotatingApplyList", cb, none);
}
void ChatRoomService::QueryPreparingAnchors(std::string, Callback<SApplyPlayMem*> cb) {
    AnswerNotBuilt("QueryPreparingAnchors", cb, nullptr);
}
void ChatRoomService::CleanPreparingAnchor(std::string, ResultCallback cb) {
    AnswerNotBuilt("CleanPreparingAnchor", cb);
}
void ChatRoomService::QueryPreparingViewers(std::string, ApplyListCallback cb) {
    std::vector<SApplyPlayMem*> none;
    AnswerNotBuilt("QueryPreparingViewers", cb, none);
}
void ChatRoomService::HoldAnchor(std::string, std::string, std::string, ResultCallback cb) {
    AnswerNotBuilt("HoldAnchor", cb);
}
void ChatRoomService::IsSignInOpen(std::string, SignInStateCallback cb) { AnswerNotBuilt("IsSignInOpen", cb, nullptr); }
void ChatRoomService::OpenSignIn(std::string, SignInStateCallback cb) { AnswerNotBuilt("OpenSignIn", cb, nullptr); }
void ChatRoomService::CloseSignIn(std::string, SignInStateCallback cb) { AnswerNotBuilt("CloseSignIn", cb, nullptr); }
void ChatRoomService::IsSigned(std::string, FlagCallback cb) { AnswerNotBuilt("IsSigned", cb, false); }
void ChatRoomService::SignIn(std::string, ResultCallback cb) { AnswerNotBuilt("SignIn", cb); }
void ChatRoomService::QuerySignedList(std::string, int, int, Callback<int, int, int, std::vector<SApplyPlayMem*>&> cb) {
    std::vector<SApplyPlayMem*> none;
    AnswerNotBuilt("QuerySignedList", cb, 0, 0, 0, none);
}
void ChatRoomService::InviteViewer(std::string, std::string, PlayType, ResultCallback cb) {
    AnswerNotBuilt("InviteViewer", cb);
}
void ChatRoomService::ViewerUp(std::string, std::string, PlayType, ConnectType, ResultCallback cb) {
    AnswerNotBuilt("ViewerUp", cb);
}
void ChatRoomService::ViewerDown(std::string, std::string, PlayType, ResultCallback cb) {
    AnswerNotBuilt("ViewerDown", cb);
}
void ChatRoomService::OpenRaiseHand(std::string, ResultCallback cb) { AnswerNotBuilt("OpenRaiseHand", cb); }
void ChatRoomService::CloseRaiseHand(std::string, ResultCallback cb) { AnswerNotBuilt("CloseRaiseHand", cb); }
void ChatRoomService::RaiseHandUp(std::string, ResultCallback cb) { AnswerNotBuilt("RaiseHandUp", cb); }
void ChatRoomService::RaiseHandDown(std::string, ResultCallback cb) { AnswerNotBuilt("RaiseHandDown", cb); }
void ChatRoomService::QueryPlayingViewers(std::string, MemberListCallback cb) {
    AnswerNotBuilt("QueryPlayingViewers", cb, std::vector<MemberInfo*>());
}
void ChatRoomService::QueryRaiseHandList(std::string, int, int, RaiseHandListCallback cb) {
    AnswerNotBuilt("QueryRaiseHandList", cb, std::vector<RaiseHandleUserInfo*>());
}
void ChatRoomService::RandomRollCall(std::string, RollCallCallback cb) {
    AnswerNotBuilt("RandomRollCall", cb, std::vector<RandomUserInfo>());
}
void ChatRoomService::SearchViewers(std::string, std::string, MemberListCallback cb) {
    AnswerNotBuilt("SearchViewers", cb, std::vector<MemberInfo*>());
}
void ChatRoomService::RequestStopAuxStream(std::string, ResultCallback cb) {
    AnswerNotBuilt("RequestStopAuxStream", cb);
}
void ChatRoomService::QueryVasOperationList(Callback<bool, bool> cb) {
    AnswerNotBuilt("QueryVasOperationList", cb, false, false);
}
void ChatRoomService::QueryRechargeUrl(Callback<std::string> cb) {
    AnswerNotBuilt("QueryRechargeUrl", cb, std::string());
}
void ChatRoomService::UseScreen(std::string, ResultCallback cb) { AnswerNotBuilt("UseScreen", cb); }
void ChatRoomService::ScreenDownloadComplete(std::string, ResultCallback cb) {
    AnswerNotBuilt("ScreenDownloadComplete", cb);
}
void ChatRoomService::CheckViewerReachEnterpriseLimit(std::string, FlagCallback cb) {
    AnswerNotBuilt("CheckViewerReachEnterpriseLimit", cb, false);
}
void ChatRoomService::PayLuckyPoint(std::string, ResultCallback cb) { AnswerNotBuilt("PayLuckyPoint", cb); }
void ChatRoomService::CheckIsPayLiveRoom() { NotBuilt("CheckIsPayLiveRoom"); }
void ChatRoomService::BankUpload(std::string, std::string, ResultCallback cb) { AnswerNotBuilt("BankUpload", cb); }
void ChatRoomService::OpenWebFile(std::string, std::string, ResultCallback cb) { AnswerNotBuilt("OpenWebFile", cb); }
void ChatRoomService::WebFilePageUp(std::string, std::string, int, ResultCallback cb) {
    AnswerNotBuilt("WebFilePageUp", cb);
}
void ChatRoomService::CloseWebFile(std::string, std::string, ResultCallback cb) { AnswerNotBuilt("CloseWebFile", cb); }
void ChatRoomService::OpenWebFileFlow(std::string, std::string, int, ResultCallback cb) {
    AnswerNotBuilt("OpenWebFileFlow", cb);
}
void ChatRoomService::CloseWebFileFlow(std::string, ResultCallback cb) { AnswerNotBuilt("CloseWebFileFlow", cb); }
void ChatRoomService::CheckSecretRole(std::string, std::string, Callback<DataCheckRecret*> cb) {
    AnswerNotBuilt("CheckSecretRole", cb, nullptr);
}
void ChatRoomService::QueryLecturerList(std::string, Callback<std::vector<SLecturer*>> cb) {
    AnswerNotBuilt("QueryLecturerList", cb, std::vector<SLecturer*>());
}
void ChatRoomService::AuthorizeLecturer(std::string, std::string, std::string, int, ResultCallback cb) {
    AnswerNotBuilt("AuthorizeLecturer", cb);
}
void ChatRoomService::QuerySecretWebFileList(std::string, bool, Callback<std::vector<EtsDocItem*>> cb) {
    AnswerNotBuilt("QuerySecretWebFileList", cb, std::vector<EtsDocItem*>());
}
void ChatRoomService::QueryRecommendProducts(std::string, Callback<std::vector<RecommendProductsItem*>> cb) {
    AnswerNotBuilt("QueryRecommendProducts", cb, std::vector<RecommendProductsItem*>());
}
void ChatRoomService::OpenRecommendProduct(std::string, std::string, ResultCallback cb) {
    AnswerNotBuilt("OpenRecommendProduct", cb);
}
void ChatRoomService::FetchCurrentLocation() { NotBuilt("FetchCurrentLocation"); }
void ChatRoomService::ReportWebFilePlayOrShare(std::string, std::string, int, std::string, ResultCallback cb) {
    AnswerNotBuilt("ReportWebFilePlayOrShare", cb);
}
void ChatRoomService::QueryRoomDetailForAnchor(std::string, LotteryDetailCallback cb) {
    AnswerNotBuilt("QueryRoomDetailForAnchor", cb, nullptr);
}
void ChatRoomService::ReportPlayDuration(std::string, int, ResultCallback cb) {
    AnswerNotBuilt("ReportPlayDuration", cb);
}
void ChatRoomService::ReportViewDuration(std::string, std::string, int, int64_t, int64_t, int, int, RegionInfo,
                                         ResultCallback cb) {
    AnswerNotBuilt("ReportViewDuration", cb);
}
uint64_t ChatRoomService::StartDurationMonitor(int64_t) {
    NotBuilt("StartDurationMonitor");
    return 0;
}
void ChatRoomService::SecretHeartbeat(std::string, ResultCallback cb) { AnswerNotBuilt("SecretHeartbeat", cb); }
