// The live list and the way into a room: the list page with its covers, and the entry from a list tile or from a
// room id and pass code — the live agreement, the chat room with the real-name check, the quiz fee, the media room —
// ending in one completion: the filled room page, or a failure box and a clean leave of the half-entered room.
#include "Manager/Room/RoomEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Manager/ILiveAnswerManager.h"
#include "Manager/IWndManager.h"
#include "Manager/Room/RoomServices.h"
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
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "UI/View/LiveRoomViewData2.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "whiteboard/IDocNetwork.h"
#include "win/WindowState.h"

namespace {

constexpr const char* kTag = "LiveRoom";

// Toast times are in milliseconds. The quiz notice stays twice as long as the others, 3000 against
// 1500.
constexpr int kToastMs = 1500;
constexpr int kQuizToastMs = 3000;
// Turns the quiz price, held in whole yuan, into the fen used for the balance and the payment: a
// price of 30 becomes 3000.
constexpr int kFenPerYuan = 100;
constexpr int kWbssSessionParam = 3;
constexpr int kAvatarOriginal = 0;
constexpr int kAdminNotice = 4;

// Codes the entry makes itself.
constexpr int kCodeRefused = 1;
// The busy, clicking and pausing codes are answered before an entry has begun, so they go straight
// to the caller and never pass through EntryFailureText. That matters for 11, which has a
// different meaning in its table.
constexpr int kCodeBusy = 10;
constexpr int kCodeClicking = 11;
constexpr int kCodePausing = 13;
// Marks a quiz fee the user turned down. FinishEnterRoom tests for this value to leave the room
// without a failure box, so a step that should end quietly has to answer with exactly this code.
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
constexpr const char* kLogNoAgreeWnd = "the agreement dialog could not be made";
constexpr const char* kLogNoQuizWnd = "the quiz window could not be made";

// One counted reference to `record` for as long as the holder lives (none for null).
template <class Record>
std::shared_ptr<Record> Hold(Record* record) {
    // The extra reference is taken before the holder exists and given back by its deleter, so the
    // caller's own reference is untouched. Records handed to a callback can be kept this way for
    // later asynchronous steps.
    if (record) record->AddRef();
    return std::shared_ptr<Record>(record, [](Record* r) {
        // A shared_ptr built with a custom deleter runs it even for a null pointer, so the test is
        // needed for Hold(nullptr), the normal case for an entry without a pass code.
        if (r) r->Release();
    });
}

}  // namespace

RoomEntry::RoomEntry(IRoomHost& host) : host_(host) {}

RoomEntry::~RoomEntry() = default;

// An empty callback is allowed throughout the entry and simply ignored here. Lambdas that do not
// capture this call the method too, so it has to stay static: they may run after the RoomEntry is
// gone.
void RoomEntry::Complete(const ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

bool RoomEntry::IsEnteringRoom() const { return entering_; }

// EnterRoom sets the mark when a view exists, and the pass code path clears it in its own
// completion. Any other entry keeps it until this call; until then EnterRoom answers kCodeClicking
// once its earlier guards let it through.
void RoomEntry::EndEntering() { entering_ = false; }

// ---- The live list ----

void RoomEntry::ShowLiveList(int page, int size, ResultCallback) {
    // Leaves the current room if there is one, then asks for a page of rooms. The result callback
    // has no name because it is never run: callers learn of the outcome only through the list
    // view.
    thread_.Check();
    VKLOG_INFO(kTag, kLogList, page, size);
    if (host_.IsOpeningDevices()) {
        PopupTip::Show(std::wstring(kTextTooFast), PopupTip::kNormal, kToastMs, nullptr);
        return;
    }
    // A second request is dropped while one is running. The flag goes up just before the query and
    // comes down at the end of OnLiveListLoaded, so each new way out between those points must
    // clear it as well.
    if (listLoading_) return;
    if (ChatRoomDetail* room = host_.CurRoom()) {
        if (host_.IsBusy()) return;
        VKLOG_INFO(kTag, "%s", kLogListPause);
        // The rating is offered before LeaveRoom because it needs the room record, which is passed
        // by reference here. The leave is not waited for: its callback only logs, and the list
        // query starts straight after it.
        host_.OfferRatingBeforeLeave(*room);
        host_.LeaveRoom([](int code, const std::string& text) { VKLOG_INFO(kTag, kLogListPaused, code, text.c_str()); },
                        Pause_Normal);
    }
    host_.ClearApplyPending();
    listLoading_ = true;
    if (IRoomView* view = host_.View()) {
        view->List().ShowListLoadFailed(false);
        view->List().ShowListRefreshing(true);
    }
    if (!host_.Services().chatRoom) {
        listLoading_ = false;
        return;
    }
    host_.Services().chatRoom->QueryLiveRooms(
        page, size, [this, alive = alive_.Token()](int code, std::string, std::vector<ChatRoomDetailByAnchor*> rooms) {
            if (alive.IsValid()) OnLiveListLoaded(code, rooms);
        });
}

// Turns the platform's entries into list tiles, shows them, then fetches the covers one by one. A
// failed load takes the same path: the list is replaced by whatever rooms came with it, and the
// failure mark is set afterwards.
void RoomEntry::OnLiveListLoaded(int code, const std::vector<ChatRoomDetailByAnchor*>& rooms) {
    const std::string self = host_.SelfId();
    const bool bankrupt = host_.IsFerrand() != 0;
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
        tile->isMyRoom =
            !self.empty() && host_.Services().chatRoom->FindInList(entry->anchors, self) != entry->anchors.end();
        // Mode 0 is the only one counted as video here: liveMode 0 gives false, while 1 and 2 both
        // give true.
        tile->isNotVideo = entry->liveMode >= 1;
        tile->orgFullPath = entry->orgFullPath;
        tile->orgFullPathCn = entry->orgFullPathCn;
        tile->platform = entry->platform;
        // A bankrupt user keeps only the own rooms that are bankrupt too.
        if (bankrupt && !(tile->isMyRoom && entry->isBankrupt)) {
            // A filtered tile never reaches the vector, so the loop that releases the shown tiles
            // would miss it. For a bankrupt user, an own room that is not bankrupt is dropped
            // here, and so is a bankrupt room of somebody else.
            tile->Release();
            continue;
        }
        tiles.push_back(tile);
    }
    VKLOG_INFO(kTag, kLogListLoaded, code, static_cast<int>(rooms.size()), static_cast<int>(tiles.size()));
    if (IRoomView* view = host_.View()) {
        view->List().SetLiveList(tiles);
        view->List().ShowListRefreshing(false);
        if (code != 0) view->List().ShowListLoadFailed(true);
    }
    for (LiveRoomViewData2* tile : tiles) {
        if (host_.Services().userFiles) {
            // Held by the completion itself, so a completion dropped unrun (the program ending) still lets it go.
            host_.Services().userFiles->DownloadFile(
                kCoverCategory, base::Url(tile->coverUrl),
                [this, alive = alive_.Token(), held = Hold(tile)](int, std::string, SvrFile* file) {
                    // The tile is filled in even when the RoomEntry is gone, because the lambda's
                    // own reference keeps it valid. Only the view update needs this object, so the
                    // token is tested after these writes. Without a file the path becomes empty.
                    held->coverLoaded = 1;
                    held->coverPath = file ? file->GetLocalPath() : std::string();
                    if (!alive.IsValid()) return;
                    if (IRoomView* view = host_.View()) view->List().SetLiveItemCover(held.get());
                },
                nullptr);
        }
        // Gives up the reference that came with creating the tile. It must come after the download
        // is started, since Hold takes its own reference from a tile that has to be alive at that
        // moment.
        tile->Release();
    }
    listLoading_ = false;
    // The session id is passed on after every finished list load, failed ones included, so the
    // document network follows the session that is current at that time.
    if (host_.Services().docNetwork && host_.Services().userSession) {
        host_.Services().docNetwork->SetParam(kWbssSessionParam, host_.Services().userSession->GetUserInfo().sid);
    }
}

// ---- Entering a room ----

void RoomEntry::EnterRoom(const EnterRoomParam& param, DataCheckRecret* secret, ResultCallback done) {
    // Runs the entry as a chain of callbacks: agreement, then _InnerEnterRoom with its steps, then
    // FinishEnterRoom. Each link tests the alive token first, since the object may be destroyed
    // while a reply is pending; in that case the caller gets no answer.
    thread_.Check();
    VKLOG_INFO(kTag, kLogEnter, param.roomId.c_str(), secret != nullptr);
    if (host_.IsPausing()) {
        PopupTip::Show(std::wstring(kTextTooFast), PopupTip::kNormal, kToastMs, nullptr);
        return Complete(done, kCodePausing, "");
    }
    // Refuses without any message while another operation runs, a room is open or the settings
    // window exists. CurRoom and RoomEntered are both asked because a room record exists well
    // before the page is filled and RoomEntered is set.
    if (host_.IsBusy() || host_.CurRoom() || host_.SettingWnd() || host_.RoomEntered())
        return Complete(done, kCodeBusy, "");
    // The entry the user started is kept while the main window shows it.
    if (host_.View() && entering_) return Complete(done, kCodeClicking, "");
    if (IRoomView* view = host_.View()) {
        view->List().ShowEnterRoomLoading(true);
        // Set only together with a view, matching the guard above, which also looks at the mark
        // only when a view exists.
        entering_ = true;
        view->ResetRoomView();
    }
    // From here on each ending has to clear the busy mark: the agreement failure below, the
    // finisher in FinishEnterRoom, its discussion failure, or FillRoomPage. A path that forgets it
    // would make EnterRoom answer kCodeBusy from then on.
    host_.SetBusy(true);
    host_.ResetDocShareMode();
    // The parameters are copied and the secret gets its own reference, because both are used again
    // after several replies and the caller's objects may be gone by then.
    _CheckAgreement(
        [this, alive = alive_.Token(), param, held = Hold(secret), done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                // Nothing has been entered at this point, so there is no room to leave. The
                // caller's answer waits for the box completion.
                host_.SetBusy(false);
                // A declined agreement has no text: no box, but the caller is answered all the same.
                host_.ShowFailureBoxThen(base::Utf8ToWide(text),
                                         [done, code, text](int, const std::string&) { Complete(done, code, text); });
                return;
            }
            _InnerEnterRoom(param, held, [this, alive, done](int code, const std::string& text) {
                if (alive.IsValid()) FinishEnterRoom(code, text, done);
            });
        });
}

// Answers 0 when the agreement is already accepted or is accepted now in the dialog. A failed
// query answers its own code with a prefixed text that can be shown as it is; a missing service or
// dialog answers kCodeRefused with no text.
void RoomEntry::_CheckAgreement(ResultCallback done) {
    if (!host_.Services().chatRoom) return Complete(done, kCodeRefused, "");
    host_.Services().chatRoom->CheckAgreement(
        [this, alive = alive_.Token(), done](int code, std::string text, bool agreed) {
            if (!alive.IsValid()) return;
            if (code != 0) return Complete(done, code, kTextAgreementFailed + text);
            if (agreed) return Complete(done, 0, "");
            LicenseAgreeWnd* wnd = host_.Services().wndManager
                                       ? IWndManager::GetOrCreate<LicenseAgreeWnd>(host_.Services().wndManager)
                                       : nullptr;
            if (!wnd) {
                VKLOG_ERROR(kTag, "%s", kLogNoAgreeWnd);
                return Complete(done, kCodeRefused, "");
            }
            // The answer is passed on without testing the token, because the completion given by
            // EnterRoom tests its own. Only the Agree call touches this object and so needs the
            // test here.
            wnd->Show([this, alive, done](int answer, const std::string& answerText) {
                if (answer != 0) return Complete(done, answer, answerText);
                // The acceptance is recorded on the platform; the entry goes on whatever it answers.
                if (alive.IsValid() && host_.Services().chatRoom) host_.Services().chatRoom->Agree(nullptr);
                Complete(done, 0, "");
            });
        });
}

// Enters the chat room first, then checks the real name, settles the quiz fee and enters the media
// room last. Once the first step has succeeded, a later failure leaves a half-entered room, which
// FinishEnterRoom leaves for all of them.
void RoomEntry::_InnerEnterRoom(const EnterRoomParam& param, SecretHold secret, ResultCallback done) {
    if (!host_.Services().chatRoom) return Complete(done, kCodeRefused, "");
    host_.Services().chatRoom->EnterRoom(
        param.roomId, [this, alive = alive_.Token(), param, secret, done](int code, std::string text, ChatRoomDetail*) {
            if (!alive.IsValid()) return;
            if (code != 0) return Complete(done, code, text);
            host_.CheckRealNameVerify(
                [this, alive, param, secret, done](int code, const std::string& text) {
                    if (!alive.IsValid()) return;
                    if (code != 0) return Complete(done, code, text);
                    // The record is read again from the host instead of being taken from the chat
                    // room's reply, since the room may have been left while the real-name check
                    // was open.
                    ChatRoomDetail* room = host_.CurRoom();
                    if (!room) return Complete(done, kCodeRefused, "");
                    // These fields come from the pass code check, so they can be copied only now
                    // that the chat room has produced its record. An entry without a secret leaves
                    // the record's own values alone.
                    if (secret) {
                        room->liveKind = 1;
                        room->secretType = secret->secretType;
                        room->authorizeStatus = secret->authorizeStatus;
                        room->heartbeatTime = secret->heartbeatTime;
                    }
                    // The room is held by reference count because the quiz windows can stay open
                    // for a long time, and their callbacks read the price and ids even if the host
                    // has dropped the room meanwhile. The 0 is the code answered when no fee is
                    // due.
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

// Decides whether a quiz fee is due and which window to show. It runs once per entry and again
// each time the charge page closes, so it must be repeatable; code is handed through unchanged and
// becomes the success answer.
void RoomEntry::_CheckLiveAnswerPay(RoomHold room, const EnterRoomParam& param, int code, ResultCallback done) {
    if (room->answerType == 0) return Complete(done, code, "");
    // Only the anchor and the room admin are asked for the fee. Everybody else goes on to the
    // media room, even when the room has a quiz.
    if (room->identity != Member_Anchor && room->identity != Member_RoomAdmin) return Complete(done, code, "");
    // The loading display is taken away before a quiz window can appear. This also happens when
    // the next test finds the fee paid or the price below 1.
    if (IRoomView* view = host_.View()) view->List().ShowEnterRoomLoading(false);
    if (room->isPayAnswer || room->answerPayPrice < 1 || !host_.Services().chatRoom) return Complete(done, code, "");
    host_.Services().chatRoom->QueryAccountBalance(
        [this, alive = alive_.Token(), room, param, code, done](int result, std::string text, int balanceFen, int) {
            if (!alive.IsValid()) return;
            if (result != 0) {
                // The balance is only advice: the entry goes on without it.
                IRoomView* view = host_.View();
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, view ? view->GetDialogOwner() : nullptr);
                return Complete(done, code, "");
            }
            // Compared in fen, as whole numbers: the price is held in yuan.
            const int64_t priceFen = int64_t{room->answerPayPrice} * kFenPerYuan;
            // With a price of 30 the limit is 3000 fen: a balance of 2999 leads to the recharge
            // window, while exactly 3000 is enough and leads to the payment window.
            if (balanceFen < priceFen) return AskQuizRecharge(room, param, code, balanceFen, done);
            AskQuizPay(room, code, balanceFen, done);
        });
}

namespace {

// One showing of the quiz window: answered once, by the user's choice or by the window going away unanswered (a
// decline); `handedOn` marks a window closed on purpose by a step that answers later itself.
struct QuizStep {
    bool settled = false;
    bool handedOn = false;
    IRoomEntry::ResultCallback done;
    // The flag is set before the callback runs, because the callback may itself close the quiz
    // window. The destroy handler then calls Settle again and finds the step already answered.
    void Settle(int code) {
        if (settled) return;
        settled = true;
        if (done) done(code, "");
    }
};

}  // namespace

// Shows the price and the short balance, and opens the charge page if the user agrees. Paying
// there does not answer the step directly: closing the page starts _CheckLiveAnswerPay again,
// which decides from the new balance.
void RoomEntry::AskQuizRecharge(RoomHold room, const EnterRoomParam& param, int code, int64_t balanceFen,
                                ResultCallback done) {
    IRoomView* view = host_.View();
    auto* quiz =
        GetOrCreateBox<LiveAnswerStartAnswer>(host_.Services().wndManager, view ? view->GetLiveRoomMaster() : nullptr);
    if (!quiz) {
        VKLOG_ERROR(kTag, "%s", kLogNoQuizWnd);
        return Complete(done, kCodeRefused, "");
    }
    // Shared by the destroy handler and the button callbacks, which may outlive each other.
    // Whichever comes first answers the caller, and the others see settled and do nothing.
    auto step = std::make_shared<QuizStep>();
    step->done = done;
    quiz->destroyHandlers += [step] {
        if (!step->handedOn) step->Settle(kCodeNoPay);
    };
    base::WeakToken::Ref alive = alive_.Token();
    quiz->ShowRecharge(
        room->activityName, room->answerPayPrice, balanceFen,
        [this, alive, room, param, code, done, step](int answer, const std::string&) {
            // A window closed while the recharge address is being fetched has already answered
            // kCodeNoPay through its destroy handler. The same test in the reply below keeps the
            // charge page from opening after that.
            if (!alive.IsValid() || step->settled) return;
            if (answer != 1 || !host_.Services().chatRoom) return step->Settle(kCodeNoPay);
            host_.Services().chatRoom->QueryRechargeUrl(
                [this, alive, room, param, code, done, step](int result, std::string text, std::string url) {
                    if (!alive.IsValid() || step->settled) return;
                    // The window is looked up again instead of keeping the earlier pointer, which
                    // could be stale after the wait.
                    auto* open = IWndManager::Find<LiveAnswerStartAnswer>(host_.Services().wndManager);
                    IRoomView* view = host_.View();
                    const win::HWND owner = view ? view->GetDialogOwner() : nullptr;
                    // The step stays unsettled and the window stays open, so the user can try
                    // again or close it, which counts as declining.
                    if (result != 0) {
                        if (open) open->EnableButtons(true);
                        PopupTip::Show(text, PopupTip::kWarning, kToastMs, owner);
                        return;
                    }
                    // Must be set before Close, otherwise the destroy handler would report a
                    // declined fee while the charge page is about to open.
                    step->handedOn = true;
                    if (open) open->Close();
                    auto* charge = host_.Services().wndManager ? IWndManager::GetOrCreate<ChargeRiceWnd>(
                                                                     host_.Services().wndManager, owner, kChargeName)
                                                               : nullptr;
                    // With handedOn set, the closed quiz window no longer answers for the step, so
                    // the refusal has to be given here or the entry would never end.
                    if (!charge) return step->Settle(kCodeNoPay);
                    charge->LoadPayPage(url);
                    // The balance is checked again once the charge page is gone.
                    charge->destroyHandlers += [this, alive, room, param, code, done] {
                        if (alive.IsValid()) _CheckLiveAnswerPay(room, param, code, done);
                    };
                });
        });
}

// Takes the fee from a sufficient balance after a second confirmation. Success answers the code
// handed in, declining answers kCodeNoPay, and a failed payment answers nothing yet but brings the
// window back.
void RoomEntry::AskQuizPay(RoomHold room, int code, int64_t balanceFen, ResultCallback done) {
    IRoomView* view = host_.View();
    auto* quiz =
        GetOrCreateBox<LiveAnswerStartAnswer>(host_.Services().wndManager, view ? view->GetLiveRoomMaster() : nullptr);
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
    quiz->ShowPay(
        room->activityName, room->answerPayPrice, balanceFen,
        [this, alive, room, code, step](int answer, const std::string&) {
            if (!alive.IsValid() || step->settled) return;
            if (answer != 1) return step->Settle(kCodeNoPay);
            // Closes the window without letting its destroy handler answer. Each caller of this
            // lambda therefore has to call Settle itself right afterwards.
            auto closeQuiz = [this, step] {
                step->handedOn = true;
                if (auto* open = IWndManager::Find<LiveAnswerStartAnswer>(host_.Services().wndManager)) open->Close();
            };
            // Hidden, not closed, while the confirmation is open: closing would count as a
            // decline, and the window is needed again if the payment fails.
            if (auto* open = IWndManager::Find<LiveAnswerStartAnswer>(host_.Services().wndManager)) {
                open->ShowWindow(win::SW_HIDE);
            }
            IRoomView* view = host_.View();
            const win::HWND owner = view ? view->GetDialogOwner() : nullptr;
            if (MyMsgBox::Show(owner, kTextConfirmPay, L"", 1) != 1 || !host_.Services().liveAnswer) {
                closeQuiz();
                return step->Settle(kCodeNoPay);
            }
            const int priceFen = room->answerPayPrice * kFenPerYuan;
            // The price goes over in fen, so 30 yuan is sent as 3000. The last argument is 0 for
            // answerType 1 and 1 for any other type; type 0 does not come this far, since
            // _CheckLiveAnswerPay has sent it on.
            host_.Services().liveAnswer->RicePay(
                room->roomId, room->activityId, priceFen, room->answerType != 1 ? 1 : 0,
                [this, alive, code, step, closeQuiz](int result, std::string text) {
                    if (!alive.IsValid() || step->settled) return;
                    // The step is left open on purpose, so the user can press the button again or
                    // close the window to decline.
                    if (result != 0) {
                        if (auto* open = IWndManager::Find<LiveAnswerStartAnswer>(host_.Services().wndManager)) {
                            open->ShowWindow(win::SW_SHOWNORMAL);
                            open->EnableButtons(true);
                        }
                        IRoomView* view = host_.View();
                        PopupTip::Show(text, PopupTip::kWarning, kToastMs, view ? view->GetDialogOwner() : nullptr);
                        return;
                    }
                    closeQuiz();
                    step->Settle(code);
                });
        });
}

// Enters the media room as the last network step, then starts what depends on being inside. The
// record is read again after the reply because the room may have been left meanwhile.
void RoomEntry::_EnterAvRoom(const EnterRoomParam& param, ResultCallback done) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().av) return Complete(done, kCodeRefused, "");
    host_.Services().av->EnterRoom(
        param.roomId, param.anchorId, room->identity == Member_Anchor, param.roomName, param.orgFullPath,
        param.orgFullPathCn, param.playbName, [this, alive = alive_.Token(), done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                VKLOG_WARN(kTag, kLogAvEntered, code, text.c_str());
                // The media text goes only to the log. With an empty text, EntryFailureText picks
                // the message by code, such as the camera text for 21, and uses the general one
                // for codes it does not list.
                return Complete(done, code, "");
            }
            VKLOG_INFO(kTag, kLogAvEntered, code, text.c_str());
            if (host_.Services().chatRoom) host_.Services().chatRoom->OnRoomEntered();
            ChatRoomDetail* room = host_.CurRoom();
            if (!room) return Complete(done, kCodeRefused, "");
            // Streams announced while the media room was still being entered are pulled now.
            host_.OpenHeldStreams();
            if (room->identity == Member_Anchor && room->liveMode == 0) host_.StartCpuWatch();
            // The lottery data is loaded only for viewers of a school live, and not when the
            // company limit applies, since FinishEnterRoom will turn such a viewer out again.
            if (room->identity == Member_Viewer && room->isSchoolLive && !host_.IsCompanyLimit() &&
                host_.Services().treasureBox) {
                host_.Services().treasureBox->RefreshUserLotteryInfo();
            }
            if (host_.Services().liveAnswerManager)
                host_.Services().liveAnswerManager->LoadLiveAnswerInfo(room->roomId);
            const std::string self = host_.SelfId();
            // The empty test matters: with no user id and no live anchor, two empty strings would
            // compare equal and the user would be taken for the presenter.
            const bool presenting = !self.empty() && host_.LiveAnchorId(*room) == self;
            const bool onStage =
                !self.empty() && host_.Services().chatRoom &&
                host_.Services().chatRoom->FindInVector(room->preparedViewers, self) != room->preparedViewers.end();
            // One user cannot be the presenter and a prepared viewer at once. Such a record is
            // treated as unusable, and the entry ends as refused.
            if (presenting && onStage) {
                VKLOG_WARN(kTag, "%s", kLogDataError);
                return Complete(done, kCodeRefused, "");
            }
            // A play left over from an earlier visit of the room ends before the page opens.
            if (presenting || onStage) {
                return host_.StopOwnPlay([done](int, const std::string& text) { Complete(done, 0, text); },
                                         Pause_Normal);
            }
            Complete(done, 0, text);
        });
}

// A listed code has a fixed message that wins over the platform's text, so 8014 reads the same
// whatever came with it. Other codes show the given text, or the general failure line when it is
// empty, as with kCodeRefused.
std::wstring RoomEntry::EntryFailureText(int code, const std::string& text) {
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

// The one place where an entry that got past the agreement ends. Failures leave the room and show
// a box, rooms this client cannot show are refused, and the rest go on to FillRoomPage, after a
// discussion sync if one is needed.
void RoomEntry::FinishEnterRoom(int code, const std::string& text, ResultCallback done) {
    base::WeakToken::Ref alive = alive_.Token();
    // Ignores its own arguments and answers the code and text captured here. This is why a refused
    // room still reports 0, and why one function serves both as leave callback and as box
    // callback. Busy is cleared only when it runs.
    auto finisher = [this, alive, done, code, text](int, const std::string&) {
        if (alive.IsValid()) host_.SetBusy(false);
        Complete(done, code, text);
    };
    if (code != 0) {
        VKLOG_WARN(kTag, kLogEntryFailed, code);
        // A declined quiz fee leaves silently.
        if (code == kCodeNoPay) return host_.LeaveRoom(finisher, Pause_Normal);
        // The leave is started without waiting and the box follows at once. Busy stays set until
        // the box completes, so no new entry can start behind it.
        host_.LeaveRoom(nullptr, Pause_Normal);
        host_.ShowFailureBoxThen(EntryFailureText(code, text), finisher);
        return;
    }
    ChatRoomDetail* room = host_.CurRoom();
    if (!room) return finisher(0, "");
    // Rooms this client may not show: the caller still gets 0, after the box.
    if (host_.IsCompanyLimit() && room->identity == Member_Viewer)
        return RefuseEnteredRoom(kTextCompanyLimit, finisher);
    if (room->liveMode == 2) return RefuseEnteredRoom(kTextVr, finisher);
    if (room->isIdentity) return RefuseEnteredRoom(kTextIdentity, finisher);
    // Comes after the refusals above, so no viewer report is started for a room that is left again
    // at once.
    if (host_.Services().chatRoom) host_.Services().chatRoom->StartViewerReport(room->viewReportInterval);
    // Copied because the reply below may come after the room record is gone.
    const int discuss = room->discussStatus;
    if (discuss == Discuss_None || !host_.Services().groupDiscuss) {
        if (IRoomView* view = host_.View()) view->Toolbar().OnGroupDiscussStatus(discuss);
        return FillRoomPage(done);
    }
    // The user's group must be known before the page opens. If the sync fails the room is left,
    // and the caller gets the sync's code, not 0.
    host_.Services().groupDiscuss->SyncMyGroup(
        room->roomId, [this, alive, done, discuss](int code, std::string text, const std::vector<GroupDataInfo*>&) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                host_.LeaveRoom(nullptr, Pause_Normal);
                host_.ShowFailureBoxThen(kTextSyncFailed, [this, alive, done, code, text](int, const std::string&) {
                    if (alive.IsValid()) host_.SetBusy(false);
                    Complete(done, code, text);
                });
                return;
            }
            if (IRoomView* view = host_.View()) view->Toolbar().OnGroupDiscussStatus(discuss);
            FillRoomPage(done);
        });
}

// Used for rooms that were entered correctly but cannot be shown here. The passed completion
// clears the busy mark, so it has to be the finisher and not the caller's bare callback.
void RoomEntry::RefuseEnteredRoom(const std::wstring& why, ResultCallback done) {
    host_.LeaveRoom(nullptr, Pause_Normal);
    host_.ShowFailureBoxThen(why, std::move(done));
}

// Fills the page from the room record, posts the rules and stored questions, and only then marks
// the room as entered. It clears the busy mark itself on both ways out, since it is given the
// caller's callback and not the finisher.
void RoomEntry::FillRoomPage(ResultCallback done) {
    ChatRoomDetail* room = host_.CurRoom();
    if (!room) {
        // Left while its discussion was asked for.
        host_.SetBusy(false);
        return Complete(done, kCodeRefused, "");
    }
    // Viewers are told for any quiz type, room admins only when the type is not 1, and the anchor
    // never. With answerType 1 an admin sees nothing; with 2 the notice appears. It is only a
    // hint, and the page still opens.
    if (room->answerType != 0 &&
        (room->identity == Member_Viewer || (room->identity == Member_RoomAdmin && room->answerType != 1))) {
        PopupTip::Show(std::wstring(kTextNoQuiz), PopupTip::kNormal, kQuizToastMs,
                       host_.View() ? host_.View()->GetHwnd() : nullptr);
    }
    const std::string live = host_.LiveAnchorId(*room);
    if (IRoomView* view = host_.View()) {
        view->ShowLiveRoom(room->roomName);
        view->Header().SetMemberCount(std::to_string(room->nowPerson));
        view->Header().SetGiftCount(std::to_string(room->giftCount));
        view->Header().SetLikeCount(std::to_string(room->upCount));
        view->Chat().SetMuteAllState(room->globalMute);
        const Employee* employee =
            host_.Services().userSession ? host_.Services().userSession->GetCurEmployee() : nullptr;
        view->Header().SetAppInfo(room->appCaption, room->roomId, employee ? employee->empId : std::string());
        view->Chat().SetQuestionCheckText(room->askTitle);
        view->Chat().SetQuestionChecked(false);
        view->Toolbar().OnRoomEntered();
        if (BitmapWnd* big = view->Seats().GetBigView()) big->EnableInput(false);
        IChatRoom::VideoSeqs* seats =
            host_.Services().chatRoom ? host_.Services().chatRoom->GetVideoSeqs(true) : nullptr;
        // Without a live anchor an empty set is passed, which keeps seats from an earlier state
        // off the page.
        view->Seats().UpdateVideoViews(live.empty() || !seats ? IChatRoom::VideoSeqs() : *seats);
        if (host_.Services().userSession) {
            const PersonInfo& self = host_.Services().userSession->GetPersonInfo();
            view->Header().SetAnchorNameOnLive(self.userName);
            view->Header().SetAnchorAvatarOnLive(self.localAvatar);
        }
        view->Header().SetGuestAnchorName(room->liveAnchor.userName);
        if (room->identity == Member_Anchor) view->Toolbar().ShowQueAnchorButton(true);
    }
    // The presenter's photo: that of its anchor entry, else the one the room names.
    if (!live.empty() && host_.Services().userFiles && host_.Services().chatRoom) {
        auto anchor = host_.Services().chatRoom->FindInList(room->anchors, live);
        // The test against end() must come first, as the live anchor may be missing from the list
        // and the iterator could not be read. A listed anchor with an empty photo also falls back
        // to the room's own.
        const std::string photo = anchor != room->anchors.end() && !anchor->userPhoto.empty()
                                      ? anchor->userPhoto
                                      : room->liveAnchor.userPhoto;
        host_.Services().userFiles->GetAvatar(kAvatarOriginal, base::Url(photo),
                                              [this, alive = alive_.Token()](int code, std::string, SvrFile* file) {
                                                  if (!alive.IsValid() || code != 0 || !file) return;
                                                  if (IRoomView* view = host_.View())
                                                      view->Header().SetGuestAnchorAvatar(file->GetLocalPath());
                                              });
    }
    if (host_.Services().im) {
        // The rules are posted as a chat message from the admin name before the stored messages
        // are read. The reference from making the message is released once it has been posted.
        Im::ImMsg* rules = MakeChatRoomTextMsg(kAdminNotice, host_.SelfId(), kAdminName, room->roomId, kTextRules);
        host_.Services().im->PostMsg(rules);
        rules->Release();
        auto* conversation = new Im::ConvChatRoom(room->roomId);
        // QueryMsg hands over one reference per message, so each is released, whether posted or
        // not. Only questions are posted again; other stored messages stay out of the page.
        for (Im::ImMsg* stored : host_.Services().im->QueryMsg(conversation)) {
            if (stored->GetContent() && stored->GetContent()->GetSituation() == Im::kSituationQuestion) {
                host_.Services().im->PostMsg(stored);
            }
            stored->Release();
        }
        conversation->Release();
    }
    // Set before busy is cleared, so that EnterRoom's guard always finds at least one of the two
    // marks, also when the callback below starts something new.
    host_.SetRoomEntered(true);
    host_.SetBusy(false);
    Complete(done, 0, "");
}

// ---- Opening a room by id and pass code ----

void RoomEntry::OpenLiveRoom(const std::string& roomId, const std::string& passCode, bool mainWndReady,
                             bool quitOnFailure, ResultCallback done) {
    // Enters a room without the list: the pass code is checked first, then the normal entry runs.
    // If the main window is not ready it is prepared hidden and brought forward at the end, unless
    // a failure is meant to quit the program.
    thread_.Check();
    // The pass code is a secret: never logged.
    VKLOG_INFO(kTag, kLogOpenRoom, roomId.c_str(), mainWndReady, quitOnFailure);
    if (!mainWndReady) host_.PrepareHiddenMainWnd();
    _EnterLiveRoomBySecret(
        roomId, passCode,
        [this, alive = alive_.Token(), mainWndReady, quitOnFailure, done](int code, const std::string& text) {
            // The caller is answered first, even if this object is gone. The token is tested after
            // that, because the callback itself may destroy it.
            Complete(done, code, text);
            if (!alive.IsValid()) return;
            if (code != 0) {
                if (quitOnFailure) {
                    if (host_.Services().app) host_.Services().app->Quit();
                    return;
                }
                if (IRoomView* view = host_.View()) view->ShowHomePage();
                // A failed entry falls back to the home page and the first page of the list,
                // asking for up to 1000 rooms. The window is brought forward even if it was ready
                // before, unlike after a success.
                ShowLiveList(1, 1000, nullptr);
                BringMainWndForward();
                return;
            }
            if (!mainWndReady) BringMainWndForward();
        });
}

void RoomEntry::_EnterLiveRoomBySecret(const std::string& roomId, const std::string& passCode, ResultCallback done) {
    // Another entry keeps its own busy mark: this one is turned away as EnterRoom would turn it away.
    if (host_.IsBusy()) {
        VKLOG_WARN(kTag, "%s", kLogBusySecret);
        return Complete(done, kCodeBusy, "");
    }
    if (!host_.Services().chatRoom) return Complete(done, kCodeRefused, "");
    // Keeps other entries out while the pass code is checked. It must be cleared in the reply
    // before EnterRoom is called, or EnterRoom would turn away this very entry as busy.
    host_.SetBusy(true);
    host_.Services().chatRoom->CheckSecretRole(
        roomId, passCode,
        [this, alive = alive_.Token(), roomId, done](int code, std::string text, DataCheckRecret* secret) {
            if (!alive.IsValid()) return;
            host_.SetBusy(false);
            if (code != 0) {
                host_.ShowFailureBoxThen(base::Utf8ToWide(text),
                                         [done, code, text](int, const std::string&) { Complete(done, code, text); });
                return;
            }
            // The record is kept from here until the entry's completion resets it. EnterRoom takes
            // a further reference of its own, so the two lifetimes do not depend on each other.
            SecretHold held = Hold(secret);
            EnterRoomParam param;
            param.roomId = roomId;
            EnterRoom(param, held.get(), [this, alive, held, done](int code, const std::string& text) mutable {
                held.reset();
                if (alive.IsValid()) {
                    entering_ = false;
                    IRoomView* view = host_.View();
                    // On kCodeBusy the loading display is left alone, because it may belong to the
                    // operation that caused the refusal. Any other result, success included, takes
                    // it away.
                    if (view && code != kCodeBusy) view->List().ShowEnterRoomLoading(false);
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

// The window is shown before it is activated, since it may still be hidden from
// PrepareHiddenMainWnd. Without a view there is nothing to bring forward.
void RoomEntry::BringMainWndForward() {
    IRoomView* view = host_.View();
    if (!view) return;
    view->ShowWindow(win::SW_SHOWNORMAL);
    win::SetActiveWindow(view->GetHwnd());
}
