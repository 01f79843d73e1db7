// A test double of the live-room controller module: records ShowMainWnd and OpenLiveRoom (answered later, on the
// UI thread, with a scripted code), answers settable access predicates, applies every new access object at once as
// the controller does and broadcasts notice 0 on RefreshAcl. Tests raise the session's kick-out through it.
// Every other slot is recorded in `calls` as "Name(arguments)"; a completion is answered as `results` scripts it for
// that slot name (later on the UI thread when a thread service exists, else at once) and is kept in `held`
// otherwise. SendMsg keeps what was sent in `sent`. Volumes answer `micVolume` / `speakerVolume`,
// CheckGroupDiscussBlocking `groupDiscussBlocking`.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Module/ModuleSingleton.h"
#include "Service/Im/Conversation.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/IAclObject.h"
#include "UI/IAclToken.h"
#include "base/TextConv.h"

// Stands in for the controller in two roles: as the module whose slots the code under test calls,
// and as the access token whose predicates decide what that code may do. Most slots funnel into
// Record, which writes a text entry to `calls` and then either answers the completion from
// `results` or parks it in `held`. Load subscribes to the window registry and UnLoad unsubscribes,
// so access objects are applied and RefreshAcl broadcasts only between the two. A test sets the
// public fields and scripts before acting, then reads the records back.
class FakeLiveRoomManager : public ModuleSingleton<FakeLiveRoomManager, ILiveRoomManager>, public IAclToken {
public:
    struct OpenCall {
        std::string roomId;
        std::string extra;
        bool mainWndReady = false;
        bool tokenLaunch = false;
    };

    void Load() override {
        // The registry has to be loaded before this module. When it is not found the double still
        // records calls, but new access objects go unnoticed and RefreshAcl only counts.
        registry_ = Get<IWndManager>();
        if (registry_) registry_->aclObjectEvent += OnAclObject{this};
    }
    void UnLoad() override {
        // The handler is rebuilt from the same `this` that Load used, since no handle of the
        // subscription is kept.
        if (registry_) registry_->aclObjectEvent -= OnAclObject{this};
        // Clearing the pointer turns a later RefreshAcl into a plain count instead of a broadcast
        // through a module that may already be gone.
        registry_ = nullptr;
    }

    bool IsEntering() override { return entering; }
    void ShowMainWnd() override { ++showMainWndCalls; }
    void OpenLiveRoom(const std::string& roomId, const std::string& extra, bool mainWndReady, bool tokenLaunch,
                      ResultCallback done) override {
        // The call is recorded before the checks below, so it shows up in `openCalls` even when no
        // answer can be given. It leaves no entry in `calls`.
        openCalls.push_back({roomId, extra, mainWndReady, tokenLaunch});
        ITrd* trd = Get<ITrd>();
        // Unlike Record, this slot has no immediate answer: without a thread service the
        // completion is dropped.
        if (!trd || !done) return;
        // The code and text are copied into the task now, so changing `openCode` after the call
        // does not alter an answer already on its way.
        trd->Post(
            ITrd::kUiThread, [done = std::move(done), code = openCode, text = openText](void*) { done(code, text); },
            nullptr);
    }
    void ShowLiveList(int page, int size, ResultCallback done) override {
        // Page 1 with size 20 is recorded as "ShowLiveList(1,20)".
        Record("ShowLiveList", Args(page, size), std::move(done));
    }
    void UpdateUserInfo() override { Record("UpdateUserInfo"); }
    void EnterRoom(const EnterRoomParam& param, DataCheckRecret* secret, ResultCallback done) override {
        // The whole parameter is kept here because the text entry carries only the room id and
        // whether a secret came along, for example "EnterRoom(42,null)".
        enterParams.push_back(param);
        Record("EnterRoom", Args(param.roomId, secret ? "secret" : "null"), std::move(done));
    }
    void EndLive(ResultCallback done) override { Record("EndLive", "", std::move(done)); }
    void Quit() override { Record("Quit"); }
    void StartOnLive(const EnterRoomParam& param, ResultCallback done) override {
        // Only the room id is recorded; unlike EnterRoom, the other parameters are not kept.
        Record("StartOnLive", param.roomId, std::move(done));
    }
    void StopPlaySelf(bool ask, ResultCallback done) override { Record("StopPlaySelf", Args(ask), std::move(done)); }
    void ShareDesktop() override { Record("ShareDesktop"); }
    void ShareWnd() override { Record("ShareWnd"); }
    void ShareRegion() override { Record("ShareRegion"); }
    void ShareOff(ResultCallback done) override { Record("ShareOff", "", std::move(done)); }
    void ShareMediaFile(const std::string& path) override { Record("ShareMediaFile", path); }
    void ShareMediaFileOff(ResultCallback done) override { Record("ShareMediaFileOff", "", std::move(done)); }
    void ShareMediaControl(int command, int64_t seconds) override {
        Record("ShareMediaControl", Args(command, seconds));
    }
    void ShareMediaProcess(const std::string& exePath) override { Record("ShareMediaProcess", exePath); }
    void ShareMediaProcessOff(ResultCallback done) override { Record("ShareMediaProcessOff", "", std::move(done)); }
    void SetMediaProgressUpdate(bool update) override { Record("SetMediaProgressUpdate", Args(update)); }
    void ConfirmStopShare(int kind, ResultCallback done) override {
        Record("ConfirmStopShare", Args(kind), std::move(done));
    }
    void ShareDocBoardOff(ResultCallback done) override { Record("ShareDocBoardOff", "", std::move(done)); }
    void ShareWhiteBoard(ResultCallback done) override { Record("ShareWhiteBoard", "", std::move(done)); }
    void StartCoursewareDemo(int kind, ResultCallback done) override {
        Record("StartCoursewareDemo", Args(kind), std::move(done));
    }
    void DocNextPage(ResultCallback done) override { Record("DocNextPage", "", std::move(done)); }
    void DocPrevPage(ResultCallback done) override { Record("DocPrevPage", "", std::move(done)); }
    void OpenCoursewareMgr() override { Record("OpenCoursewareMgr"); }
    void QuerySecretWebFileList(FileListCallback done) override {
        Record("QuerySecretWebFileList");
        // This completion has a different type from the one Record handles, so it is neither
        // scripted through `results` nor put in `held`. The test calls `fileListDone` itself, and
        // a second query replaces the first completion.
        fileListDone = std::move(done);
    }
    void AnchorRandCall() override { Record("AnchorRandCall"); }
    void AnchorRollCall() override { Record("AnchorRollCall"); }
    void OpenQueAnchorWnd() override { Record("OpenQueAnchorWnd"); }
    void OpenQueViewerWnd() override { Record("OpenQueViewerWnd"); }
    void OpenExamAnchorWnd() override { Record("OpenExamAnchorWnd"); }
    void OpenExamViewerWnd() override { Record("OpenExamViewerWnd"); }
    void RaiseHandleViewer(bool raise) override { Record("RaiseHandleViewer", Args(raise)); }
    void OpenGuestHandupWnd() override { Record("OpenGuestHandupWnd"); }
    void UpdateApplyCount(int count) override { Record("UpdateApplyCount", Args(count)); }
    int GetShareState() override { return shareState; }
    int GetLotteryLeftTime() override { return lotteryLeft; }
    // The sharing and push setters really change what their getters return and leave no entry in
    // `calls`, so tests check them through the state.
    void SetMediaSharing(bool sharing) override { mediaSharing = sharing; }
    bool IsMediaSharing() override { return mediaSharing; }
    void SetPushMedia(bool push) override { pushMedia = push; }
    bool IsPushMedia() override { return pushMedia; }
    void ShowApplyWnd() override { Record("ShowApplyWnd"); }
    void OpenSendRedPacketWnd() override { Record("OpenSendRedPacketWnd"); }
    void OpenSendLuckDrawWnd() override { Record("OpenSendLuckDrawWnd"); }
    void OpenLiveLotteryWnd() override { Record("OpenLiveLotteryWnd"); }
    void OpenGoldBox(ResultCallback done) override { Record("OpenGoldBox", "", std::move(done)); }
    void UseEffect() override { Record("UseEffect"); }
    void ShowRecommendProducts() override { Record("ShowRecommendProducts"); }
    void QueryRecommendProducts(const std::string& roomId, ValueCallback done) override {
        Record("QueryRecommendProducts", roomId, std::move(done));
    }
    void OpenFullScreenViewer() override { Record("OpenFullScreenViewer"); }
    void OpenSettingWnd() override { Record("OpenSettingWnd"); }
    void OpenLoginSecretWnd(ResultCallback done) override { Record("OpenLoginSecretWnd", "", std::move(done)); }
    void OpenSchoolProtoPage() override { Record("OpenSchoolProtoPage"); }
    void OpenTesseraProtoPage() override { Record("OpenTesseraProtoPage"); }
    void PayLiveRoom() override { Record("PayLiveRoom"); }
    void ChangePullStreamQuality(int quality, ResultCallback done) override {
        Record("ChangePullStreamQuality", Args(quality), std::move(done));
    }
    void CheckRealNameVerify(ResultCallback done, bool onlyWhenRequired) override {
        // The completion comes first in this signature, but only the flag goes into the entry,
        // such as "CheckRealNameVerify(1)".
        Record("CheckRealNameVerify", Args(onlyWhenRequired), std::move(done));
    }
    void QueryRoomDetailForAnchor(ValueCallback done) override {
        Record("QueryRoomDetailForAnchor", "", std::move(done));
    }
    void QueryRoomDetailForViewer() override { Record("QueryRoomDetailForViewer"); }
    bool CheckGroupDiscussBlocking() override {
        // The query is recorded although it also returns a value, so a test can tell that the
        // check was made as well as steer its result.
        Record("CheckGroupDiscussBlocking");
        return groupDiscussBlocking;
    }
    void OpenSignInWnd(bool anchorMode) override { Record("OpenSignInWnd", Args(anchorMode)); }
    void SignIn() override { Record("SignIn"); }
    void SwitchSignIn(bool open) override { Record("SwitchSignIn", Args(open)); }
    int GetMicVolume() override { return micVolume; }
    // Setting a volume is recorded but does not change `micVolume`: after SetMicVolume(80, true)
    // the entry is "SetMicVolume(80,1)" and GetMicVolume still returns 50 unless the test changes
    // the field. The speaker pair works the same way.
    void SetMicVolume(int value, bool save) override { Record("SetMicVolume", Args(value, save)); }
    int GetSpeakerVolume() override { return speakerVolume; }
    void SetSpeakerVolume(int value) override { Record("SetSpeakerVolume", Args(value)); }
    void SwitchVideoSeq(int seat) override { Record("SwitchVideoSeq", Args(seat)); }
    void CloseVideoSeq(int seat) override { Record("CloseVideoSeq", Args(seat)); }
    void HideVideoSeq(int seat, bool hide) override { Record("HideVideoSeq", Args(seat, hide)); }
    void MuteRoom(const std::string& roomId, bool mute, ResultCallback done) override {
        Record("MuteRoom", Args(roomId, mute), std::move(done));
    }
    void ShowPersonInfo(const std::string& roomId, const std::string& userId, bool muted) override {
        Record("ShowPersonInfo", Args(roomId, userId, muted));
    }
    void FollowUser(const std::string& roomId, const std::string& userId, bool follow, ResultCallback done) override {
        Record("FollowUser", Args(roomId, userId, follow), std::move(done));
    }
    void MuteUser(const std::string& roomId, const std::string& userId, const std::string& name, bool mute,
                  ResultCallback done) override {
        Record("MuteUser", Args(roomId, userId, name, mute), std::move(done));
    }
    // Copies the fields out of the conversation and the message instead of keeping the pointers,
    // so a test can inspect the record without caring how long those objects live. Either pointer
    // may be null; the fields it would have filled then keep their defaults.
    void SendMsg(Im::Conversation* conversation, Im::ImMsg* msg) override {
        Record("SendMsg");
        SentMsg m;
        if (conversation) {
            m.conversationType = conversation->GetType();
            m.conversationId = conversation->GetId();
        }
        if (msg) {
            m.id = msg->GetId();
            m.sender = msg->GetSender();
            m.senderName = msg->GetSenderName();
            m.time = msg->GetTime();
            // The message's own conversation is stored apart from the one passed as an argument,
            // which lets a test check that the two agree.
            if (Im::Conversation* own = msg->GetConversation()) m.msgConversationId = own->GetId();
            if (Im::MsgContent* content = msg->GetContent()) {
                m.situation = content->GetSituation();
                m.filterMode = content->GetFilterMode();
                for (int i = 0; i < content->GetItemCount(); ++i) {
                    Im::ImItem* item = content->GetItem(i);
                    // The cast is valid only after the type check. Text items are joined without a
                    // separator while every item adds its type, so text "a", a non-text item and
                    // text "b" give the text "ab" and three entries in `itemTypes`.
                    if (item->GetType() == Im::ImItem::kText) m.text += static_cast<Im::ItemText*>(item)->GetText();
                    m.itemTypes.push_back(item->GetType());
                }
            }
        }
        // A record is added even when both arguments are null, so each call leaves exactly one.
        sent.push_back(m);
    }
    void PauseLiveRoom(ResultCallback done) override { Record("PauseLiveRoom", "", std::move(done)); }
    void ShareDesktopOff(ResultCallback done) override { Record("ShareDesktopOff", "", std::move(done)); }
    void ShareWndOff(ResultCallback done) override { Record("ShareWndOff", "", std::move(done)); }
    void ShareRegionOff(ResultCallback done) override { Record("ShareRegionOff", "", std::move(done)); }
    void ShareDoc(const std::string& docId) override { Record("ShareDoc", Args(docId)); }
    void ShareDocOff(ResultCallback done) override { Record("ShareDocOff", "", std::move(done)); }
    void ShareWhiteBoardOff(ResultCallback done) override { Record("ShareWhiteBoardOff", "", std::move(done)); }
    void StartUploadCourseware(const std::wstring& path) override {
        // The entries are narrow strings, so the wide path is converted to UTF-8 before it is
        // recorded.
        Record("StartUploadCourseware", base::WideToUtf8(path));
    }
    void DeleteCoursewareFromList(const std::string& docId) override {
        Record("DeleteCoursewareFromList", Args(docId));
    }
    void PrepareOnLive(int kind, ResultCallback done) override { Record("PrepareOnLive", Args(kind), std::move(done)); }
    void OpenRaiseHand(ResultCallback done) override { Record("OpenRaiseHand", "", std::move(done)); }
    void CloseRaiseHand(ResultCallback done) override { Record("CloseRaiseHand", "", std::move(done)); }
    void StopLinkMic(const std::string& userId, ResultCallback done) override {
        Record("StopLinkMic", Args(userId), std::move(done));
    }
    void CloseAllRemoteStream(ResultCallback done) override { Record("CloseAllRemoteStream", "", std::move(done)); }
    void OpenGiftAddressWnd(const std::string& statementId) override {
        Record("OpenGiftAddressWnd", Args(statementId));
    }
    void OpenLiveProtoPage() override { Record("OpenLiveProtoPage"); }
    void JoinRoomLottery(const std::string& lotteryId, ResultCallback done) override {
        Record("JoinRoomLottery", Args(lotteryId), std::move(done));
    }
    void PushLottery(const std::string& lotteryId, const std::string& remaining, ResultCallback done) override {
        Record("PushLottery", Args(lotteryId, remaining), std::move(done));
    }
    void QueryLotteryWinning(const std::string& lotteryId, ResultCallback done) override {
        Record("QueryLotteryWinning", Args(lotteryId), std::move(done));
    }
    void GetRoomPullStreams(ResultCallback done) override { Record("GetRoomPullStreams", "", std::move(done)); }
    void OpenRecommendProduct(RecommendProductsContext* product) override {
        // Only the presence of a product is recorded, not which one it was.
        Record("OpenRecommendProduct", product ? "product" : "null");
    }
    void AnchorStopPlayLocal(ResultCallback done, PauseReason reason) override {
        // The reason is cast to a number because Arg turns numbers, not enumeration names, into
        // text; the entry shows that number.
        Record("AnchorStopPlayLocal", Args(static_cast<int>(reason)), std::move(done));
    }
    void RefreshAcl() override {
        ++refreshAclCalls;
        // The notice carries the token as an integer. The cast to IAclToken must come first: that
        // is a second base, whose address inside the object can differ from `this`, and a receiver
        // turning the integer back into an IAclToken pointer needs that base's own address.
        if (registry_) registry_->Broadcast(0, reinterpret_cast<intptr_t>(static_cast<IAclToken*>(this)));
    }

    // Fires the session's kick-out, as the controller does once it has dealt with a forced offline.
    static void RaiseKickOut() {
        // Static, as it needs only the session module; without one loaded it does nothing.
        if (IUserSession* session = Get<IUserSession>()) session->KickOutEvent.Fire();
    }

    // A message handed to SendMsg: the conversation it went to and the message's fields.
    struct SentMsg {
        // The -1 defaults here and below mark a value that was not read, which a real 0 could not
        // do.
        int conversationType = -1;
        std::string conversationId;
        std::string msgConversationId;
        std::string id;
        std::string sender;
        std::string senderName;
        int64_t time = 0;
        int situation = -1;
        int filterMode = -1;
        std::string text;
        std::vector<int> itemTypes;
    };
    std::vector<SentMsg> sent;

    // Settable predicates (all false by default).
    bool low = false, anchor = false, guest = false, admin = false, multiAnchor = false, noLive = false,
         selfLive = false, otherLive = false, halden = false, schoolLive = false, allowCharged = false,
         allowYuntx = false, audioMode = false, roomMute = false, companyLimit = false, liveAnswerPass = false,
         liveAnswerBattle = false, ferrand = false, corvel = false, passwordRoom = false, authRole = false;
    // The predicates return int as the interface asks, so each field comes out as 0 or 1.
    int IsLow() override { return low; }
    int IsAnchor() override { return anchor; }
    int IsGuest() override { return guest; }
    int IsAdmin() override { return admin; }
    int IsMultiAnchor() override { return multiAnchor; }
    int IsNoLive() override { return noLive; }
    int IsSelfLive() override { return selfLive; }
    int IsOtherLive() override { return otherLive; }
    int IsHalden() override { return halden; }
    int IsSchoolLive() override { return schoolLive; }
    int IsAllowCharged() override { return allowCharged; }
    int IsAllowYuntx() override { return allowYuntx; }
    int IsAudioMode() override { return audioMode; }
    int IsRoomMute() override { return roomMute; }
    int IsCompanyLimit() override { return companyLimit; }
    int IsLiveAnswerPass() override { return liveAnswerPass; }
    int IsLiveAnswerBattle() override { return liveAnswerBattle; }
    int IsFerrand() override { return ferrand; }
    int IsCorvel() override { return corvel; }
    int IsPasswordRoom() override { return passwordRoom; }
    int IsAuthRole() override { return authRole; }

    // The recorded slot calls, "Name(arguments)", in order; the names of the calls only.
    std::vector<std::string> calls;
    // Cuts each entry at its first parenthesis, so "MuteUser(7,9,Ann,1)" becomes "MuteUser".
    // Parentheses inside the arguments do no harm, because the one after the name comes first.
    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const std::string& c : calls) names.push_back(c.substr(0, c.find('(')));
        return names;
    }
    // Only the text entries go. Scripts, held completions, sent messages, entered parameters and
    // counters stay as they are.
    void ClearCalls() { calls.clear(); }
    // Keys are bare slot names without arguments. An entry is not used up, so it answers each
    // later call of that slot until the test changes or removes it.
    std::map<std::string, std::pair<int, std::string>> results;  // slot name: the scripted completion
    // A second unscripted call of the same slot overwrites the first completion, so a test that
    // needs both must take the first out in between. Adding a script later does not fire a
    // completion already held here.
    std::map<std::string, ResultCallback> held;                  // slot name: the last unscripted completion
    FileListCallback fileListDone;
    std::vector<EnterRoomParam> enterParams;
    int micVolume = 50;
    int speakerVolume = 60;
    bool groupDiscussBlocking = false;
    bool entering = false;
    int shareState = 0;
    int lotteryLeft = 0;
    bool mediaSharing = false;
    bool pushMedia = false;

    int showMainWndCalls = 0;
    int refreshAclCalls = 0;
    std::vector<OpenCall> openCalls;
    int openCode = 0;
    std::string openText;

private:
    static std::string Arg(const std::string& v) { return v; }
    // Needed for literals such as "secret" or "null": without this overload the template below
    // would be the better match and std::to_string does not accept a pointer.
    static std::string Arg(const char* v) { return v; }
    static std::string Arg(bool v) { return v ? "1" : "0"; }
    // Takes the numeric types. The plain overloads above win when they match equally well, so
    // strings and bools do not end up here.
    template <class N>
    static std::string Arg(N v) {
        return std::to_string(v);
    }
    template <class... A>
    static std::string Args(const A&... a) {
        // The fold appends the arguments from left to right, putting a comma in front once there
        // is text already: room "42" with true gives "42,1".
        std::string out;
        ((out += (out.empty() ? "" : ",") + Arg(a)), ...);
        return out;
    }
    void Record(const std::string& name, const std::string& args = "", ResultCallback done = nullptr) {
        // The entry is written before any completion runs, so a completion called at once already
        // finds its own call in the list, and slots it calls in turn are listed after it.
        calls.push_back(name + "(" + args + ")");
        if (!done) return;
        auto it = results.find(name);
        if (it == results.end()) {
            // With no script the completion waits uncalled, and the test decides when and with
            // what to call it.
            held[name] = std::move(done);
            return;
        }
        // Code and text are copied out of the map first, so a completion may change `results`
        // without disturbing its own answer, and a posted task keeps the values that were set when
        // the slot was called.
        const int code = it->second.first;
        const std::string text = it->second.second;
        ITrd* trd = Get<ITrd>();
        if (!trd) {
            // Without a thread service the completion runs inside the slot call, before the caller
            // gets control back. With one it runs as a later UI-thread task, so a test has to let
            // that thread work before checking the outcome.
            done(code, text);
            return;
        }
        trd->Post(
            ITrd::kUiThread, [done = std::move(done), code, text](void*) { done(code, text); }, nullptr);
    }

    // Holds just the pointer to the double, so the subscription must end in UnLoad before the
    // double is destroyed. The window argument is ignored, and the object must not be null.
    struct OnAclObject {
        FakeLiveRoomManager* self;
        void operator()(IWnd*, IAclObject* object) const { object->Apply(self); }
    };
    // Borrowed from the module system and not deleted here; null before Load and after UnLoad.
    IWndManager* registry_ = nullptr;
};
