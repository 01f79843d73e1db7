// The live list and the way into a room: the list page with its covers, and the entry from a list tile or from a
// room id and pass code — the live agreement, the chat room with the real-name check, the quiz fee, the media room —
// ending in one completion: the filled room page, or a failure box and a clean leave of the half-entered room.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Manager/ILiveAnswerManager.h"
#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomDetailByAnchor.h"
#include "Service/ChatRoom/DataCheckRecret.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/Im/ChatSituation.h"
#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "Service/Im/MsgContent.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "Service/Org/Employee.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/BitmapWnd.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/GiftMessageBoxBase.h"
#include "UI/LicenseAgreeWnd/LicenseAgreeWnd.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/LiveRoomViewData2.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "whiteboard/IDocNetwork.h"
#include "win/WindowState.h"

namespace {

// An entry is one chain of asynchronous steps, each handing a code and a text to the next, where 0
// means go on. EnterRoom starts the chain and sets m_bBusy, which turns a second entry away until
// the chain ends. Once the agreement is passed, the result of the steps reaches FinishEnterRoom,
// which either leaves the room and shows the reason or goes on to FillRoomPage. OpenLiveRoom joins
// the same chain after checking the pass code. Answers test an alive token before touching the
// manager and read the current room again, because it can be left between two steps.
constexpr const char* kTag = "LiveRoom";

constexpr int kToastMs = 1500;
constexpr int kQuizToastMs = 3000;
// Prices are held in yuan and balances in fen, so a price of 5 is compared and paid as 500.
constexpr int kFenPerYuan = 100;
constexpr int kWbssSessionParam = 3;
constexpr int kAvatarOriginal = 0;
constexpr int kAdminNotice = 4;

// Codes the entry makes itself.
constexpr int kCodeRefused = 1;
// Answered when another entry or an open room is in the way. _EnterLiveRoomBySecret tells it apart
// from the other codes and then leaves the loading view alone, as it may belong to the entry that
// is running.
constexpr int kCodeBusy = 10;
// The same number as case 11 of EntryFailureText, but the two don't meet: EnterRoom hands this one
// straight to its caller, without FinishEnterRoom.
constexpr int kCodeClicking = 11;
constexpr int kCodePausing = 13;
// Marks a quiz fee that was not paid. FinishEnterRoom looks for this value to leave the room
// without a failure box.
constexpr int kCodeNoPay = -1000;

constexpr const char* kCoverCategory = "LiveRoom";
constexpr const char* kChargeName = "H5ChargeCenter";
constexpr const char* kAdminName = "管理员";

constexpr const wchar_t* kTextTooFast = L"操作过快，请稍后";
constexpr const char* kTextAgreementFailed = "进直播间失败：";
constexpr const wchar_t* kTextCompanyLimit = L"当前企业身份不支持在PC端观看直播，请联系企业管理员确认";
constexpr const wchar_t* kTextVr = L"暂不支持PC端观看VR直播，请在QuibraAPP观看VR直播";
constexpr const wchar_t* kTextIdentity = L"该直播间已开启监学，请进入Quibraapp进行学习";
constexpr const wchar_t* kTextSyncFailed = L"进直播间失败: 网络异常";
constexpr const wchar_t* kTextNoQuiz = L"电脑端无法进行直播答题，请到app端观看";
constexpr const wchar_t* kTextConfirmPay = L"是否确认要进行支付?";
constexpr const wchar_t* kTextEnterFailed = L"进直播室失败";
constexpr const char* kTextRules = "请遵守国家相关法律法规和本单位的管理制度，本单位将按照制度对违规行为进行监督和处理";

constexpr const char* kLogListPause = "ShowLiveList Pause LiveRoom Inner";
constexpr const char* kLogListPaused = "PauseLiveRoomInner quit ec:%d/'%s'";
constexpr const char* kLogList = "ShowLiveList page:%d size:%d";
constexpr const char* kLogListLoaded = "live list code:%d rooms:%d kept:%d";
constexpr const char* kLogEnter = "EnterRoom room:%s secret:%d";
constexpr const char* kLogAvEntered = "vksdk enter room,ec:%d/'%s'";
constexpr const char* kLogDataError = "data error.";
constexpr const char* kLogEntryEnd = "end EnterLiveRoom code (%d)!";
constexpr const char* kLogEntryFailed = "enter room failed code:%d";
constexpr const char* kLogOpenRoom = "OpenLiveRoom room:%s shown:%d quitOnFailure:%d";
constexpr const char* kLogBusySecret = "OpenLiveRoom: another entry runs";
constexpr const char* kLogNoMainWnd = "OpenLiveRoom: the main window could not be made";
constexpr const char* kLogNoAgreeWnd = "the agreement dialog could not be made";
constexpr const char* kLogNoQuizWnd = "the quiz window could not be made";

// One counted reference to `record` for as long as the holder lives (none for null).
template <class Record>
std::shared_ptr<Record> Hold(Record* record) {
    // The reference is taken before the shared_ptr exists, and its deleter gives back exactly that
    // one. Copies of the holder share it, so a record captured by several nested callbacks is
    // counted once here.
    if (record) record->AddRef();
    return std::shared_ptr<Record>(record, [](Record* r) {
        if (r) r->Release();
    });
}

}  // namespace

// ---- The live list ----

void LiveRoomManager::ShowLiveList(int page, int size, ResultCallback) {
    // The loading and busy flags used here are plain members without a lock, so the call has to
    // come on the thread that this check accepts.
    thread_.Check();
    VKLOG_INFO(kTag, kLogList, page, size);
    if (m_bOpeningDevices) {
        PopupTip::Show(std::wstring(kTextTooFast), PopupTip::kNormal, kToastMs, nullptr);
        return;
    }
    // One query at a time: a second request during loading is dropped, and the flag falls again in
    // OnLiveListLoaded.
    if (m_bListLoading) return;
    if (ChatRoomDetail* room = CurRoom()) {
        // An entry still running owns the room, so the list must not pause it underneath.
        if (m_bBusy) return;
        VKLOG_INFO(kTag, "%s", kLogListPause);
        // The rating is offered before the pause, while the room record is still the current one.
        if (IsRatingDue(*room)) ShowRateDialog(room);
        // The result of the pause is only logged. The list query below does not wait for it.
        PauseLiveRoomInner(
            [](int code, const std::string& text) { VKLOG_INFO(kTag, kLogListPaused, code, text.c_str()); },
            Pause_Normal);
    }
    m_bApplyPending = false;
    m_bListLoading = true;
    if (m_pMainWnd) {
        m_pMainWnd->ShowListLoadFailed(false);
        m_pMainWnd->ShowListRefreshing(true);
    }
    if (!svc_.chatRoom) {
        m_bListLoading = false;
        return;
    }
    svc_.chatRoom->QueryLiveRooms(
        page, size, [this, alive = alive_.Token()](int code, std::string, std::vector<ChatRoomDetailByAnchor*> rooms) {
            if (alive.IsValid()) OnLiveListLoaded(code, rooms);
        });
}

// Turns the platform's entries into tiles, shows them at once and lets the covers follow one by
// one. It also runs after a failed query: the list is set from whatever entries came, and the
// failure mark is shown on top.
void LiveRoomManager::OnLiveListLoaded(int code, const std::vector<ChatRoomDetailByAnchor*>& rooms) {
    const std::string self = SelfId();
    const bool bankrupt = IsFerrand() != 0;
    std::vector<LiveRoomViewData2*> tiles;
    for (ChatRoomDetailByAnchor* entry : rooms) {
        if (!entry) continue;
        auto* tile = new LiveRoomViewData2;
        tile->roomId = entry->roomId;
        tile->roomName = entry->roomName;
        tile->anchorId = entry->firstAnchorId;
        tile->status = entry->status;
        tile->startTime = entry->startTime;
        tile->coverUrl = entry->roomPic;
        tile->playbName = entry->playbName;
        // The user's own room is one that lists the user among its anchors. An empty own id is
        // ruled out first, so it can't match an entry without an id.
        tile->isMyRoom = !self.empty() && svc_.chatRoom->FindInList(entry->anchors, self) != entry->anchors.end();
        tile->isNotVideo = entry->liveMode >= 1;
        tile->orgFullPath = entry->orgFullPath;
        tile->orgFullPathCn = entry->orgFullPathCn;
        tile->platform = entry->platform;
        // A bankrupt user keeps only the own rooms that are bankrupt too.
        if (bankrupt && !(tile->isMyRoom && entry->isBankrupt)) {
            // A new tile carries the reference of its creation, so a tile that is filtered out
            // must be released here or it would leak.
            tile->Release();
            continue;
        }
        tiles.push_back(tile);
    }
    VKLOG_INFO(kTag, kLogListLoaded, code, static_cast<int>(rooms.size()), static_cast<int>(tiles.size()));
    if (m_pMainWnd) {
        m_pMainWnd->SetLiveList(tiles);
        m_pMainWnd->ShowListRefreshing(false);
        // Comes after the refreshing mark is taken down, so that the failed state is what remains
        // visible.
        if (code != 0) m_pMainWnd->ShowListLoadFailed(true);
    }
    for (LiveRoomViewData2* tile : tiles) {
        if (svc_.userFiles) {
            // Held by the completion itself, so a completion dropped unrun (the program ending) still lets it go.
            svc_.userFiles->DownloadFile(
                kCoverCategory, base::Url(tile->coverUrl),
                [this, alive = alive_.Token(), held = Hold(tile)](int, std::string, SvrFile* file) {
                    // Set even when the download failed. The path is then empty, and the tile
                    // still learns that its cover has been answered.
                    held->coverLoaded = 1;
                    held->coverPath = file ? file->GetLocalPath() : std::string();
                    if (alive.IsValid() && m_pMainWnd) m_pMainWnd->SetLiveItemCover(held.get());
                },
                nullptr);
        }
        // Gives back the creation reference. A tile with a download pending lives on through the
        // holder in its completion.
        tile->Release();
    }
    // Lowered only after the tiles are handed over, so a new list request can't start in the
    // middle of this one.
    m_bListLoading = false;
    if (svc_.docNetwork && svc_.userSession) {
        svc_.docNetwork->SetParam(kWbssSessionParam, svc_.userSession->GetUserInfo().sid);
    }
}

// ---- Entering a room ----

void LiveRoomManager::EnterRoom(const EnterRoomParam& param, DataCheckRecret* secret, ResultCallback done) {
    // Every refusal below answers the caller at once and changes no state: 13 while a room is
    // being paused, 10 for a busy manager or an open room, 11 when the window is already entering.
    // Only the first also shows a tip.
    thread_.Check();
    VKLOG_INFO(kTag, kLogEnter, param.roomId.c_str(), secret != nullptr);
    if (m_bPausing) {
        PopupTip::Show(std::wstring(kTextTooFast), PopupTip::kNormal, kToastMs, nullptr);
        return Complete(done, kCodePausing, "");
    }
    if (m_bBusy || CurRoom() || m_pSettingWnd || m_bRoomEntered) return Complete(done, kCodeBusy, "");
    if (m_pMainWnd && m_pMainWnd->IsEnteringRoom()) return Complete(done, kCodeClicking, "");
    if (m_pMainWnd) {
        m_pMainWnd->ShowEnterRoomLoading(true);
        // This mark is not taken back by the steps of the chain. The pass-code entry clears it in
        // its own completion, and another caller of EnterRoom has to see to it likewise.
        m_pMainWnd->SetEnteringRoom(true);
        m_pMainWnd->ResetRoomView();
    }
    // Set before the first asynchronous step, so that a second click during the agreement check is
    // already refused. Each end of the chain has to lower it, or no room could be entered again.
    m_bBusy = true;
    m_docShareMode = 0;
    // The secret arrives as a raw pointer but is needed several answers later, so the callback
    // holds a counted reference to it.
    _CheckAgreement(
        [this, alive = alive_.Token(), param, held = Hold(secret), done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                // The chat room has not been entered yet, so there is nothing to leave: the busy
                // mark is lowered here instead of in FinishEnterRoom.
                m_bBusy = false;
                // A declined agreement has no text: no box, but the caller is answered all the same.
                ShowFailureBox(base::Utf8ToWide(text),
                               [done, code, text](int, const std::string&) { Complete(done, code, text); });
                return;
            }
            _InnerEnterRoom(param, held, [this, alive, done](int code, const std::string& text) {
                if (alive.IsValid()) FinishEnterRoom(code, text, done);
            });
        });
}

// Answers 0 when the agreement was accepted earlier or is accepted now. A failed check gives its
// code with a prefixed text for the box, and a refusal in the dialog passes on the dialog's own
// code and text.
void LiveRoomManager::_CheckAgreement(ResultCallback done) {
    if (!svc_.chatRoom) return Complete(done, kCodeRefused, "");
    svc_.chatRoom->CheckAgreement([this, alive = alive_.Token(), done](int code, std::string text, bool agreed) {
        if (!alive.IsValid()) return;
        if (code != 0) return Complete(done, code, kTextAgreementFailed + text);
        if (agreed) return Complete(done, 0, "");
        LicenseAgreeWnd* wnd = svc_.wndManager ? IWndManager::GetOrCreate<LicenseAgreeWnd>(svc_.wndManager) : nullptr;
        // Without the dialog the user can't accept, so the entry is refused instead of going on
        // unasked.
        if (!wnd) {
            VKLOG_ERROR(kTag, "%s", kLogNoAgreeWnd);
            return Complete(done, kCodeRefused, "");
        }
        wnd->Show([this, alive, done](int answer, const std::string& answerText) {
            if (answer != 0) return Complete(done, answer, answerText);
            // The acceptance is recorded on the platform; the entry goes on whatever it answers.
            if (alive.IsValid() && svc_.chatRoom) svc_.chatRoom->Agree(nullptr);
            Complete(done, 0, "");
        });
    });
}

// Runs the chat room entry, the real-name check, the quiz fee and the media room strictly in this
// order. Each step starts in the answer of the one before, and the first code other than 0 goes to
// `done` and skips the rest.
void LiveRoomManager::_InnerEnterRoom(const EnterRoomParam& param, SecretHold secret, ResultCallback done) {
    if (!svc_.chatRoom) return Complete(done, kCodeRefused, "");
    svc_.chatRoom->EnterRoom(
        param.roomId, [this, alive = alive_.Token(), param, secret, done](int code, std::string text, ChatRoomDetail*) {
            if (!alive.IsValid()) return;
            if (code != 0) return Complete(done, code, text);
            CheckRealNameVerify(
                [this, alive, param, secret, done](int code, const std::string& text) {
                    if (!alive.IsValid()) return;
                    if (code != 0) return Complete(done, code, text);
                    // The room is read again after the real-name check, since it may have been
                    // left while that was running.
                    ChatRoomDetail* room = CurRoom();
                    if (!room) return Complete(done, kCodeRefused, "");
                    // Only a pass-code entry brings a secret. Its fields are copied to the room
                    // record before the later steps, so they can be read from the room without the
                    // secret.
                    if (secret) {
                        room->liveKind = 1;
                        room->secretType = secret->secretType;
                        room->authorizeStatus = secret->authorizeStatus;
                        room->heartbeatTime = secret->heartbeatTime;
                    }
                    // The 0 is the code that the fee step hands back when the entry may go on. The
                    // room is held because the user may take long to answer the fee windows, and
                    // the record must outlive that wait.
                    _CheckLiveAnswerPay(Hold(room), param, 0,
                                        [this, alive, param, done](int code, const std::string& text) {
                                            if (!alive.IsValid()) return;
                                            if (code != 0) return Complete(done, code, text);
                                            _EnterAvRoom(param, done);
                                        });
                },
                true);
        });
}

// Decides whether a fee has to be settled before the media room. Rooms without a quiz, members who
// are neither anchor nor room admin, rooms already marked as paid and prices below 1 go straight
// on with `code`. The others need a balance, which leads to the payment or the recharge window. It
// is called again after a recharge, so it must not rely on being the first call.
void LiveRoomManager::_CheckLiveAnswerPay(RoomHold room, const EnterRoomParam& param, int code, ResultCallback done) {
    if (room->answerType == 0) return Complete(done, code, "");
    if (room->identity != Member_Anchor && room->identity != Member_RoomAdmin) return Complete(done, code, "");
    // Taken down before a quiz window may ask the user something.
    if (m_pMainWnd) m_pMainWnd->ShowEnterRoomLoading(false);
    if (room->isPayAnswer || room->answerPayPrice < 1 || !svc_.chatRoom) return Complete(done, code, "");
    svc_.chatRoom->QueryAccountBalance(
        [this, alive = alive_.Token(), room, param, code, done](int result, std::string text, int balanceFen, int) {
            if (!alive.IsValid()) return;
            if (result != 0) {
                // The balance is only advice: the entry goes on without it.
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr);
                return Complete(done, code, "");
            }
            // Compared in fen, as whole numbers: the price is held in yuan.
            const int64_t priceFen = int64_t{room->answerPayPrice} * kFenPerYuan;
            // With a price of 5 yuan, or 500 fen, a balance of 499 leads to the recharge and one
            // of exactly 500 to the payment.
            if (balanceFen < priceFen) return AskQuizRecharge(room, param, code, balanceFen, done);
            AskQuizPay(room, code, balanceFen, done);
        });
}

namespace {

// One showing of the quiz window: answered once, by the user's choice or by the window going away unanswered (a
// decline); `handedOn` marks a window closed on purpose by a step that answers later itself.
struct QuizStep {
    bool settled = false;
    // Must be set before the window is closed, because the destroy handler reads it to decide
    // whether the closing is a refusal.
    bool handedOn = false;
    ILiveRoomManager::ResultCallback done;
    // The first answer wins. The flag is raised before `done` runs, so a window destroyed during
    // that call can't answer a second time.
    void Settle(int code) {
        if (settled) return;
        settled = true;
        if (done) done(code, "");
    }
};

}  // namespace

// Offers the recharge when the balance is below the price. The entry has three ways out: a refusal
// settles it with kCodeNoPay, a failed address query leaves the window open for another try, and a
// loaded charge page leads back to _CheckLiveAnswerPay once it is closed.
void LiveRoomManager::AskQuizRecharge(RoomHold room, const EnterRoomParam& param, int code, int64_t balanceFen,
                                      ResultCallback done) {
    auto* quiz =
        GetOrCreateBox<LiveAnswerStartAnswer>(svc_.wndManager, m_pMainWnd ? m_pMainWnd->GetLiveRoomMaster() : nullptr);
    if (!quiz) {
        VKLOG_ERROR(kTag, "%s", kLogNoQuizWnd);
        return Complete(done, kCodeRefused, "");
    }
    // Shared by the window's destroy handler and the callbacks below, so whichever comes first
    // settles the entry and the others see it.
    auto step = std::make_shared<QuizStep>();
    step->done = done;
    quiz->destroyHandlers += [step] {
        if (!step->handedOn) step->Settle(kCodeNoPay);
    };
    base::WeakToken::Ref alive = alive_.Token();
    quiz->ShowRecharge(room->activityName, room->answerPayPrice, balanceFen,
                       [this, alive, room, param, code, done, step](int answer, const std::string&) {
                           if (!alive.IsValid() || step->settled) return;
                           if (answer != 1 || !svc_.chatRoom) return step->Settle(kCodeNoPay);
                           svc_.chatRoom->QueryRechargeUrl([this, alive, room, param, code, done, step](
                                                               int result, std::string text, std::string url) {
                               // If the user closed the window while the address was being asked
                               // for, the step is already settled as a refusal and the address is
                               // no longer of use.
                               if (!alive.IsValid() || step->settled) return;
                               // Looked up again instead of captured, since the window may have
                               // gone since the button was pressed.
                               auto* open = IWndManager::Find<LiveAnswerStartAnswer>(svc_.wndManager);
                               const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
                               if (result != 0) {
                                   // The failed query doesn't end the entry: the step stays
                                   // unsettled and the user can press again or close the window.
                                   if (open) open->EnableButtons(true);
                                   PopupTip::Show(text, PopupTip::kWarning, kToastMs, owner);
                                   return;
                               }
                               // The charge page answers from now on. Without this mark, closing
                               // the quiz window on the next line would settle the entry as
                               // unpaid.
                               step->handedOn = true;
                               if (open) open->Close();
                               auto* charge = svc_.wndManager ? IWndManager::GetOrCreate<ChargeRiceWnd>(
                                                                    svc_.wndManager, owner, kChargeName)
                                                              : nullptr;
                               // The quiz window is closed already and its handler keeps silent,
                               // so the refusal has to be given here or the caller would wait for
                               // ever.
                               if (!charge) return step->Settle(kCodeNoPay);
                               charge->LoadPayPage(url);
                               // The balance is checked again once the charge page is gone.
                               charge->destroyHandlers += [this, alive, room, param, code, done] {
                                   if (alive.IsValid()) _CheckLiveAnswerPay(room, param, code, done);
                               };
                           });
                       });
}

// Asks for the fee when the balance covers it. The quiz window is hidden, not closed, while the
// user confirms and the payment runs, so that it can return if the payment fails. Success settles
// the step with `code`, a refusal at either question with kCodeNoPay.
void LiveRoomManager::AskQuizPay(RoomHold room, int code, int64_t balanceFen, ResultCallback done) {
    auto* quiz =
        GetOrCreateBox<LiveAnswerStartAnswer>(svc_.wndManager, m_pMainWnd ? m_pMainWnd->GetLiveRoomMaster() : nullptr);
    if (!quiz) {
        VKLOG_ERROR(kTag, "%s", kLogNoQuizWnd);
        return Complete(done, kCodeRefused, "");
    }
    auto step = std::make_shared<QuizStep>();
    step->done = done;
    quiz->destroyHandlers += [step] {
        if (!step->handedOn) step->Settle(kCodeNoPay);
    };
    base::WeakToken::Ref alive = alive_.Token();
    quiz->ShowPay(room->activityName, room->answerPayPrice, balanceFen,
                  [this, alive, room, code, step](int answer, const std::string&) {
                      if (!alive.IsValid() || step->settled) return;
                      if (answer != 1) return step->Settle(kCodeNoPay);
                      // Marks first and closes second, which keeps the destroy handler quiet. The
                      // caller then settles the step itself with the right code.
                      auto closeQuiz = [this, step] {
                          step->handedOn = true;
                          if (auto* open = IWndManager::Find<LiveAnswerStartAnswer>(svc_.wndManager)) open->Close();
                      };
                      if (auto* open = IWndManager::Find<LiveAnswerStartAnswer>(svc_.wndManager)) {
                          open->ShowWindow(win::SW_HIDE);
                      }
                      const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
                      // A missing quiz service ends the step in the same way as a refused
                      // confirmation.
                      if (MyMsgBox::Show(owner, kTextConfirmPay, L"", 1) != 1 || !svc_.liveAnswer) {
                          closeQuiz();
                          return step->Settle(kCodeNoPay);
                      }
                      // The payment is made in fen: a price of 5 yuan is sent as 500.
                      const int priceFen = room->answerPayPrice * kFenPerYuan;
                      svc_.liveAnswer->RicePay(
                          room->roomId, room->activityId, priceFen, room->answerType != 1 ? 1 : 0,
                          [this, alive, code, step, closeQuiz](int result, std::string text) {
                              if (!alive.IsValid() || step->settled) return;
                              if (result != 0) {
                                  // A failed payment brings the hidden window back with its
                                  // buttons enabled. The step remains unsettled, so the user may
                                  // try again.
                                  if (auto* open = IWndManager::Find<LiveAnswerStartAnswer>(svc_.wndManager)) {
                                      open->ShowWindow(win::SW_SHOWNORMAL);
                                      open->EnableButtons(true);
                                  }
                                  PopupTip::Show(text, PopupTip::kWarning, kToastMs,
                                                 m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr);
                                  return;
                              }
                              closeQuiz();
                              // Hands on the code that _CheckLiveAnswerPay was given. It is 0 in
                              // an entry, so the media room comes next.
                              step->Settle(code);
                          });
                  });
}

// Enters the media room and then starts what depends on the member's role. It ends with 0 only if
// the room is still current and the user's roles don't contradict each other.
void LiveRoomManager::_EnterAvRoom(const EnterRoomParam& param, ResultCallback done) {
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.av) return Complete(done, kCodeRefused, "");
    svc_.av->EnterRoom(
        param.roomId, param.anchorId, room->identity == Member_Anchor, param.roomName, param.orgFullPath,
        param.orgFullPathCn, param.playbName, [this, alive = alive_.Token(), done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                VKLOG_WARN(kTag, kLogAvEntered, code, text.c_str());
                // The text goes to the log only. The box then takes its words from the code: 4098
                // has a sentence of its own, while a code that EntryFailureText doesn't list gives
                // the general failure text.
                return Complete(done, code, "");
            }
            VKLOG_INFO(kTag, kLogAvEntered, code, text.c_str());
            if (svc_.chatRoom) svc_.chatRoom->OnRoomEntered();
            // Read again, because the pointer from the start of the method may be stale by the
            // time the media room answers.
            ChatRoomDetail* room = CurRoom();
            if (!room) return Complete(done, kCodeRefused, "");
            // Streams announced while the media room was still being entered are pulled now.
            OpenHeldRemoteStreams();
            // Only for an anchor in a room with liveMode 0, the one value that the live list
            // doesn't mark as not being video.
            if (room->identity == Member_Anchor && room->liveMode == 0) StartCpuMonitor();
            if (room->identity == Member_Viewer && room->isSchoolLive && !IsCompanyLimit() && svc_.treasureBox) {
                svc_.treasureBox->RefreshUserLotteryInfo();
            }
            if (svc_.liveAnswerManager) svc_.liveAnswerManager->LoadLiveAnswerInfo(room->roomId);
            const std::string self = SelfId();
            // An empty own id is excluded from both tests, otherwise it would match a room without
            // a presenter.
            const bool presenting = !self.empty() && LiveAnchorId(*room) == self;
            const bool onStage =
                !self.empty() && svc_.chatRoom &&
                svc_.chatRoom->FindInVector(room->preparedViewers, self) != room->preparedViewers.end();
            // One user can't be the presenter and a prepared viewer at once. Such a record is
            // treated as broken and the entry fails.
            if (presenting && onStage) {
                VKLOG_WARN(kTag, "%s", kLogDataError);
                return Complete(done, kCodeRefused, "");
            }
            // A play left over from an earlier visit of the room ends before the page opens.
            if (presenting || onStage) {
                // The code of the stop is ignored: the entry completes with 0 even if there was
                // nothing to stop. Its answer is awaited so that the page opens only afterwards.
                return StopPlaySelfInner([done](int, const std::string& text) { Complete(done, 0, text); },
                                         Pause_Normal);
            }
            Complete(done, 0, text);
        });
}

// Picks the words of the failure box. A known code wins over the text that came with it, so 9700
// always asks for a new login. For other codes the given text is shown, or a general sentence if
// it is empty.
std::wstring LiveRoomManager::EntryFailureText(int code, const std::string& text) {
    switch (code) {
        case 11:
            return L"请在开播前10分钟之后再进入直播";
        case 12:
            return L"您无权进入直播室";
        case 4097:
            return L"进直播间失败: 增值业务查询失败";
        case 4098:
            return L"进直播间失败: 达到人数限制，请稍后重试";
        case 21:
            return L"请检查您的摄像头是否正常,请稍后重试";
        case 84:
            return L"请检查您的麦克风是否正常,请稍后重试";
        case 148:
            return L"请检查您的扬声器是否正常";
        case 3:
            return L"进直播间失败：网络异常";
        case 50:
            return L"推流失败,网络不好，请切换网络或重试";
        case 51:
            return L"拉流失败,网络不好，请切换网络或重试";
        case 8014:
            return L"直播已结束，请刷新直播列表！";
        case 9700:
            return L"进直播室失败，请重新登录";
        default:
            return text.empty() ? std::wstring(kTextEnterFailed) : base::Utf8ToWide(text);
    }
}

// Last decision of the chain. On failure the room is left and the reason shown; on success rooms
// that can't be shown here are refused, and the rest goes on to the page, after the group sync if
// a discussion is running.
void LiveRoomManager::FinishEnterRoom(int code, const std::string& text, ResultCallback done) {
    base::WeakToken::Ref alive = alive_.Token();
    // Ignores the arguments it is called with and reports the result of the entry. This lets the
    // same function serve as the completion of a pause or of a box without their codes replacing
    // the real one.
    auto finisher = [this, alive, done, code, text](int, const std::string&) {
        if (alive.IsValid()) m_bBusy = false;
        Complete(done, code, text);
    };
    if (code != 0) {
        VKLOG_WARN(kTag, kLogEntryFailed, code);
        // A declined quiz fee leaves silently.
        if (code == kCodeNoPay) return PauseLiveRoomInner(finisher, Pause_Normal);
        // The leave is started before the box opens, so the half-entered room isn't kept while the
        // user reads.
        PauseLiveRoomInner(nullptr, Pause_Normal);
        ShowFailureBox(EntryFailureText(code, text), finisher);
        return;
    }
    ChatRoomDetail* room = CurRoom();
    if (!room) return finisher(0, "");
    // Rooms this client may not show: the caller still gets 0, after the box.
    if (IsCompanyLimit() && room->identity == Member_Viewer) return RefuseEnteredRoom(kTextCompanyLimit, finisher);
    if (room->liveMode == 2) return RefuseEnteredRoom(kTextVr, finisher);
    if (room->isIdentity) return RefuseEnteredRoom(kTextIdentity, finisher);
    // Started only after the three refusals above, so a room that is turned away reports no
    // viewer.
    if (svc_.chatRoom) svc_.chatRoom->StartViewerReport(room->viewReportInterval);
    // Copied out of the room, since the sync answer comes later and the record may be gone by
    // then.
    const int discuss = room->discussStatus;
    if (discuss == Discuss_None || !svc_.groupDiscuss) {
        if (m_pMainWnd) m_pMainWnd->OnGroupDiscussStatus(discuss);
        return FillRoomPage(done);
    }
    // The page waits for the user's group, so that the discussion state is passed to the window
    // before the page is filled.
    svc_.groupDiscuss->SyncMyGroup(
        room->roomId, [this, alive, done, discuss](int code, std::string text, const std::vector<GroupDataInfo*>&) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                PauseLiveRoomInner(nullptr, Pause_Normal);
                ShowFailureBox(kTextSyncFailed, [this, alive, done, code, text](int, const std::string&) {
                    // The busy mark stays up until the box is closed, which keeps another entry
                    // from starting behind it.
                    if (alive.IsValid()) m_bBusy = false;
                    Complete(done, code, text);
                });
                return;
            }
            if (m_pMainWnd) m_pMainWnd->OnGroupDiscussStatus(discuss);
            FillRoomPage(done);
        });
}

// Leaves first and explains second, as for a failed entry. `done` runs after the box and brings
// the code it was built with.
void LiveRoomManager::RefuseEnteredRoom(const std::wstring& why, ResultCallback done) {
    PauseLiveRoomInner(nullptr, Pause_Normal);
    ShowFailureBox(why, std::move(done));
}

// Ends a successful entry: fills the window, asks for the presenter's photo, posts the opening
// messages and only then marks the room as entered. The window and the services are optional here,
// and a missing one just skips its part.
void LiveRoomManager::FillRoomPage(ResultCallback done) {
    ChatRoomDetail* room = CurRoom();
    if (!room) {
        // Left while its discussion was asked for.
        m_bBusy = false;
        return Complete(done, kCodeRefused, "");
    }
    // Only a notice, the entry goes on. Viewers get it for any quiz type and room admins for types
    // other than 1: with answerType 2 an admin sees it, with 1 not.
    if (room->answerType != 0 &&
        (room->identity == Member_Viewer || (room->identity == Member_RoomAdmin && room->answerType != 1))) {
        PopupTip::Show(std::wstring(kTextNoQuiz), PopupTip::kNormal, kQuizToastMs,
                       m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr);
    }
    const std::string live = LiveAnchorId(*room);
    if (MainWnd* wnd = m_pMainWnd) {
        wnd->ShowLiveRoom(room->roomName);
        wnd->SetMemberCount(std::to_string(room->nowPerson));
        wnd->SetGiftCount(std::to_string(room->giftCount));
        wnd->SetLikeCount(std::to_string(room->upCount));
        wnd->SetMuteAllState(room->globalMute);
        const Employee* employee = svc_.userSession ? svc_.userSession->GetCurEmployee() : nullptr;
        wnd->SetAppInfo(room->appCaption, room->roomId, employee ? employee->empId : std::string());
        wnd->SetQuestionCheckText(room->askTitle);
        wnd->SetQuestionChecked(false);
        wnd->OnRoomEntered();
        if (BitmapWnd* big = wnd->GetBigView()) big->EnableInput(false);
        IChatRoom::VideoSeqs* seats = svc_.chatRoom ? svc_.chatRoom->GetVideoSeqs(true) : nullptr;
        // Without a presenter the window gets an empty set of seats, even if the chat room still
        // knows some.
        wnd->UpdateVideoViews(live.empty() || !seats ? IChatRoom::VideoSeqs() : *seats);
        if (svc_.userSession) {
            const PersonInfo& self = svc_.userSession->GetPersonInfo();
            wnd->SetAnchorNameOnLive(self.userName);
            wnd->SetAnchorAvatarOnLive(self.localAvatar);
        }
        wnd->SetGuestAnchorName(room->liveAnchor.userName);
        if (room->identity == Member_Anchor) wnd->ShowQueAnchorButton(true);
    }
    // The presenter's photo: that of its anchor entry, else the one the room names.
    if (!live.empty() && svc_.userFiles && svc_.chatRoom) {
        auto anchor = svc_.chatRoom->FindInList(room->anchors, live);
        const std::string photo = anchor != room->anchors.end() && !anchor->userPhoto.empty()
                                      ? anchor->userPhoto
                                      : room->liveAnchor.userPhoto;
        svc_.userFiles->GetAvatar(kAvatarOriginal, base::Url(photo),
                                  [this, alive = alive_.Token()](int code, std::string, SvrFile* file) {
                                      // The photo comes after the page is shown, so window and
                                      // manager are tested again. On failure the avatar is left as
                                      // it is.
                                      if (!alive.IsValid() || !m_pMainWnd || code != 0 || !file) return;
                                      m_pMainWnd->SetGuestAnchorAvatar(file->GetLocalPath());
                                  });
    }
    if (svc_.im) {
        // The rules are posted before the stored questions, so they come first. The message is
        // created here and its reference given back after the posting.
        Im::ImMsg* rules = MakeChatRoomTextMsg(kAdminNotice, SelfId(), kAdminName, room->roomId, kTextRules);
        svc_.im->PostMsg(rules);
        rules->Release();
        auto* conversation = new Im::ConvChatRoom(room->roomId);
        // Only stored questions are posted again, other messages are passed over. Every message of
        // the result is released, including those that were skipped.
        for (Im::ImMsg* stored : svc_.im->QueryMsg(conversation)) {
            if (stored->GetContent() && stored->GetContent()->GetSituation() == Im::kSituationQuestion) {
                svc_.im->PostMsg(stored);
            }
            stored->Release();
        }
        conversation->Release();
    }
    // From here on EnterRoom refuses with kCodeBusy because of this flag, so the busy mark can
    // fall. Both change before the caller is told, which lets it act on the room at once.
    m_bRoomEntered = true;
    m_bBusy = false;
    Complete(done, 0, "");
}

// ---- Opening a room by id and pass code ----

void LiveRoomManager::OpenLiveRoom(const std::string& roomId, const std::string& passCode, bool mainWndReady,
                                   bool quitOnFailure, ResultCallback done) {
    thread_.Check();
    // The pass code is a secret: never logged.
    VKLOG_INFO(kTag, kLogOpenRoom, roomId.c_str(), mainWndReady, quitOnFailure);
    // The window has to exist before the entry starts, as the steps take their owner window and
    // their page from it. It stays hidden until the result is known.
    if (!mainWndReady) PrepareHiddenMainWnd();
    _EnterLiveRoomBySecret(
        roomId, passCode,
        [this, alive = alive_.Token(), mainWndReady, quitOnFailure, done](int code, const std::string& text) {
            // The caller is answered first. It may end the manager in that call, so the alive test
            // comes after it and not before.
            Complete(done, code, text);
            if (!alive.IsValid()) return;
            if (code != 0) {
                if (quitOnFailure) {
                    // Ends the program instead of falling back to the home page. No window is
                    // brought forward in this case.
                    if (svc_.app) svc_.app->Quit();
                    return;
                }
                if (m_pMainWnd) m_pMainWnd->ShowHomePage();
                // The room could not be entered, so the user lands on the home page with a fresh
                // list, asked for as page 1 with up to 1000 rooms.
                ShowLiveList(1, 1000, nullptr);
                BringMainWndForward();
                return;
            }
            if (!mainWndReady) BringMainWndForward();
        });
}

// Checks the pass code and then runs the normal entry with the secret it yields. A rejected code
// shows its text in a box and never reaches EnterRoom.
void LiveRoomManager::_EnterLiveRoomBySecret(const std::string& roomId, const std::string& passCode,
                                             ResultCallback done) {
    // Another entry keeps its own busy mark: this one is turned away as EnterRoom would turn it away.
    if (m_bBusy) {
        VKLOG_WARN(kTag, "%s", kLogBusySecret);
        return Complete(done, kCodeBusy, "");
    }
    if (!svc_.chatRoom) return Complete(done, kCodeRefused, "");
    m_bBusy = true;
    svc_.chatRoom->CheckSecretRole(
        roomId, passCode,
        [this, alive = alive_.Token(), roomId, done](int code, std::string text, DataCheckRecret* secret) {
            if (!alive.IsValid()) return;
            // Lowered before EnterRoom is called, which would otherwise take this mark for another
            // entry and refuse with kCodeBusy. It is also lowered on failure, since the entry ends
            // there.
            m_bBusy = false;
            if (code != 0) {
                ShowFailureBox(base::Utf8ToWide(text),
                               [done, code, text](int, const std::string&) { Complete(done, code, text); });
                return;
            }
            // Keeps the secret alive until the entry has completed. EnterRoom gets the raw pointer
            // and takes a reference of its own for its steps.
            SecretHold held = Hold(secret);
            EnterRoomParam param;
            param.roomId = roomId;
            EnterRoom(param, held.get(), [this, alive, held, done](int code, const std::string& text) mutable {
                held.reset();
                if (alive.IsValid() && m_pMainWnd) {
                    m_pMainWnd->SetEnteringRoom(false);
                    // After kCodeBusy the loading view may belong to the other entry, so it is
                    // left as it is.
                    if (code != kCodeBusy) m_pMainWnd->ShowEnterRoomLoading(false);
                }
                if (code == 0) {
                    VKLOG_INFO(kTag, kLogEntryEnd, code);
                } else {
                    VKLOG_WARN(kTag, kLogEntryEnd, code);
                }
                Complete(done, code, text);
            });
        });
}

// Makes or finds the main window, keeps it hidden and sets up what the entry relies on. It can be
// called again with the window in place: the handler and the message boxes are added only once.
void LiveRoomManager::PrepareHiddenMainWnd() {
    if (!svc_.wndManager) return;
    MainWnd* wnd = IWndManager::GetOrCreate<MainWnd>(svc_.wndManager);
    if (!wnd) {
        VKLOG_ERROR(kTag, "%s", kLogNoMainWnd);
        return;
    }
    // A window that is already known has its destroy handler. Adding it again would run the
    // handler twice when the window goes.
    if (wnd != m_pMainWnd) {
        m_pMainWnd = wnd;
        wnd->destroyHandlers += MainWndDestroyed{this};
    }
    wnd->ShowWindow(win::SW_HIDE);
    if (svc_.liveAnswerManager) svc_.liveAnswerManager->BindMainWnd();
    UpdateUserInfo();
    EnsureWbssShareWnd();
    InitializeWbss();
    if (!m_pMsgBox) m_pMsgBox = std::make_unique<MyMsgBox>(0);
    if (!m_pMsgBox2) m_pMsgBox2 = std::make_unique<MyMsgBox>(1);
}

// Does nothing without a main window, which is the case when PrepareHiddenMainWnd could not make
// one.
void LiveRoomManager::BringMainWndForward() {
    if (!m_pMainWnd) return;
    // Shown before it is activated, because PrepareHiddenMainWnd may have left it hidden.
    m_pMainWnd->ShowWindow(win::SW_SHOWNORMAL);
    win::SetActiveWindow(m_pMainWnd->GetHwnd());
}
