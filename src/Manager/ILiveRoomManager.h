// The live-room controller as the login road, the main window and the room's windows use it: the main window and its
// live list, entering, starting, pausing and ending a room, sharing, the room's tools and member actions, volumes,
// video seats and the access rules of every window.
//
// Threads: UI thread only; completions run there, each once when its operation ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Service/ChatRoom/LiveRoomTypes.h"
#include "UI/View/EnterRoomParam.h"

class DataCheckRecret;
class EtsDocItem;
class RecommendProductsContext;
namespace Im {
class Conversation;
class ImMsg;
}  // namespace Im

class ILiveRoomManager {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;
    // (code, text, the room's server files): the files are released after the call; keep one with AddRef.
    using FileListCallback = std::function<void(int, const std::string&, const std::vector<EtsDocItem*>&)>;
    // (value, text): QueryRecommendProducts gives the product count, QueryRoomDetailForAnchor hasConfigLottery.
    using ValueCallback = std::function<void(int, const std::string&)>;

    virtual ~ILiveRoomManager() = default;

    // Slots in the controller's table order.

    // True while an entry, leave, pause, end or share operation of the controller runs.
    virtual bool IsEntering() = 0;
    // Opens the main window (creating it when missing), shows the live list and fills the user area.
    virtual void ShowMainWnd() = 0;
    // Returns to the live list (leaving an open room) and loads its page `page` of `size` rooms. `done` is never
    // called.
    virtual void ShowLiveList(int page, int size, ResultCallback done) = 0;
    // Fills the main window's user area from the session.
    virtual void UpdateUserInfo() = 0;
    // Enters the room of `param` (a secret room with the role check's answer `secret`, else null). `done` runs once:
    // 0 entered (also for a room refused after entry, whose box was shown), 13 while a leave runs, 10 while another
    // entry, a room or the settings window is there, 11 while the main window handles a tile click, -1000 the quiz
    // fee declined, else the failing step's code after its box and the leave.
    virtual void EnterRoom(const EnterRoomParam& param, DataCheckRecret* secret, ResultCallback done) = 0;
    // Opens the room `roomId` with its pass code. When `mainWndReady` is false the main window is first created
    // hidden and prepared as ShowMainWnd does, without the live list. `done` runs once, first; then a failure ends
    // the application when `quitOnFailure` is set, else returns to the live list.
    virtual void OpenLiveRoom(const std::string& roomId, const std::string& passCode, bool mainWndReady,
                              bool quitOnFailure, ResultCallback done) = 0;
    virtual void PauseLiveRoom(ResultCallback done) = 0;
    virtual void EndLive(ResultCallback done) = 0;
    virtual void ShareDesktop() = 0;
    virtual void ShareDesktopOff(ResultCallback done) = 0;
    virtual void ShareWnd() = 0;
    virtual void ShareWndOff(ResultCallback done) = 0;
    virtual void ShareRegion() = 0;
    virtual void ShareRegionOff(ResultCallback done) = 0;
    virtual void ShareOff(ResultCallback done) = 0;
    virtual void ShareMediaFile(const std::string& path) = 0;
    virtual void ShareMediaFileOff(ResultCallback done) = 0;
    // Command 0 play, 1 pause, 2 seek to `seconds`; false when the command was refused in the media share's state.
    virtual bool ShareMediaControl(int command, int64_t seconds) = 0;
    virtual void ShareMediaProcess(const std::string& exePath) = 0;
    virtual void ShareMediaProcessOff(ResultCallback done) = 0;
    // False stops the media position updates (while the user holds the slider's thumb).
    virtual void SetMediaProgressUpdate(bool update) = 0;
    virtual void AnchorRandCall() = 0;
    virtual void AnchorRollCall() = 0;
    virtual void OpenQueAnchorWnd() = 0;
    virtual void OpenQueViewerWnd() = 0;
    virtual void OpenExamAnchorWnd() = 0;
    virtual void OpenExamViewerWnd() = 0;
    virtual void RaiseHandleViewer(bool raise) = 0;
    virtual void OpenGuestHandupWnd() = 0;
    virtual int GetMicVolume() = 0;
    virtual void SetMicVolume(int value, bool save) = 0;
    virtual int GetSpeakerVolume() = 0;
    virtual void SetSpeakerVolume(int value) = 0;
    virtual void SwitchVideoSeq(int seat) = 0;
    virtual void CloseVideoSeq(int seat) = 0;
    virtual void HideVideoSeq(int seat, bool hide) = 0;
    virtual void OpenSendRedPacketWnd() = 0;
    virtual void OpenSendLuckDrawWnd() = 0;
    virtual void OpenGiftAddressWnd(const std::string& statementId) = 0;
    // Sends every registered window notice 0 with the controller's access token, re-applying all access rules.
    virtual void RefreshAcl() = 0;
    // Leaves the room and quits the application.
    virtual void Quit() = 0;
    virtual void OpenSettingWnd() = 0;
    // Kind 0 push-stream demonstration, 1 picture sharing.
    virtual void StartCoursewareDemo(int kind, ResultCallback done) = 0;
    virtual void OpenCoursewareMgr() = 0;
    virtual void QuerySecretWebFileList(FileListCallback done) = 0;
    virtual void PrepareOnLive(int kind, ResultCallback done) = 0;
    virtual void OpenRaiseHand(ResultCallback done) = 0;
    virtual void CloseRaiseHand(ResultCallback done) = 0;
    virtual void ShowPersonInfo(const std::string& roomId, const std::string& userId, bool muted) = 0;
    virtual void MuteRoom(const std::string& roomId, bool mute, ResultCallback done) = 0;
    virtual void MuteUser(const std::string& roomId, const std::string& userId, const std::string& name, bool mute,
                          ResultCallback done) = 0;
    virtual void FollowUser(const std::string& roomId, const std::string& userId, bool follow, ResultCallback done) = 0;
    virtual void SendMsg(Im::Conversation* conversation, Im::ImMsg* msg) = 0;
    virtual void StartOnLive(const EnterRoomParam& param, ResultCallback done) = 0;
    // The count of on-stage requests changed: the request badge and the open request lists follow.
    virtual void UpdateApplyCount(int count) = 0;
    virtual void ShowApplyWnd() = 0;
    // The audio/video service's share state (its bits name the running shares).
    virtual int GetShareState() = 0;
    virtual void OpenSignInWnd(bool anchorMode) = 0;
    virtual void SignIn() = 0;
    virtual void SwitchSignIn(bool open) = 0;
    virtual void OpenLiveLotteryWnd() = 0;
    virtual void StopLinkMic(const std::string& userId, ResultCallback done) = 0;
    // Takes the user off stage; `ask` first asks the user.
    virtual void StopPlaySelf(bool ask, ResultCallback done) = 0;
    virtual void OpenSchoolProtoPage() = 0;
    virtual void OpenTesseraProtoPage() = 0;
    virtual void OpenLiveProtoPage() = 0;
    virtual void OpenFullScreenViewer() = 0;
    virtual void CloseAllRemoteStream(ResultCallback done) = 0;
    // Asks the audio/video service for the room's pull streams; answers (0, "") once it asked.
    virtual void GetRoomPullStreams(ResultCallback done) = 0;
    // True when a running group discussion blocks the action (the controller showed its tip).
    virtual bool CheckGroupDiscussBlocking() = 0;
    virtual void StartUploadCourseware(const std::wstring& path) = 0;
    virtual void DeleteCoursewareFromList(const std::string& docId) = 0;
    virtual void DocNextPage(ResultCallback done) = 0;
    virtual void DocPrevPage(ResultCallback done) = 0;
    virtual void ShareDoc(const std::string& docId) = 0;
    virtual void ShareDocOff(ResultCallback done) = 0;
    virtual void ShareWhiteBoard(ResultCallback done) = 0;
    virtual void ShareWhiteBoardOff(ResultCallback done) = 0;
    virtual void ShareDocBoardOff(ResultCallback done) = 0;
    // Asks before a share of kind `kind` (32 media file, 64 program) replaces another; code 0 means go on.
    virtual void ConfirmStopShare(int kind, ResultCallback done) = 0;
    virtual void OpenGoldBox(ResultCallback done) = 0;
    virtual void PayLiveRoom() = 0;
    // Quality flag 1, 2 or 4.
    virtual void ChangePullStreamQuality(int quality, ResultCallback done) = 0;
    virtual void UseEffect() = 0;
    virtual void OpenLoginSecretWnd(ResultCallback done) = 0;
    virtual void ShowRecommendProducts() = 0;
    virtual void QueryRecommendProducts(const std::string& roomId, ValueCallback done) = 0;
    // Opens the product `product` (its busy flag set while the request runs) for the current room.
    virtual void OpenRecommendProduct(RecommendProductsContext* product) = 0;
    // With `onlyWhenRequired` false, opens the real-name verification flow.
    virtual void CheckRealNameVerify(ResultCallback done, bool onlyWhenRequired) = 0;
    virtual void QueryRoomDetailForViewer() = 0;
    virtual void JoinRoomLottery(const std::string& lotteryId, ResultCallback done) = 0;
    virtual void QueryRoomDetailForAnchor(ValueCallback done) = 0;
    virtual void PushLottery(const std::string& lotteryId, const std::string& remaining, ResultCallback done) = 0;
    // Seconds left of the room's running lottery.
    virtual int GetLotteryLeftTime() = 0;
    // Never calls its completion: the winners go to the lottery window.
    virtual void QueryLotteryWinning(const std::string& lotteryId, ResultCallback done) = 0;
    // Whether a media-file share started, and whether its file is being pushed.
    virtual void SetMediaSharing(bool sharing) = 0;
    virtual bool IsMediaSharing() = 0;
    virtual void SetPushMedia(bool push) = 0;
    virtual bool IsPushMedia() = 0;
    // The anchor's own stop; a second call while one runs answers (1, "") at once.
    virtual void AnchorStopPlayLocal(ResultCallback done, PauseReason reason) = 0;
};
