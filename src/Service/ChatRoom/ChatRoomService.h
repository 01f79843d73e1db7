// The chat-room service: keeps the live room the user is in, answers the platform's room and member requests, runs
// the room lottery and hands the room's records to the rest of the client. Received room commands reach it as an IM
// custom-element handler.
//
// Built so far: the frame (module life, the request pattern, the room record and its parsers), the room and member
// requests, the lottery, the room's exam and questionnaire lists, the room commands received and sent, the seat
// orders, the prepare check and the play notifications, rotating play and the stage, sign-in, hand raising and roll
// call, red packets and payments, screens, web files and secret rooms, the region lookup and the web-file report,
// entering, leaving and ending a room, and the duration reports over the local room time table.
//
// Threads: UI thread only, except onGroupReportMessage and onGroupTipsMessage (IM threads; see IChatRoom).
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/RegionInfo.h"
#include "Service/Im/TxCustomElemHandler.h"
#include "base/ThreadChecker.h"
#include "base/UrlParam.h"
#include "base/WeakToken.h"

class IApp;
class IConfig;
class IExamService;
class IHttpClient;
class IQueService;
class IServerFile;
class ITimer;
class ITrd;
class IUserSession;
class LiveRoomStatus;
class RoomAttrDb;
class WhenAllTask;
struct DataReport;
namespace Im {
class CmdRespContext;
class IImService;
}  // namespace Im

class ChatRoomService : public ModuleSingleton<ChatRoomService, IChatRoom>, public Im::TxCustomElemHandler {
public:
    // The setting naming the partner app whose users a room entered marks as Halden (empty: nobody).
    static constexpr const char* kHaldenAppIdKey = "acl.haldenAppId";

    // IModule
    void Load() override;
    void UnLoad() override;

    // IChatRoom, in slot order.
    void EnterRoom(std::string roomId, RoomCallback cb) override;
    void LeaveRoom(ResultCallback cb) override;
    void EndRoom(ResultCallback cb) override;
    ChatRoomDetail* GetCurRoom() override;
    std::vector<LiveUserInfo*>* GetCachedList() override;
    void QueryLiveRooms(int curPage, int numPerPage, RoomListCallback cb) override;
    void QueryViewers(std::string roomId, int curPage, int numPerPage, MemberListCallback cb) override;
    void QueryForbidUsers(std::string roomId, int pageNo, int pageSize, MemberListCallback cb) override;
    void ChangeLiveWindowType(int type) override;
    void DoPrepareCheck(std::string roomId, std::string selfId, std::string userId, std::string userName,
                        std::string userAvatar, PlayType type, int overTime, Callback<ConnectType> cb) override;
    PreparePlayUsers::iterator FindInVector(PreparePlayUsers& users, std::string id) override;
    PreparePlayUserList::iterator FindInList(PreparePlayUserList& users, std::string id) override;
    void GetRaiseHandUsers(RaiseHandListCallback cb) override;
    void RemoveFromList(PreparePlayUserList& users, std::string id) override;
    void RemoveFromVector(PreparePlayUsers& users, std::string id) override;
    void PushFrontVideoSeqAnchor(std::string userId, AvDevType devType, ConnectType connectType, bool hide, bool pinned,
                                 bool sync, ResultCallback cb) override;
    void PushBackVideoSeqAnchor(std::string userId, AvDevType devType, ConnectType connectType, bool hide,
                                bool sync) override;
    void RemoveVideoSeqAnchor(std::string userId, AvDevType devType, bool sync) override;
    bool SwitchVideoSeq(int index1, int index2) override;
    void HideVideoSeqAnchor(int index, bool hide) override;
    bool SwitchGuestVideoSeq(int index1, int index2) override;
    void SetGuestVideoSeqs(const VideoSeqs& seats) override;
    void SetGuestVideoSeqFlag(int index, bool hide) override;
    void ClearVideoSeqs() override;
    LiveUserInfo* FindRoomUser(std::string userId) override;
    VideoSeqs* GetVideoSeqs(bool anchor) override;
    VideoSeqs::iterator FindVideoSeq(VideoSeqs& seats, std::string userId, AvDevType devType) override;
    VideoSeqs::iterator FindVideoSeqByRecord(VideoSeqs& seats, int index) override;
    void SyncRoomAnchorInfo(ResultCallback cb) override;
    void StartViewerReport(long intervalSeconds) override;
    void StartAnchorReport(long intervalSeconds) override;
    void KillViewerReport() override;
    void KillAnchorReport() override;
    void OnRoomEntered() override;
    void OnRoomLeaving() override;
    void QuerySignedUsers(std::string roomId, Callback<int, int, int, bool, std::vector<MemAskData*>&> cb) override;
    void StopLive(std::string roomId, ResultCallback cb) override;
    void AnchorTemporaryLeave(std::string roomId, ResultCallback cb) override;
    void QueryPersonUpGiftCount(std::string roomId, const CountersCallback& cb) override;
    void GetAllRoomIn(Callback<std::vector<std::string>> cb) override;
    void QueryLiveRoomsByStatus(int curPage, int numPerPage, RoomListCallback cb) override;
    void QueryRoomDetail(std::string roomId, std::string appId, int deviceType, RoomCallback cb) override;
    void QueryRoomFraction(std::string roomId, Callback<std::vector<RoomFractionItem>> cb) override;
    void SearchViewer(std::string roomId, std::string search, MemberListCallback cb) override;
    void QueryLiveRoomViewers(std::string roomId, int curPage, int numPerPage, MemberListCallback cb) override;
    void AnchorSendRedPacket(std::string roomId, int amountFen, int count, RedPacketCallback cb) override;
    void SendRedPacket(std::string roomId, int amount, int count, RedPacketCallback cb) override;
    void QueryAccountBalance(Callback<int, int> cb) override;
    void SendRoomMuteMsg(std::string nickName, std::string roomId, std::string content, bool mute,
                         ResultCallback cb) override;
    void SendUserMuteMsg(std::string nickName, std::string roomId, std::string muteUserId, std::string content,
                         bool mute, ResultCallback cb) override;
    void SetRoomMute(std::string roomId, bool mute, ResultCallback cb) override;
    void ForbidUserSendMsg(std::string roomId, std::string userId, bool mute, ResultCallback cb) override;
    void FollowUser(bool follow, std::string beFollowedId, ResultCallback cb) override;
    void QueryAnchorQuestionnaires(ChatRoomDetail* room, ResultCallback cb) override;
    void QueryViewerQuestionnaires(ChatRoomDetail* room, ResultCallback cb) override;
    void QueryAnchorExams(ChatRoomDetail* room, ResultCallback cb) override;
    void QueryViewerExams(ChatRoomDetail* room, ResultCallback cb) override;
    void QueryPersonDetail(std::string searchedUserId, Callback<PersonDetail*> cb) override;
    void SetLiveWindowType(std::string roomId, int type, ResultCallback cb) override;
    void StopAuxStream(std::string roomId, ResultCallback cb) override;
    void onGroupReportMessage(int reportType, const char* groupId, const char* data) override;
    void onGroupTipsMessage(const char* groupId, int evtType, int count) override;
    void onDoubleStreamCheck(Im::TxCustomMsg msg) override;
    void SendPrepareCheckReq(std::string peerId, std::string roomId, std::string context, PlayType type, bool connect,
                             ResultCallback cb) override;
    void SendPrepareCheck(std::string peerId, std::string roomId, std::string context, PlayType type,
                          ResultCallback cb) override;
    void SendApplyMsg(std::string roomId, std::string sender, std::string senderName, std::string senderAvatar,
                      PlayType type) override;
    void SendCancelApplyMsg(std::string roomId, std::string sender, PlayType type) override;
    void SendAgreeApplyMsg(std::string roomId, std::string sender, std::string senderName, std::string senderAvatar,
                           PlayType type) override;
    void SendRefuseApplyMsg(std::string roomId, std::string sender, PlayType type) override;
    void SendPrepareCheckMsg(std::string roomId, std::string userId, std::string userName, std::string userAvatar,
                             PlayType type, std::string context, int overTime) override;
    void SendPrepareCheckResultMsg(std::string roomId, std::string context, std::string userId, PlayType type) override;
    void SendRollCallMsg(std::string roomId, std::string selectedUserId,
                         const std::vector<RandomUserInfo>& candidates) override;
    void SendSignInSwitchMsg(std::string roomId, bool enable) override;
    void SendRaiseHandSwitchMsg(std::string roomId, PlayType type, bool enable) override;
    void SendUserEnterMsg(std::string roomId, std::string userId, MemberIdentity identity,
                          SPswLiveUserInfo* info) override;
    void SendUserLeaveMsg(std::string roomId, std::string userId, MemberIdentity identity,
                          SPswLiveUserInfo* info) override;
    void SetMicrophoneConfiguration(std::string roomId, bool open, ResultCallback cb) override;
    void QueryRotatingPlayStatus(std::string roomId, Callback<SSwitchCfg&> cb) override;
    void JoinRoom(std::string roomId, std::string userId, std::string userName, std::string userPhoto,
                  ResultCallback cb) override;
    void QueryRotatingAnchors(std::string roomId, Callback<std::string, int64_t> cb) override;
    void RotatingAnchorUp(std::string roomId, std::string anchorId, std::string assistantId, bool notifyLocal,
                          ResultCallback cb) override;
    void RotatingAnchorDown(std::string roomId, std::string anchorId, std::string operatorId, PlayType type,
                            MemberIdentity identity, bool notifyLocal, ResultCallback cb) override;
    void RotatingAnchorApply(std::string roomId, std::string anchorId, std::string anchorName,
                             ResultCallback cb) override;
    void RotatingAnchorApprove(std::string roomId, std::string anchorId, int type, ResultCallback cb) override;
    void QueryRotatingApplyList(std::string roomId, ApplyListCallback cb) override;
    void QueryPreparingAnchors(std::string roomId, Callback<SApplyPlayMem*> cb) override;
    void CleanPreparingAnchor(std::string roomId, ResultCallback cb) override;
    void QueryPreparingViewers(std::string roomId, ApplyListCallback cb) override;
    void HoldAnchor(std::string roomId, std::string anchorId, std::string assistantId, ResultCallback cb) override;
    void IsSignInOpen(std::string roomId, SignInStateCallback cb) override;
    void OpenSignIn(std::string roomId, SignInStateCallback cb) override;
    void CloseSignIn(std::string roomId, SignInStateCallback cb) override;
    void IsSigned(std::string roomId, FlagCallback cb) override;
    void SignIn(std::string roomId, ResultCallback cb) override;
    void QuerySignedList(std::string roomId, int curPage, int numPerPage,
                         Callback<int, int, int, std::vector<SApplyPlayMem*>&> cb) override;
    void InviteViewer(std::string roomId, std::string userId, PlayType source, ResultCallback cb) override;
    void ViewerUp(std::string roomId, std::string userId, PlayType source, ConnectType connectType,
                  ResultCallback cb) override;
    void ViewerDown(std::string roomId, std::string userId, PlayType source, ResultCallback cb) override;
    void OpenRaiseHand(std::string roomId, ResultCallback cb) override;
    void CloseRaiseHand(std::string roomId, ResultCallback cb) override;
    void RaiseHandUp(std::string roomId, ResultCallback cb) override;
    void RaiseHandDown(std::string roomId, ResultCallback cb) override;
    void QueryPlayingViewers(std::string roomId, MemberListCallback cb) override;
    void QueryRaiseHandList(std::string roomId, int curPage, int numPerPage, RaiseHandListCallback cb) override;
    void RandomRollCall(std::string roomId, RollCallCallback cb) override;
    void SearchViewers(std::string roomId, std::string keyword, MemberListCallback cb) override;
    void SetLiveWindowLayout(std::string roomId, const VideoSeqs& seats, ResultCallback cb) override;
    void RequestStopAuxStream(std::string roomId, ResultCallback cb) override;
    void QueryRatingStatus(std::string roomId, FlagCallback cb) override;
    void SaveRating(std::string roomId, std::string rating, std::string content, bool anonymous,
                    ResultCallback cb) override;
    void CheckAgreement(FlagCallback cb) override;
    void Agree(ResultCallback cb) override;
    void QueryVasOperationList(Callback<bool, bool> cb) override;
    void QueryRechargeUrl(Callback<std::string> cb) override;
    void UseScreen(std::string screenId, ResultCallback cb) override;
    void ScreenDownloadComplete(std::string screenId, ResultCallback cb) override;
    void CheckViewerReachEnterpriseLimit(std::string roomId, FlagCallback cb) override;
    void PayLuckyPoint(std::string roomId, ResultCallback cb) override;
    void StartPeriodicNotify() override;
    void CheckIsPayLiveRoom() override;
    void BankUpload(std::string roomId, std::string info, ResultCallback cb) override;
    void OpenWebFile(std::string roomId, std::string fileId, ResultCallback cb) override;
    void WebFilePageUp(std::string roomId, std::string fileId, int pageNo, ResultCallback cb) override;
    void CloseWebFile(std::string roomId, std::string fileId, ResultCallback cb) override;
    void OpenWebFileFlow(std::string roomId, std::string fileId, int flowType, ResultCallback cb) override;
    void CloseWebFileFlow(std::string roomId, ResultCallback cb) override;
    void CheckSecretRole(std::string roomId, std::string secretValue, Callback<DataCheckRecret*> cb) override;
    void QueryLecturerList(std::string roomId, Callback<std::vector<SLecturer*>> cb) override;
    void AuthorizeLecturer(std::string roomId, std::string userId, std::string enterpriseId, int status,
                           ResultCallback cb) override;
    void QuerySecretWebFileList(std::string roomId, bool isMultimedia, Callback<std::vector<EtsDocItem*>> cb) override;
    void QueryRecommendProducts(std::string roomId, Callback<std::vector<RecommendProductsItem*>> cb) override;
    void OpenRecommendProduct(std::string roomId, std::string productId, ResultCallback cb) override;
    void FetchCurrentLocation() override;
    void ReportWebFilePlayOrShare(std::string roomId, std::string roomName, int reportType, std::string id,
                                  ResultCallback cb) override;
    void QueryRoomDetailForAnchor(std::string roomId, LotteryDetailCallback cb) override;
    void QueryLotteryList(std::string roomId, Callback<std::vector<LotteryItem*>&> cb) override;
    void PushLottery(std::string roomId, std::string lotteryId, std::string remainingTime, ResultCallback cb) override;
    void QueryLotteryWinning(std::string roomId, std::string lotteryId,
                             Callback<std::vector<LotteryWinnerItem*>&> cb) override;
    void QueryRoomDetailForViewer(std::string roomId, LotteryDetailCallback cb) override;
    void JoinRoomLottery(std::string roomId, std::string lotteryId, Callback<LiveRoomLottery*> cb) override;

    // Own operations, after the interface's.
    // The room's muted members (a plain GET; no avatars).
    virtual void QueryForbidList(std::string roomId, int pageNo, int pageSize, MemberListCallback cb);
    // Replaces the anchor seat order with a received one (a pinned seat stays in front) and publishes it.
    virtual void ApplyVideoSeqs(VideoSeqs& seats);
    // A member starts playing: the live anchor, the applications, the stage and the seats follow, then OnPlayStarted.
    virtual void OnStartPlayNotify(std::string roomId, std::string userId, std::string userName, std::string userAvatar,
                                   std::string oldAnchorId, PlayType type, ConnectType connectType, bool fromIm);
    // A member stops playing; nothing while nobody is live.
    virtual void OnStopPlayNotify(std::string roomId, std::string userId, PlayType type, MemberIdentity identity,
                                  bool fromIm);
    // Clears the current room's live state (anchor, applications, stage, checks, seats, speeches) and publishes.
    virtual void ResetLiveState();
    // Keeps `user` (a reference) among the room's users unless one with its id is known, with the default avatar of
    // its gender until its own picture has been fetched.
    virtual void AddRoomUser(LiveUserInfo* user, bool refreshSeats);
    // Checks every 20 s that the platform still names the user as the room's live anchor.
    virtual void CheckIsSelfAnchorPlay();
    virtual void ReportPlayDuration(std::string roomId, int durationSec, ResultCallback cb);
    virtual void ReportViewDuration(std::string roomId, std::string sessionId, int durationMs, int64_t inTime,
                                    int64_t outTime, int liveKind, int dataSource, RegionInfo region,
                                    ResultCallback cb);
    virtual uint64_t StartDurationMonitor(int64_t startTime);
    virtual void SecretHeartbeat(std::string roomId, ResultCallback cb);

    // TxCustomElemHandler: the received room commands of the current room, from senders allowed to send them.
    bool Handle(const Json::Value& root, const Im::TxCustomMsg& msg, bool outgoing) override;

    // Module and event handlers.
    void OnLogin();
    void OnAppQuit();

    // Value helpers of the room commands: "anchorApply" 1, "viewerApply" 2, "viewerInvited" 3, else 0.
    static PlayType ParseApplyType(const std::string& text);
    // "0" 0, "1" 1, anything else -1.
    static int ParseConnectType(const std::string& text);
    // "shareScreen" 4, anything else the camera (1).
    static AvDevType ParseVideoType(const std::string& text);
    // 1, 2 and 4096 "camera"; 4, 8, 16, 32 and 256 "shareScreen"; anything else "".
    static std::string VideoTypeText(AvDevType devType);
    // Normalises a seat order: adjacent equal seats collapse, connect type 1 first, visible before hidden, then the
    // places are numbered from 1.
    static void SortSeqs(VideoSeqs& seats);
    // "anchorApply", "viewerApply", "viewerInvited", anything else "".
    static std::string ApplyTypeText(PlayType type);
    // "0" for 0, "1" for anything else.
    static std::string ConnectTypeText(int connect);
    // Swaps the places of the seats with index1 and index2 when both exist and neither is connected by sound only.
    static bool SwitchSeq(VideoSeqs& seats, int index1, int index2);
    // One "index:%d  type:%d  userId:%s" line per seat.
    static std::string DumpSeqs(const VideoSeqs& seats);
    // The published order (the guest order when preferred and not empty) with its owners and closable flags, fired
    // as OnVideoSeqsChanged; nothing outside a room.
    void PublishSeqs(VideoSeqs& anchorSeats, VideoSeqs& guestSeats, bool preferGuest);
    // Works out each seat's member type and whether the user may close it.
    void ParseSeqs(VideoSeqs& seats);
    // Keeps the guest order in step with a new anchor order (no publish).
    void AdjustSelfSeq();
    // The anchor order after entering a room: the camera seats of the live anchor and the prepared viewers; stored
    // and published when a seat was new.
    void RebuildVideoSeqs();

    // The room-detail reply into `room`; false when a member had the wrong kind (the record is then partly filled).
    static bool ParseRoomDetail(const Json::Value& reply, ChatRoomDetail& room);
    // The detail step of the room-detail query: on code 0 fills `room` and adds 0 to `join`, else adds the code and
    // text and leaves the record; a member of the wrong kind adds 6 "json格式错误".
    static void ReadRoomDetail(int code, const std::string& text, const Json::Value& reply, ChatRoomDetail* room,
                               const std::shared_ptr<WhenAllTask>& join);
    // The rooms of the live-list reply (new records, one reference each); false when a member had the wrong kind
    // (`rooms` is then empty).
    static bool ParseLiveRoomList(const Json::Value& reply, std::vector<ChatRoomDetailByAnchor*>& rooms);

protected:
    friend class ModuleSingleton<ChatRoomService, IChatRoom>;
    ChatRoomService();
    ~ChatRoomService() override;

private:
    // Lets the room tests make a parsed room current and reach the timers.
    friend class ChatRoomServiceTestPeer;

    // Request forms of the platform's room endpoints.
    enum class Form {
        kPost,      // POST, parameters in the query
        kGet,       // GET, parameters in the query
        kJsonBody,  // POST of a JSON body, the method set by name
    };
    using ReplyHandler = std::function<void(int, const Json::Value&)>;
    using MessageReplyHandler = std::function<void(int, std::string, const Json::Value&)>;

    // Sends one request to the application server: the path, the parameters in order (every value percent-encoded,
    // empty values left out), the session's context and the 15-second limit. The handler runs once on the UI thread
    // while the service lives; without the HTTP service or the session it runs at once with code 1.
    void Request(const char* path, std::vector<base::UrlParam> params, Form form, ReplyHandler handler,
                 const std::string& body = std::string(), int timeoutSec = kRequestTimeoutSec);
    static constexpr int kRequestTimeoutSec = 15;
    // The room-detail request (a POST whose handler also gets the reply's message).
    void RequestRoomDetail(const std::string& roomId, const std::string& appId, int deviceType,
                           MessageReplyHandler handler);
    // A request whose callback gets (code, text): the code as delivered, the text empty or the failure text.
    void CodeRequest(const char* path, std::vector<base::UrlParam> params, ResultCallback cb, bool failureText);
    // The member lists of the viewer, search and muted endpoints: `arrayKey` of the body, with "isForbid" or not.
    void MemberList(const char* path, std::vector<base::UrlParam> params, Form form, const char* arrayKey,
                    bool readForbid, MemberListCallback cb);
    // The continuation that fetches each member's avatar before the caller's callback runs.
    MemberListCallback WithAvatars(MemberListCallback cb);
    // The region and organisation parameters of the stage, sign-in and red-packet requests: "province",
    // "provinceCN", "city", "cityCN", "district", "districtCN" of the current region, "fullPath" and "fullPathCN" of
    // the signed-in user.
    std::vector<base::UrlParam> LocationParams() const;
    std::vector<base::UrlParam> WithLocation(std::vector<base::UrlParam> params) const;
    // A request whose callback gets (code, text): the text is the reply's "message" for code 4, else empty.
    void MessageOnServerError(const char* path, std::vector<base::UrlParam> params, ResultCallback cb);
    // The rotating-play lists of "body"."data": the applications (code 7 an empty success) or the preparing viewers.
    void ApplyList(const char* path, std::string roomId, bool emptyOnSeven, bool viewers, ApplyListCallback cb);
    // The sign-in switch requests: a pointer to "body"."result" on success, else null (with the failure text when
    // `failureText`).
    void SignInSwitch(const char* path, std::string roomId, bool failureText, SignInStateCallback cb);

    // The map service: its host (no built-in one; empty sends nothing) and its key, global settings.
    static constexpr const char* kSettingMapHost = "location.mapHost";
    static constexpr const char* kSettingMapKey = "location.mapKey";
    static constexpr const char* kDefaultMapKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    std::string MapSetting(const char* key, const char* fallback) const;
    // An unsigned GET of the map service's `path` with its key first, then `params`; false (nothing sent) without a
    // host or the HTTP service.
    bool MapRequest(const char* path, std::vector<base::UrlParam> params,
                    std::function<void(int, const Json::Value&)> handler);
    // The fixed region every failed lookup falls back to, with an error line naming `why`.
    void SetDefaultRegion(const char* why);

    // Makes `room` the current room (taking a reference), or drops the current room when null.
    void SetCurRoom(ChatRoomDetail* room);
    // Kills a timer of the service and clears its id.
    void KillTimer(uint64_t& timerId);

    // One prepare check this client started, until its answer, its time-out or the live state's reset.
    struct PrepareCheck {
        std::string context;  // the check's identity: a sequence number as text
        std::string roomId;
        std::string userId;
        std::string userName;
        PlayType type = Type_Invalid;
        int64_t startTime = 0;  // seconds since 1970
        int overTime = 0;       // seconds
        uint64_t timerId = 0;
        Callback<ConnectType> cb;
    };

    // The answer of the checked member ("4100" request).
    void OnPrepareReady(std::string cmd, const Json::Value& request, Im::CmdRespContext* context);
    // The time-out of the check `context` in `slot`.
    void OnPrepareCheckTimeout(std::unique_ptr<PrepareCheck>& slot, const std::string& context);
    // Drops the check of `slot`, killing its timer.
    void DropPrepareCheck(std::unique_ptr<PrepareCheck>& slot);

    // Whether the sender of `msg` may send its code (see Handle).
    bool SenderAllowed(const std::string& code, const Json::Value& param, const Im::TxCustomMsg& msg,
                       bool outgoing) const;
    std::string OwnUserId() const;
    // The receivers of the room commands; each acts only on the current room.
    bool IsCurrentRoom(const std::string& roomId) const;
    void ApplyReceived(std::string roomId, std::string userId, std::string userName, std::string userPhoto,
                       PlayType type);
    void CancelApplyReceived(std::string roomId, std::string userId, PlayType type);
    void ApplySwitchReceived(std::string roomId, PlayType type, bool enable);
    void SignInSwitchReceived(std::string roomId, bool enable);
    void PrepareCheckReceived(std::string roomId, std::string sender, std::string userId, std::string userName,
                              PlayType type, std::string context, int overTime);
    void PrepareCheckResultReceived(std::string roomId, std::string sender, std::string context);
    // The tick of a tracked check: drops it after `limitSec` seconds; `viewerApply` also tells the stage list.
    void TrackPrepareCheck(uint64_t timerId, const std::string& userId, const std::string& context, PlayType type,
                           int64_t limitSec);
    void StartPlayReceived(const Im::TxCustomMsg& msg);
    void SeatOrderReceived(const Im::TxCustomMsg& msg);
    void MemberReceived(const Im::TxCustomMsg& msg);
    // Removes the seats of `userId` showing `devType` from both orders (showing the live anchor's other seats again
    // with `showAnchor`) and renumbers them.
    void DropSeats(const std::string& userId, int devType, bool showAnchor);
    // Sends a room notify with `code` and `param` through the IM service.
    void SendRoomCommand(const std::string& roomId, const char* code, const Json::Value& param);
    // The self-anchor check's tick.
    void SelfAnchorCheckTick(const std::string& roomId, const std::string& userId);

    // The anchors' presence and the speak list follow the room's enter and leave notices.
    void OnUserEnterLeave(std::string roomId, std::string userId, MemberIdentity identity, bool isIn, void* info);
    // The room status poller's deleted room: logged, then event 0 on a later turn of the UI thread.
    void OnRoomStatusDelete(std::string roomId);
    // Entering a room: the room-detail query's second join of nine parts, run once the detail and the value-added
    // switches are in; `cb` gets the room whatever the code.
    void QueryRoomParts(ChatRoomDetail* room, RoomCallback cb);
    // The voice login of the entry: adds exactly one result to `join`, 5 when no answer came within the wait limit.
    void AddVoiceLogin(const std::shared_ptr<WhenAllTask>& join);
    // The service's own handler of OnEnterRoomDone: users, seats, caption, room timers, keep-awake, status report.
    void OnRoomEntryDone(ChatRoomDetail* room);
    // The counters query of `roomId`, applied to the current room when it still is that room.
    void RefreshCounters(const std::string& roomId);
    // Kills every timer that belongs to the current room.
    void KillRoomTimers();
    // The secret room's heartbeat, every `intervalMs` while the room is current (none for 0 or less).
    void StartSecretHeartbeat(int intervalMs);
    // The free-viewing clock of paid rooms.
    void RecordFreeViewTime();
    void StartPayRecheck(int milliseconds);

    // The room time table and the duration reports.
    void InitRoomAttr();
    // A checkpoint row of `roomId` and `attrKey`, with the current room's kind and source and the current region.
    void SetRoomAttr(const std::string& roomId, const std::string& attrKey, const DataReport& value);
    int64_t ServerNow() const;
    void ViewerReportTick();
    void AnchorReportTick();
    void SleepWatchTick();
    // The end of a broadcast stretch after a sleep seen now (or at the last awake moment once slept), with the log
    // line; marks the sleep.
    int64_t AnchorStretchEnd(bool logDetection);
    // Stores the stretch from the anchor start to `end` and flushes when it is not empty.
    void StoreAnchorStretch(int64_t end);
    void FlushAnchorReports();
    void FlushViewerReports();
    // Sends the stored anchor time of one room; the accepted rows are deleted, the milliseconds beyond whole seconds
    // kept as one row.
    void FlushAnchorRoom(const std::string& roomId);
    // Sends the latest stored checkpoint of one viewing session.
    void FlushViewerSession(const std::string& roomId, const std::string& sessionId);
    // One viewer report covering the session's rows stored now; a failure stores {inTime, outTime} when
    // `checkpointOnFailure`. `retry` is what runs once after the reply when another report of the session was asked
    // for meanwhile.
    struct ViewerSend {
        std::string roomId;
        std::string sessionId;
        int64_t inTime = 0;
        int64_t outTime = 0;
        int liveKind = 0;
        int dataSource = 0;
        RegionInfo region;
        bool checkpointOnFailure = false;
    };
    void SendViewerReport(const ViewerSend& send, std::function<void()> retry);
    // The current viewing session's report from its start to `outTime` (needs the current room).
    void SendSessionReport(int64_t outTime);
    // At most one report per key is in flight: false (and `retry` kept, replacing an earlier one) while one is.
    static bool BeginReport(std::map<std::string, std::function<void()>>& inFlight, const std::string& key,
                            std::function<void()> retry);
    // The report of `key` answered: runs the retry asked for meanwhile, if any.
    static void EndReport(std::map<std::string, std::function<void()>>& inFlight, const std::string& key);

    // Cached modules.
    IApp* app_ = nullptr;
    IHttpClient* http_ = nullptr;
    IServerFile* userFiles_ = nullptr;
    IUserSession* session_ = nullptr;
    Im::IImService* im_ = nullptr;
    ITimer* timer_ = nullptr;
    IQueService* que_ = nullptr;
    IExamService* exam_ = nullptr;
    std::atomic<ITrd*> trd_{nullptr};  // read by the IM layer's group notices on IM threads
    IConfig* config_ = nullptr;

    ChatRoomDetail* room_ = nullptr;          // counted reference; null outside a room
    std::vector<LiveUserInfo*> roomUsers_;    // counted references
    std::vector<LiveUserInfo*> cachedUsers_;  // nothing fills it
    VideoSeqs anchorSeqs_;
    VideoSeqs guestSeqs_;
    std::map<std::string, uint32_t> freeViewTime_;  // room id to the free viewing time used there (ms)
    RegionInfo region_;
    std::vector<PreparePlayUser> playingViewers_;  // refilled by each room entry
    bool entering_ = false;                        // a room entry is pending
    std::string enteringRoomId_;

    // The room time table and the reports' state.
    std::unique_ptr<RoomAttrDb> attrDb_;
    int64_t viewerStartTime_ = 0;
    std::string reportRoomId_;
    std::string reportSessionId_;
    int64_t anchorStartTime_ = 0;  // the start of the broadcast stretch not yet stored
    std::string anchorReportRoomId_;
    int64_t lastWatchTime_ = 0;  // the last moment the computer was seen awake
    int64_t curWatchTime_ = 0;
    bool slept_ = false;
    // Reports in flight, by room (anchor) and by room and session (viewer), with the report asked for meanwhile.
    std::map<std::string, std::function<void()>> anchorInFlight_;
    std::map<std::string, std::function<void()>> viewerInFlight_;

    // Timer ids (0: none). UnLoad kills every one of them.
    uint64_t roomPollTimer_ = 0;
    uint64_t selfAnchorCheckTimer_ = 0;
    uint64_t viewerApplyCheckTimer_ = 0;
    uint64_t viewerInviteCheckTimer_ = 0;
    uint64_t durationMonitorTimer_ = 0;
    uint64_t anchorReportTimer_ = 0;
    uint64_t viewerReportTimer_ = 0;
    uint64_t secretHeartbeatTimer_ = 0;
    uint64_t periodicNotifyTimer_ = 0;
    uint64_t payRecheckTimer_ = 0;
    uint64_t sleepWatchTimer_ = 0;
    uint64_t countersOnceTimer_ = 0;
    uint64_t ratingTimer_ = 0;

    std::unique_ptr<LiveRoomStatus> roomStatus_;
    std::unique_ptr<PrepareCheck> anchorCheck_;  // checks of anchors (type 1)
    std::unique_ptr<PrepareCheck> viewerCheck_;  // every other check
    int selfCheckMismatches_ = 0;
    int selfCheckNetFailures_ = 0;

    // Replies and avatar answers that arrive after the module is gone find this expired. `aliveRef_` is taken once,
    // so IM threads copy it without touching the token.
    base::WeakToken alive_;
    const base::WeakToken::Ref aliveRef_;
    VK_THREAD_CHECKER(ownerThread_);
};
