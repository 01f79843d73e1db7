// The viewers' luck draw: the lottery learnt from the room detail or the room notice 6300, the count-down button,
// the prize window, joining through the platform with the prize picture and the winner's notice 6301, and the
// postal address of a won prize (shared with the treasure box's goods).
#include <json/value.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomCommerce.h"
#include "Manager/Room/RoomServices.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/LiveDetailEx.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Im/IImService.h"
#include "Service/Timer/ITimer.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/CPrizeGiftWnd.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/GiftPrizeBoxes.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/Url.h"
#include "win/Window.h"

namespace {

constexpr const char* kTag = "LiveRoom";

constexpr int kToastMs = 1500;
constexpr int kTickMs = 1000;
// A draw without a time: the button is shown, but no timer is started for it.
constexpr int kNoTime = -1;
// Values of a joined lottery's prizeType. Any other value changes neither the window nor the
// count-down.
constexpr int kPrizeWon = 1;
constexpr int kPrizeNone = 3;
constexpr int kSaveAction = 1;
// Pages of the prize window, numbered apart from the prize types: type 1 shows page 2, while type
// 3 shows page 3.
constexpr int kResultPageWon = 2;
constexpr int kResultPageNone = 3;
// Appended to the temporary directory, hence the leading slash. The name is fixed, so each win
// writes to the same file and the previous picture has to go first.
constexpr const char* kPrizePicture = "/lotteryGoods.png";
constexpr const char* kCodeLotteryWin = "6301";
constexpr const char* kTextSaveFailed = "网络问题，保存地址失败";

constexpr const char* kLogLuckDraw = "luck draw %s in room %s: %d s";
constexpr const char* kLogNotInRoom = "OpenSendLuckDrawWnd: not in room";
constexpr const char* kLogOldPicture = "the old prize picture could not be removed (%s)";
constexpr const char* kLogViewerDetail = "QueryRoomDetailForViewer room:%s code:%d lottery:%d time:%d";
constexpr const char* kLogJoined = "JoinRoomLottery %s code:%d prize type:%d";
constexpr const char* kLogAddressSaved = "address saved code:%d";

win::HWND HwndOf(IRoomView* view) { return view ? view->GetHwnd() : nullptr; }

// The prize window of lottery `lotteryId` when it is open.
CPrizeGiftWnd* FindPrizeWnd(IWndManager* wnds, const std::string& lotteryId) {
    // Prize windows are grouped by type and found in the group by lottery id. A missing manager,
    // group or window, or one of another type, gives null, so callers need one test only.
    WndGroup* group = wnds ? wnds->FindGroup(IWndManager::KeyOf<CPrizeGiftWnd>()) : nullptr;
    return dynamic_cast<CPrizeGiftWnd*>(group ? group->Find(lotteryId) : nullptr);
}

// Finds an open box and creates none. The address completions use it so that a form the user has
// closed meanwhile does not come back.
template <class Box>
Box* OpenBox(IWndManager* wnds) {
    return IWndManager::Find<Box>(wnds);
}

}  // namespace

// ---- The luck draw announced ----

void RoomCommerce::QueryRoomDetailForViewer() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    IChatRoom* chatRoom = host_.Services().chatRoom;
    if (!room || !chatRoom) return;
    chatRoom->QueryRoomDetailForViewer(
        room->roomId, [this, alive = alive_.Token(), roomId = room->roomId, identity = room->identity](
                          int code, std::string text, LiveDetailEx* detail) {
            // Logged before the token test: this uses only the captured id and the answer, so it
            // works after the object has ended too.
            VKLOG_INFO(kTag, kLogViewerDetail, roomId.c_str(), code, detail ? detail->isCanLottery : 0,
                       detail ? detail->remainingTime : 0);
            if (alive.IsValid()) {
                if (code != 0) {
                    PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(host_.View()));
                } else if (detail && detail->isCanLottery == 1) {
                    // The identity is the one the user had when the query was sent. A viewer gets
                    // the running count-down; for anyone else the button is only set to its state
                    // without one.
                    if (identity == Member_Viewer) {
                        // Stored before the count-down starts, because the ticks lower this field
                        // and not the argument passed to StartLuckDrawCountdown.
                        m_luckDraw.remainingTime = detail->remainingTime;
                        m_luckDraw.lotteryId = detail->lotteryId;
                        m_luckDraw.isCanLottery = detail->isCanLottery;
                        StartLuckDrawCountdown(detail->remainingTime);
                    } else if (IRoomView* view = host_.View()) {
                        view->Toolbar().SetLuckDrawCountdown(false, detail->remainingTime);
                    }
                }
            }
            // The completion gives the detail back on every path, also after a failure or when the
            // object has ended.
            if (detail) detail->Release();
        });
}

// `seconds` sets only the first display and decides whether a timer runs; OnLuckDrawTick counts
// m_luckDraw.remainingTime. The caller must store the same value there first, or the button jumps
// at the first tick.
void RoomCommerce::StartLuckDrawCountdown(int seconds) {
    thread_.Check();
    // One count-down at a time: a second one beside it would count twice as fast and outlive its id.
    ITimer* timer = host_.Services().timer;
    if (m_lotteryTimer != 0 && timer) timer->KillTimer(m_lotteryTimer);
    m_lotteryTimer = 0;
    if (IRoomView* view = host_.View()) view->Toolbar().SetLuckDrawCountdown(true, seconds);
    if (seconds == kNoTime || !timer) return;
    m_lotteryTimer = timer->SetRepeatTimer(kTickMs, [this, alive = alive_.Token()](uint64_t) {
        if (alive.IsValid()) OnLuckDrawTick();
    });
}

// Runs once a second while the button counts. With 2 seconds stored, the button shows 2 at the
// start, then 1 and 0 on the next two ticks; the third tick finds 0, stops the timer and switches
// the count-down off. The button therefore shows 0 for about a second.
void RoomCommerce::OnLuckDrawTick() {
    if (m_luckDraw.remainingTime > 0) {
        --m_luckDraw.remainingTime;
        if (IRoomView* view = host_.View()) view->Toolbar().SetLuckDrawCountdown(true, m_luckDraw.remainingTime);
        return;
    }
    if (ITimer* timer = host_.Services().timer) timer->KillTimer(m_lotteryTimer);
    if (IRoomView* view = host_.View()) view->Toolbar().SetLuckDrawCountdown(false, m_luckDraw.remainingTime);
}

void RoomCommerce::OnLuckDrawStart(const std::string& roomId, const std::string&, const std::string& lotteryId,
                                   int seconds) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // A notice for another room, or one that reaches somebody who is not a viewer, changes
    // nothing.
    if (!room || room->roomId != roomId || room->identity != Member_Viewer) return;
    VKLOG_INFO(kTag, kLogLuckDraw, lotteryId.c_str(), roomId.c_str(), seconds);
    // Kept for the later calls: OpenSendLuckDrawWnd and CloseLuckDraw find the window by this id,
    // and GetLotteryLeftTime returns this time.
    m_luckDraw.lotteryId = lotteryId;
    m_luckDraw.remainingTime = seconds;
    IRoomView* view = host_.View();
    if (view) view->Toolbar().ShowLuckDrawButton(false);
    IWndManager* wnds = host_.Services().wndManager;
    if (!wnds) return;
    // The window opens at once and counts down itself, so no toolbar timer is started here. The
    // lottery id is its key: a repeated notice of the same lottery reaches the same window and
    // starts its count again.
    if (CPrizeGiftWnd* wnd = IWndManager::GetOrCreate<CPrizeGiftWnd>(wnds, HwndOf(view), lotteryId))
        wnd->StartCountdown(seconds);
}

void RoomCommerce::OpenSendLuckDrawWnd() {
    thread_.Check();
    // The prize window does not open while the red-packet window is there.
    if (m_pRedPacketWnd) return;
    if (!host_.CurRoom()) {
        VKLOG_INFO(kTag, "%s", kLogNotInRoom);
        return;
    }
    const RoomServices& svc = host_.Services();
    IRoomView* view = host_.View();
    CPrizeGiftWnd* wnd =
        svc.wndManager ? IWndManager::GetOrCreate<CPrizeGiftWnd>(svc.wndManager, HwndOf(view), m_luckDraw.lotteryId)
                       : nullptr;
    // The handler is added only for a window not yet remembered, so opening the same one again
    // does not pile up handlers. It clears the pointer only if that still names its own window;
    // the end of an older window must not drop a newer one.
    if (wnd && wnd != m_pPrizeGiftWnd) {
        m_pPrizeGiftWnd = wnd;
        wnd->destroyHandlers += [this, alive = alive_.Token(), wnd] {
            if (alive.IsValid() && m_pPrizeGiftWnd == wnd) m_pPrizeGiftWnd = nullptr;
        };
    }
    // The count passes from the button to the window: with 12 seconds left, the window starts at
    // 12. The button's timer has to stop as well, since its next tick would call
    // SetLuckDrawCountdown and bring the count-down back on the toolbar.
    if (wnd) wnd->StartCountdown(m_luckDraw.remainingTime);
    if (m_lotteryTimer != 0 && svc.timer) svc.timer->KillTimer(m_lotteryTimer);
    m_lotteryTimer = 0;
    if (view) view->Toolbar().ShowLuckDrawButton(false);
}

int RoomCommerce::GetLotteryLeftTime() {
    thread_.Check();
    // The number the ticks lower, so up to a second old while the button counts, and -1 for a draw
    // announced without a time.
    return m_luckDraw.remainingTime;
}

void RoomCommerce::CloseLuckDraw() {
    thread_.Check();
    const RoomServices& svc = host_.Services();
    if (m_lotteryTimer != 0 && svc.timer) svc.timer->KillTimer(m_lotteryTimer);
    m_lotteryTimer = 0;
    if (IRoomView* view = host_.View()) view->Toolbar().ShowLuckDrawButton(false);
    // An empty id means that no lottery was learnt, so there is no window to look for.
    if (m_luckDraw.lotteryId.empty()) return;
    WndGroup* group = svc.wndManager ? svc.wndManager->FindGroup(IWndManager::KeyOf<CPrizeGiftWnd>()) : nullptr;
    // Looked up without creating, so closing a draw whose window is not open does nothing more.
    // The stored lottery itself stays in m_luckDraw.
    if (IWnd* wnd = group ? group->Find(m_luckDraw.lotteryId) : nullptr) wnd->Close();
}

// ---- Joining ----

void RoomCommerce::JoinRoomLottery(const std::string& lotteryId, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // Without a room nothing is joined and nobody is told.
    IChatRoom* chatRoom = host_.Services().chatRoom;
    if (!room || !chatRoom) return;
    chatRoom->JoinRoomLottery(
        room->roomId, lotteryId,
        [this, alive = alive_.Token(), lotteryId, done](int code, std::string text, LiveRoomLottery* prize) {
            // OnLotteryJoined only borrows the prize; the release follows directly, so whatever is
            // needed later must be copied there.
            if (alive.IsValid()) OnLotteryJoined(lotteryId, code, text, prize, done);
            if (prize) prize->Release();
        });
}

// `done` runs only at the end of the winning path, with code 0 and the winning statement id as its
// text. A failed join is reported by a toast and a draw without a prize by the window's page, both
// without calling `done`.
void RoomCommerce::OnLotteryJoined(const std::string& lotteryId, int code, const std::string& text,
                                   LiveRoomLottery* prize, const ResultCallback& done) {
    VKLOG_INFO(kTag, kLogJoined, lotteryId.c_str(), code, prize ? prize->prizeType : 0);
    // A success code without a prize object is handled like a failure, as there is nothing to
    // show.
    if (code != 0 || !prize) {
        PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(host_.View()));
        return;
    }
    const RoomServices& svc = host_.Services();
    if (prize->prizeType == kPrizeNone) {
        // The page is shown only if the window is still open. A win below creates the window when
        // needed, so that the user sees it even after closing the window.
        if (CPrizeGiftWnd* wnd = FindPrizeWnd(svc.wndManager, lotteryId)) wnd->ShowResultPage(kResultPageNone);
        // A further tick would switch the button's count-down on again after the result, so the
        // timer stops before the button is reset.
        if (svc.timer) svc.timer->KillTimer(m_lotteryTimer);
        if (IRoomView* view = host_.View()) view->Toolbar().SetLuckDrawCountdown(false, m_luckDraw.remainingTime);
        return;
    }
    if (prize->prizeType != kPrizeWon) return;
    // Copied because the prize is released when this method returns.
    m_lottery.winningStatementId = prize->winningStatementId;
    m_lottery.prizeName = prize->prizeName;
    // Without the app service the path is empty; then both the removal and the download are
    // skipped, and the result page appears without a downloaded picture.
    const std::string path = svc.app ? svc.app->GetTempDir() + kPrizePicture : std::string();
    CPrizeGiftWnd* wnd = svc.wndManager
                             ? IWndManager::GetOrCreate<CPrizeGiftWnd>(svc.wndManager, HwndOf(host_.View()), lotteryId)
                             : nullptr;
    // The name itself goes, never what a link there points at; the download writes a new file and renames it over.
    if (!path.empty() && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        // A missing file is the normal case of a first win and is not logged. Any other failure is
        // only logged, and the win is still shown.
        VKLOG_WARN(kTag, kLogOldPicture, std::strerror(errno));
    }
    if (prize->isBroadcast == 1) BroadcastLotteryWin(prize->prizeName);
    if (svc.httpClient && !path.empty()) {
        // The completion ignores the result code and tests whether the file exists. That works
        // because the old picture was removed above: a failed download leaves no file, and the
        // picture of an earlier prize is not shown for this one.
        svc.httpClient->Download(
            base::Url(prize->prizePicUrl), std::string(), path,
            [this, alive = alive_.Token(), lotteryId, path](int, const std::string&) {
                if (!alive.IsValid() || ::access(path.c_str(), F_OK) != 0) return;
                // The window is touched only in the posted step. The token is tested again there,
                // because the object can end while that step waits.
                host_.PostUi([this, alive, lotteryId, path] {
                    if (!alive.IsValid()) return;
                    // Found again by lottery id instead of capturing `wnd`, which the user may
                    // have closed during the download.
                    if (CPrizeGiftWnd* open = FindPrizeWnd(host_.Services().wndManager, lotteryId))
                        open->SetPrizeImage(path);
                });
            },
            nullptr, -1);
    }
    // Does not wait for the picture, which SetPrizeImage adds when it arrives.
    if (wnd) wnd->ShowResultPage(kResultPageWon);
    if (svc.timer) svc.timer->KillTimer(m_lotteryTimer);
    if (IRoomView* view = host_.View()) view->Toolbar().SetLuckDrawCountdown(false, m_luckDraw.remainingTime);
    // Last, so the result page is up and the count-down has stopped before the caller acts on the
    // statement id.
    Complete(done, 0, prize->winningStatementId);
}

void RoomCommerce::BroadcastLotteryWin(const std::string& prizeName) {
    const ChatRoomDetail* room = host_.CurRoom();
    const RoomServices& svc = host_.Services();
    if (!room || !svc.im) return;
    // The keys are the notice's format as sent, mixed case included; changing their spelling
    // changes what the receivers get. Without a user session the name is sent empty.
    Json::Value notice(Json::objectValue);
    notice["RoomId"] = room->roomId;
    notice["prizeName"] = prizeName;
    notice["userName"] = svc.userSession ? svc.userSession->GetPersonInfo().userName : std::string();
    svc.im->SendRoomNotify(room->roomId, kCodeLotteryWin, notice);
}

// ---- The prize's address ----

void RoomCommerce::OpenGiftAddressWnd(const std::string& statementId) {
    thread_.Check();
    const RoomServices& svc = host_.Services();
    // Comes before the check of the id, so a call with an empty statement id still closes the
    // full-screen viewer.
    if (auto* viewer = svc.wndManager ? IWndManager::Find<FullScreenViewerWnd>(svc.wndManager) : nullptr)
        viewer->Close();
    if (statementId.empty() || !svc.treasureBox) return;
    // The code is ignored because the last address only fills the form in advance: when none comes
    // back, the form opens empty.
    svc.treasureBox->QueryLastestAddress(
        [this, alive = alive_.Token(), statementId](int, std::string, winnerInfo* address) {
            if (!alive.IsValid()) return;
            // The prize window stays until the answer is there and is then replaced by the form.
            // It may have closed by itself meanwhile, in which case its destroy handler has
            // cleared the pointer.
            if (m_pPrizeGiftWnd) m_pPrizeGiftWnd->Close();
            ShowAddressForm(statementId, address);
        });
}

void RoomCommerce::ShowAddressForm(const std::string& statementId, winnerInfo* address) {
    IRoomView* view = host_.View();
    toolkit::SWindow* master = view ? view->GetLiveRoomMaster() : nullptr;
    auto* form = GetOrCreateBox<GiftReceiveAddress>(host_.Services().wndManager, master);
    if (!form) return;
    // Stands in for a missing address, so that Init gets empty fields. It lives only until this
    // method returns.
    const winnerInfo empty;
    const winnerInfo& a = address ? *address : empty;
    // The flag is true while a kind of treasure box is set, as the same form serves the goods won
    // from a box.
    form->Init(
        a.receiverName, a.receiverPhoneNum, a.receiverAddressArea, a.receiverAddressDetail, m_goldBoxType != 0,
        [this, alive = alive_.Token(), statementId](int action, const std::string& name, const std::string& phone,
                                                    const std::string& area, const std::string& detail) {
            if (!alive.IsValid()) return;
            const RoomServices& svc = host_.Services();
            // Any action other than saving counts as putting it off: nothing is sent, and a box
            // about adding the address later appears.
            if (action != kSaveAction) {
                IRoomView* view = host_.View();
                toolkit::SWindow* parent = view ? view->GetLiveRoomMaster() : nullptr;
                if (auto* later = GetOrCreateBox<GiftMsgBoxAddAddressLater>(svc.wndManager, parent))
                    later->ShowWithCallback([](int, const std::string&) {});
                return;
            }
            // Tested before the save control is disabled; otherwise the control would stay locked
            // with no answer coming to unlock it.
            if (!svc.treasureBox) return;
            // One save at a time: the form's save control waits for the answer.
            if (auto* open = OpenBox<GiftReceiveAddress>(svc.wndManager)) open->EnableSave(false);
            // The captured statement id ties the address to the prize the form was opened for,
            // even if another prize is won while it is open.
            svc.treasureBox->SaveReceiveAddress(statementId, name, phone, area, detail,
                                                [this, alive](int code, const std::string&) {
                                                    if (alive.IsValid()) OnAddressSaved(code);
                                                });
        });
}

void RoomCommerce::OnAddressSaved(int code) {
    VKLOG_INFO(kTag, kLogAddressSaved, code);
    // The user may have closed the form while the save was running, so it is looked up now and
    // each use below allows for null.
    auto* form = OpenBox<GiftReceiveAddress>(host_.Services().wndManager);
    if (code != 0) {
        PopupTip::Show(kTextSaveFailed, PopupTip::kWarning, kToastMs, form ? form->GetHwnd() : nullptr);
        // Undoes the EnableSave(false) made before the save. What the user typed stays in the open
        // form for the next try.
        if (form) form->EnableSave(true);
        return;
    }
    // The form goes first, so the finish box does not appear beside a form that could be saved
    // again.
    if (form) form->Close();
    IRoomView* view = host_.View();
    toolkit::SWindow* master = view ? view->GetLiveRoomMaster() : nullptr;
    if (auto* finished = GetOrCreateBox<GiftMsgBoxFinishAddress>(host_.Services().wndManager, master)) finished->Show();
}
