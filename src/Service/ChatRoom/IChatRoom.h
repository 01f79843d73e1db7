// The chat-room service: the live room the user is in, the platform's room requests, the room's IM commands, the
// video seat order, sign-in, hand raising, rotating play, lotteries and the room's duration reports, with the events
// through which the rest of the client learns what happened.
//
// Guarantees: every operation, every completion and every event runs on the UI thread, except onGroupReportMessage
// and onGroupTipsMessage, which the media library's IM threads call and which hand their work to the UI thread
// themselves. Each completion runs at most once (exactly once where the operation sends a request), never with a
// record it keeps: a record handed to a completion lives for the call, and a receiver that keeps it adds a
// reference. Events fire synchronously: a handler that calls back into the service runs inside the firing operation.
//
// Threads: UI thread only, except onGroupReportMessage and onGroupTipsMessage (any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Module/HandlerList.h"
#include "Service/ChatRoom/LiveRoomTypes.h"
#include "Service/ChatRoom/PreparePlayUser.h"
#include "Service/ChatRoom/RandomUserInfo.h"
#include "Service/ChatRoom/RegionInfo.h"
#include "Service/ChatRoom/RoomFractionItem.h"
#include "Service/ChatRoom/VideoShowSeq.h"
#include "Service/Im/TxCustomMsg.h"

class ChatRoomDetail;
class ChatRoomDetailByAnchor;
class DataCheckRecret;
class EtsDocItem;
class LiveDetailEx;
class LiveRoomLottery;
class LiveUserInfo;
class LotteryItem;
class LotteryWinnerItem;
class MemAskData;
class MemberInfo;
class PersonDetail;
class RaiseHandleUserInfo;
class RecommendProductsItem;
class SApplyPlayMem;
class SLecturer;
class SPswLiveUserInfo;
class SSwitchCfg;

class IChatRoom {
public:
    template <class... Result>
    using Callback = std::function<void(int, std::string, Result...)>;
    using RoomCallback = Callback<ChatRoomDetail*>;
    using RoomListCallback = Callback<std::vector<ChatRoomDetailByAnchor*>>;
    using MemberListCallback = Callback<std::vector<MemberInfo*>>;
    using FlagCallback = Callback<bool>;
    using RaiseHandListCallback = Callback<const std::vector<RaiseHandleUserInfo*>&>;
    using ApplyListCallback = Callback<std::vector<SApplyPlayMem*>&>;
    using RedPacketCallback = Callback<std::string>;
    using CountersCallback = Callback<int, int, int>;
    using SignInStateCallback = Callback<void*>;
    using RollCallCallback = Callback<const std::vector<RandomUserInfo>&>;
    using LotteryDetailCallback = Callback<LiveDetailEx*>;
    using PreparePlayUsers = std::vector<PreparePlayUser>;
    using PreparePlayUserList = std::list<PreparePlayUser>;
    using VideoSeqs = std::vector<VideoShowSeq>;

    virtual ~IChatRoom() = default;

    // Entering, leaving and ending a room; the room record.
    virtual void EnterRoom(std::string roomId, RoomCallback cb) = 0;
    virtual void LeaveRoom(ResultCallback cb) = 0;
    virtual void EndRoom(ResultCallback cb) = 0;
    // The current room, or null outside a room; the caller does not own it.
    virtual ChatRoomDetail* GetCurRoom() = 0;
    // A second user list that nothing fills.
    virtual std::vector<LiveUserInfo*>* GetCachedList() = 0;
    virtual void QueryLiveRooms(int curPage, int numPerPage, RoomListCallback cb) = 0;

    // The room's viewers with their avatars: the callback runs once, after every avatar has answered.
    virtual void QueryViewers(std::string roomId, int curPage, int numPerPage, MemberListCallback cb) = 0;
    // The room's muted members with their avatars.
    virtual void QueryForbidUsers(std::string roomId, int pageNo, int pageSize, MemberListCallback cb) = 0;
    // Tells the room the new window type (1 or 2) and stores it on the platform; nothing outside a room.
    virtual void ChangeLiveWindowType(int type) = 0;
    virtual void DoPrepareCheck(std::string roomId, std::string selfId, std::string userId, std::string userName,
                                std::string userAvatar, PlayType type, int overTime, Callback<ConnectType> cb) = 0;
    // The first member with this user id, else the end.
    virtual PreparePlayUsers::iterator FindInVector(PreparePlayUsers& users, std::string id) = 0;
    virtual PreparePlayUserList::iterator FindInList(PreparePlayUserList& users, std::string id) = 0;
    virtual void GetRaiseHandUsers(RaiseHandListCallback cb) = 0;
    // Erases every member with this user id.
    virtual void RemoveFromList(PreparePlayUserList& users, std::string id) = 0;
    virtual void RemoveFromVector(PreparePlayUsers& users, std::string id) = 0;

    // The video seat order.
    virtual void PushFrontVideoSeqAnchor(std::string userId, AvDevType devType, ConnectType connectType, bool hide,
                                         bool pinned, bool sync, ResultCallback cb) = 0;
    virtual void PushBackVideoSeqAnchor(std::string userId, AvDevType devType, ConnectType connectType, bool hide,
                                        bool sync) = 0;
    // Removes the seats of `userId` of that kind from both orders and publishes them. `sync` stores the order: always
    // for the live anchor's seats, for another member's seats only on the live anchor's own client.
    virtual void RemoveVideoSeqAnchor(std::string userId, AvDevType devType, bool sync) = 0;
    virtual bool SwitchVideoSeq(int index1, int index2) = 0;
    virtual void HideVideoSeqAnchor(int index, bool hide) = 0;
    virtual bool SwitchGuestVideoSeq(int index1, int index2) = 0;
    virtual void SetGuestVideoSeqs(const VideoSeqs& seats) = 0;
    virtual void SetGuestVideoSeqFlag(int index, bool hide) = 0;
    virtual void ClearVideoSeqs() = 0;
    virtual LiveUserInfo* FindRoomUser(std::string userId) = 0;
    // The anchor seats for true, the guest seats for false.
    virtual VideoSeqs* GetVideoSeqs(bool anchor) = 0;
    virtual VideoSeqs::iterator FindVideoSeq(VideoSeqs& seats, std::string userId, AvDevType devType) = 0;
    virtual VideoSeqs::iterator FindVideoSeqByRecord(VideoSeqs& seats, int index) = 0;
    virtual void SyncRoomAnchorInfo(ResultCallback cb) = 0;

    // Duration reports and the room window's own steps.
    virtual void StartViewerReport(long intervalSeconds) = 0;
    virtual void StartAnchorReport(long intervalSeconds) = 0;
    virtual void KillViewerReport() = 0;
    virtual void KillAnchorReport() = 0;
    virtual void OnRoomEntered() = 0;
    virtual void OnRoomLeaving() = 0;
    virtual void QuerySignedUsers(std::string roomId, Callback<int, int, int, bool, std::vector<MemAskData*>&> cb) = 0;
    virtual void StopLive(std::string roomId, ResultCallback cb) = 0;
    virtual void AnchorTemporaryLeave(std::string roomId, ResultCallback cb) = 0;
    virtual void QueryPersonUpGiftCount(std::string roomId, const CountersCallback& cb) = 0;
    // Only logs; the callback is never called.
    virtual void GetAllRoomIn(Callback<std::vector<std::string>> cb) = 0;
    virtual void QueryLiveRoomsByStatus(int curPage, int numPerPage, RoomListCallback cb) = 0;
    virtual void QueryRoomDetail(std::string roomId, std::string appId, int deviceType, RoomCallback cb) = 0;

    // Room and member requests.
    virtual void QueryRoomFraction(std::string roomId, Callback<std::vector<RoomFractionItem>> cb) = 0;
    virtual void SearchViewer(std::string roomId, std::string search, MemberListCallback cb) = 0;
    virtual void QueryLiveRoomViewers(std::string roomId, int curPage, int numPerPage, MemberListCallback cb) = 0;
    // Red packets and the account (money in fen).
    virtual void AnchorSendRedPacket(std::string roomId, int amountFen, int count, RedPacketCallback cb) = 0;
    virtual void SendRedPacket(std::string roomId, int amount, int count, RedPacketCallback cb) = 0;
    virtual void QueryAccountBalance(Callback<int, int> cb) = 0;
    // The room-mute and member-mute messages to the room.
    virtual void SendRoomMuteMsg(std::string nickName, std::string roomId, std::string content, bool mute,
                                 ResultCallback cb) = 0;
    virtual void SendUserMuteMsg(std::string nickName, std::string roomId, std::string muteUserId, std::string content,
                                 bool mute, ResultCallback cb) = 0;
    virtual void SetRoomMute(std::string roomId, bool mute, ResultCallback cb) = 0;
    virtual void ForbidUserSendMsg(std::string roomId, std::string userId, bool mute, ResultCallback cb) = 0;
    virtual void FollowUser(bool follow, std::string beFollowedId, ResultCallback cb) = 0;
    // Refresh the room's exam and questionnaire lists.
    virtual void QueryAnchorQuestionnaires(ChatRoomDetail* room, ResultCallback cb) = 0;
    virtual void QueryViewerQuestionnaires(ChatRoomDetail* room, ResultCallback cb) = 0;
    virtual void QueryAnchorExams(ChatRoomDetail* room, ResultCallback cb) = 0;
    virtual void QueryViewerExams(ChatRoomDetail* room, ResultCallback cb) = 0;
    virtual void QueryPersonDetail(std::string searchedUserId, Callback<PersonDetail*> cb) = 0;
    virtual void SetLiveWindowType(std::string roomId, int type, ResultCallback cb) = 0;
    virtual void StopAuxStream(std::string roomId, ResultCallback cb) = 0;

    // The IM layer's group notices (IM threads) and the prepare check.
    virtual void onGroupReportMessage(int reportType, const char* groupId, const char* data) = 0;
    virtual void onGroupTipsMessage(const char* groupId, int evtType, int count) = 0;
    virtual void onDoubleStreamCheck(Im::TxCustomMsg msg) = 0;

    // Room commands sent.
    virtual void SendPrepareCheckReq(std::string peerId, std::string roomId, std::string context, PlayType type,
                                     bool connect, ResultCallback cb) = 0;
    virtual void SendPrepareCheck(std::string peerId, std::string roomId, std::string context, PlayType type,
                                  ResultCallback cb) = 0;
    virtual void SendApplyMsg(std::string roomId, std::string sender, std::string senderName, std::string senderAvatar,
                              PlayType type) = 0;
    virtual void SendCancelApplyMsg(std::string roomId, std::string sender, PlayType type) = 0;
    virtual void SendAgreeApplyMsg(std::string roomId, std::string sender, std::string senderName,
                                   std::string senderAvatar, PlayType type) = 0;
    virtual void SendRefuseApplyMsg(std::string roomId, std::string sender, PlayType type) = 0;
    virtual void SendPrepareCheckMsg(std::string roomId, std::string userId, std::string userName,
                                     std::string userAvatar, PlayType type, std::string context, int overTime) = 0;
    virtual void SendPrepareCheckResultMsg(std::string roomId, std::string context, std::string userId,
                                           PlayType type) = 0;
    virtual void SendRollCallMsg(std::string roomId, std::string selectedUserId,
                                 const std::vector<RandomUserInfo>& candidates) = 0;
    virtual void SendSignInSwitchMsg(std::string roomId, bool enable) = 0;
    virtual void SendRaiseHandSwitchMsg(std::string roomId, PlayType type, bool enable) = 0;
    virtual void SendUserEnterMsg(std::string roomId, std::string userId, MemberIdentity identity,
                                  SPswLiveUserInfo* info) = 0;
    virtual void SendUserLeaveMsg(std::string roomId, std::string userId, MemberIdentity identity,
                                  SPswLiveUserInfo* info) = 0;

    // Rotating play and stage control.
    virtual void SetMicrophoneConfiguration(std::string roomId, bool open, ResultCallback cb) = 0;
    virtual void QueryRotatingPlayStatus(std::string roomId, Callback<SSwitchCfg&> cb) = 0;
    virtual void JoinRoom(std::string roomId, std::string userId, std::string userName, std::string userPhoto,
                          ResultCallback cb) = 0;
    virtual void QueryRotatingAnchors(std::string roomId, Callback<std::string, int64_t> cb) = 0;
    virtual void RotatingAnchorUp(std::string roomId, std::string anchorId, std::string assistantId, bool notifyLocal,
                                  ResultCallback cb) = 0;
    virtual void RotatingAnchorDown(std::string roomId, std::string anchorId, std::string operatorId, PlayType type,
                                    MemberIdentity identity, bool notifyLocal, ResultCallback cb) = 0;
    virtual void RotatingAnchorApply(std::string roomId, std::string anchorId, std::string anchorName,
                                     ResultCallback cb) = 0;
    virtual void RotatingAnchorApprove(std::string roomId, std::string anchorId, int type, ResultCallback cb) = 0;
    virtual void QueryRotatingApplyList(std::string roomId, ApplyListCallback cb) = 0;
    virtual void QueryPreparingAnchors(std::string roomId, Callback<SApplyPlayMem*> cb) = 0;
    virtual void CleanPreparingAnchor(std::string roomId, ResultCallback cb) = 0;
    virtual void QueryPreparingViewers(std::string roomId, ApplyListCallback cb) = 0;
    virtual void HoldAnchor(std::string roomId, std::string anchorId, std::string assistantId, ResultCallback cb) = 0;

    // Sign-in, hand raising and roll call.
    virtual void IsSignInOpen(std::string roomId, SignInStateCallback cb) = 0;
    virtual void OpenSignIn(std::string roomId, SignInStateCallback cb) = 0;
    virtual void CloseSignIn(std::string roomId, SignInStateCallback cb) = 0;
    virtual void IsSigned(std::string roomId, FlagCallback cb) = 0;
    virtual void SignIn(std::string roomId, ResultCallback cb) = 0;
    virtual void QuerySignedList(std::string roomId, int curPage, int numPerPage,
                                 Callback<int, int, int, std::vector<SApplyPlayMem*>&> cb) = 0;
    virtual void InviteViewer(std::string roomId, std::string userId, PlayType source, ResultCallback cb) = 0;
    virtual void ViewerUp(std::string roomId, std::string userId, PlayType source, ConnectType connectType,
                          ResultCallback cb) = 0;
    virtual void ViewerDown(std::string roomId, std::string userId, PlayType source, ResultCallback cb) = 0;
    virtual void OpenRaiseHand(std::string roomId, ResultCallback cb) = 0;
    virtual void CloseRaiseHand(std::string roomId, ResultCallback cb) = 0;
    virtual void RaiseHandUp(std::string roomId, ResultCallback cb) = 0;
    virtual void RaiseHandDown(std::string roomId, ResultCallback cb) = 0;
    virtual void QueryPlayingViewers(std::string roomId, MemberListCallback cb) = 0;
    virtual void QueryRaiseHandList(std::string roomId, int curPage, int numPerPage, RaiseHandListCallback cb) = 0;
    virtual void RandomRollCall(std::string roomId, RollCallCallback cb) = 0;
    virtual void SearchViewers(std::string roomId, std::string keyword, MemberListCallback cb) = 0;
    virtual void SetLiveWindowLayout(std::string roomId, const VideoSeqs& seats, ResultCallback cb) = 0;
    virtual void RequestStopAuxStream(std::string roomId, ResultCallback cb) = 0;

    // Rating and the live agreement.
    virtual void QueryRatingStatus(std::string roomId, FlagCallback cb) = 0;
    virtual void SaveRating(std::string roomId, std::string rating, std::string content, bool anonymous,
                            ResultCallback cb) = 0;
    virtual void CheckAgreement(FlagCallback cb) = 0;
    virtual void Agree(ResultCallback cb) = 0;

    // Payments, screens, secret rooms, web files, products and reports.
    virtual void QueryVasOperationList(Callback<bool, bool> cb) = 0;
    virtual void QueryRechargeUrl(Callback<std::string> cb) = 0;
    virtual void UseScreen(std::string screenId, ResultCallback cb) = 0;
    virtual void ScreenDownloadComplete(std::string screenId, ResultCallback cb) = 0;
    virtual void CheckViewerReachEnterpriseLimit(std::string roomId, FlagCallback cb) = 0;
    virtual void PayLuckyPoint(std::string roomId, ResultCallback cb) = 0;
    virtual void StartPeriodicNotify() = 0;
    virtual void CheckIsPayLiveRoom() = 0;
    virtual void BankUpload(std::string roomId, std::string info, ResultCallback cb) = 0;
    virtual void OpenWebFile(std::string roomId, std::string fileId, ResultCallback cb) = 0;
    virtual void WebFilePageUp(std::string roomId, std::string fileId, int pageNo, ResultCallback cb) = 0;
    virtual void CloseWebFile(std::string roomId, std::string fileId, ResultCallback cb) = 0;
    virtual void OpenWebFileFlow(std::string roomId, std::string fileId, int flowType, ResultCallback cb) = 0;
    virtual void CloseWebFileFlow(std::string roomId, ResultCallback cb) = 0;
    virtual void CheckSecretRole(std::string roomId, std::string secretValue, Callback<DataCheckRecret*> cb) = 0;
    virtual void QueryLecturerList(std::string roomId, Callback<std::vector<SLecturer*>> cb) = 0;
    virtual void AuthorizeLecturer(std::string roomId, std::string userId, std::string enterpriseId, int status,
                                   ResultCallback cb) = 0;
    virtual void QuerySecretWebFileList(std::string roomId, bool isMultimedia,
                                        Callback<std::vector<EtsDocItem*>> cb) = 0;
    virtual void QueryRecommendProducts(std::string roomId, Callback<std::vector<RecommendProductsItem*>> cb) = 0;
    virtual void OpenRecommendProduct(std::string roomId, std::string productId, ResultCallback cb) = 0;
    // Asks the map service for the client's region and keeps it; failures are only logged.
    virtual void FetchCurrentLocation() = 0;
    virtual void ReportWebFilePlayOrShare(std::string roomId, std::string roomName, int reportType, std::string id,
                                          ResultCallback cb) = 0;
    virtual void QueryRoomDetailForAnchor(std::string roomId, LotteryDetailCallback cb) = 0;

    // The room lottery.
    virtual void QueryLotteryList(std::string roomId, Callback<std::vector<LotteryItem*>&> cb) = 0;
    // Publishes a lottery to the room; `remainingTime` is decimal text (anything else counts 0).
    virtual void PushLottery(std::string roomId, std::string lotteryId, std::string remainingTime,
                             ResultCallback cb) = 0;
    virtual void QueryLotteryWinning(std::string roomId, std::string lotteryId,
                                     Callback<std::vector<LotteryWinnerItem*>&> cb) = 0;
    // The room's lottery as a viewer sees it; the record's one reference passes to the callback (also on failure).
    virtual void QueryRoomDetailForViewer(std::string roomId, LotteryDetailCallback cb) = 0;
    // Joins the lottery; the record's one reference passes to the callback (also on failure, then zero-filled).
    virtual void JoinRoomLottery(std::string roomId, std::string lotteryId, Callback<LiveRoomLottery*> cb) = 0;

    // Events, in declaration order.
    HandlerList<void(std::string)> OnGroupReport;                                              // 0: group id or room id
    HandlerList<void(ChatRoomDetail*)> OnRoomCountChanged;                                     // 1
    HandlerList<void(int)> OnDoubleStreamChanged;                                              // 2: state 1 or 2
    HandlerList<void(std::string, std::string, std::string, std::string, int)> OnApplyNotify;  // 3
    HandlerList<void(std::string, std::string, int)> OnCancelApplyNotify;                      // 4
    HandlerList<void(std::string, PlayType, bool)> OnRaiseHandSwitchNotify;                    // 5
    HandlerList<void(std::string, std::string, std::string, std::string, std::string, PlayType, ConnectType, bool)>
        OnPlayStarted;                                                                                // 6
    HandlerList<void(std::string, std::string, PlayType, bool, bool, MemberIdentity)> OnPlayStopped;  // 7
    HandlerList<void(VideoSeqs&)> OnVideoSeqsChanged;                                                 // 8
    HandlerList<void(std::string, std::string, std::string, std::string, std::string, PlayType, std::string, int)>
        OnPrepareCheckNotify;                                                             // 9
    HandlerList<void(std::string, std::string, std::string)> OnPrepareCheckResultNotify;  // 10
    HandlerList<void(std::string, std::string, std::string, const std::vector<RandomUserInfo>&)>
        OnRollCallNotify;                                                                             // 11
    HandlerList<void(std::string, bool)> OnSignInSwitchNotify;                                        // 12
    HandlerList<void(std::string, std::string, MemberIdentity, bool, void*)> OnUserEnterLeaveNotify;  // 13
    HandlerList<void(std::string, std::string, std::string)> OnQuestionnairePushNotify;               // 14
    HandlerList<void(std::string, std::string, std::string)> OnExamPushNotify;                        // 15
    HandlerList<void(int)> OnApplyListChanged;                                                        // 16
    HandlerList<void(int)> OnStageListChanged;                                                        // 17
    HandlerList<void()> OnRoomDetailRefreshed;                                                        // 18
    HandlerList<void(ChatRoomDetail*)> OnEnterRoomDone;                                               // 19
    HandlerList<void(PlayCheckReason)> OnSelfAnchorPlayCheck;                                         // 20
    HandlerList<void()> OnLeaveRoomDone;                                                              // 21
    HandlerList<void()> OnPlayStateChanged;                                                           // 22
    HandlerList<void(DiscussStatus)> OnDiscussStatusChanged;                                          // 23
    // 24: (code, message, room id, user id, questionnaire id, money in fen).
    HandlerList<void(int, std::string, std::string, std::string, std::string, int)> OnQuestionnaireRedPacketNotify;
    // 25: (code, message, room id, user id, exam id, money in fen, score).
    HandlerList<void(int, std::string, std::string, std::string, std::string, int, float)> OnExamRedPacketNotify;
    HandlerList<void(std::string, std::string, std::string, int)> OnLotteryPushNotify;  // 26
    HandlerList<void(std::string, std::string, std::string)> OnLotteryWinNotify;        // 27
    HandlerList<void()> OnPeriodicNotify;                                               // 28
    HandlerList<void()> OnAnchorPlayReset;                                              // 29
    HandlerList<void()> OnAnchorPlayStarted;                                            // 30
    HandlerList<void()> OnAnchorPlayStopped;                                            // 31
    HandlerList<void()> OnPayRoomTimeUp;                                                // 32
    HandlerList<void()> OnAnchorReportEnded;                                            // 33
    HandlerList<void(int, int)> OnPayRoomNotify;                                        // 34: free minutes, fee
    HandlerList<void(std::string, std::string, int)> OnWebFilePageNotify;               // 35
    HandlerList<void(std::string, std::string)> OnWebFileCloseNotify;                   // 36
    HandlerList<void(std::string, AuthorizeStat)> OnSecretAuthorizeNotify;              // 37
};
