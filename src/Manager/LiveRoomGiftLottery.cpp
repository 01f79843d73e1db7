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
#include "Manager/LiveRoomManager.h"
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
// Passed as the number of seconds, this still shows the toolbar button but starts no timer. Zero
// is different: the timer runs, and its first tick ends the draw.
constexpr int kNoTime = -1;
constexpr int kPrizeWon = 1;
// The join answer is sorted by these two types: 1 opens the winner's path, 3 the page for no
// prize, and any other value is logged and then ignored.
constexpr int kPrizeNone = 3;
constexpr int kSaveAction = 1;
constexpr int kResultPageWon = 2;
constexpr int kResultPageNone = 3;
// The leading slash matters because the name is appended straight to the temp directory: "/tmp/x"
// becomes "/tmp/x/lotteryGoods.png". Every draw uses this one name, so a new picture takes the
// place of the last.
constexpr const char* kPrizePicture = "/lotteryGoods.png";
constexpr const char* kCodeLotteryWin = "6301";
constexpr const char* kTextSaveFailed = "网络问题，保存地址失败";

constexpr const char* kLogLuckDraw = "luck draw %s in room %s: %d s";
constexpr const char* kLogNotInRoom = "OpenSendLuckDrawWnd: not in room";
constexpr const char* kLogOldPicture = "the old prize picture could not be removed (%s)";
constexpr const char* kLogViewerDetail = "QueryRoomDetailForViewer room:%s code:%d lottery:%d time:%d";
constexpr const char* kLogJoined = "JoinRoomLottery %s code:%d prize type:%d";
constexpr const char* kLogAddressSaved = "address saved code:%d";

// Gives a null handle when there is no main window, so callers can pass the result on without a
// test of their own.
win::HWND HwndOf(IRoomView* wnd) { return wnd ? wnd->GetHwnd() : nullptr; }

// The prize window of lottery `lotteryId` when it is open.
CPrizeGiftWnd* FindPrizeWnd(IWndManager* wnds, const std::string& lotteryId) {
    WndGroup* group = wnds ? wnds->FindGroup(IWndManager::KeyOf<CPrizeGiftWnd>()) : nullptr;
    // The cast gives null both for a missing window and for one of another type, so a single null
    // test is enough for callers.
    return dynamic_cast<CPrizeGiftWnd*>(group ? group->Find(lotteryId) : nullptr);
}

template <class Box>
Box* OpenBox(IWndManager* wnds) {
    return IWndManager::Find<Box>(wnds);
}

}  // namespace

// ---- The luck draw announced ----

void LiveRoomManager::QueryRoomDetailForViewer() {
    // The answer may arrive after the manager is gone, so the callback works from copies of the
    // room id and identity and touches members only once the alive token has been checked. The
    // identity is the one held when the query was sent.
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    svc_.chatRoom->QueryRoomDetailForViewer(
        room->roomId, [this, alive = alive_.Token(), roomId = room->roomId, identity = room->identity](
                          int code, std::string text, LiveDetailEx* detail) {
            VKLOG_INFO(kTag, kLogViewerDetail, roomId.c_str(), code, detail ? detail->isCanLottery : 0,
                       detail ? detail->remainingTime : 0);
            if (alive.IsValid()) {
                if (code != 0) {
                    PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(m_pMainWnd));
                } else if (detail && detail->isCanLottery == 1) {
                    if (identity == Member_Viewer) {
                        // Stored before the count-down starts, because the ticks count down this
                        // member and not the number passed to StartLuckDrawCountdown.
                        m_luckDraw.remainingTime = detail->remainingTime;
                        m_luckDraw.lotteryId = detail->lotteryId;
                        m_luckDraw.isCanLottery = detail->isCanLottery;
                        StartLuckDrawCountdown(detail->remainingTime);
                    } else if (m_pMainWnd) {
                        // Anyone who is not a viewer gets the button switched off, and the draw is
                        // not stored for them.
                        m_pMainWnd->Toolbar().SetLuckDrawCountdown(false, detail->remainingTime);
                    }
                }
            }
            // Stands outside the alive check so that the detail is released even when the manager
            // no longer exists. Nothing may read it after this.
            if (detail) detail->Release();
        });
}

// Shows the button at once and then lets a repeating timer call OnLuckDrawTick every second. The
// caller must have put the same number into m_luckDraw.remainingTime first.
void LiveRoomManager::StartLuckDrawCountdown(int seconds) {
    thread_.Check();
    // One count-down at a time: a second one beside it would count twice as fast and outlive its id.
    if (m_lotteryTimer != 0 && svc_.timer) svc_.timer->KillTimer(m_lotteryTimer);
    m_lotteryTimer = 0;
    if (m_pMainWnd) m_pMainWnd->Toolbar().SetLuckDrawCountdown(true, seconds);
    if (seconds == kNoTime || !svc_.timer) return;
    m_lotteryTimer = svc_.timer->SetRepeatTimer(kTickMs, [this, alive = alive_.Token()](uint64_t) {
        if (alive.IsValid()) OnLuckDrawTick();
    });
}

// Lowers the stored time and shows it, and ends the draw only on a tick that already finds zero.
// Starting from 3, the ticks show 2, 1 and 0, and the fourth one stops the timer and switches the
// button off.
void LiveRoomManager::OnLuckDrawTick() {
    if (m_luckDraw.remainingTime > 0) {
        --m_luckDraw.remainingTime;
        if (m_pMainWnd) m_pMainWnd->Toolbar().SetLuckDrawCountdown(true, m_luckDraw.remainingTime);
        return;
    }
    if (svc_.timer) svc_.timer->KillTimer(m_lotteryTimer);
    if (m_pMainWnd) m_pMainWnd->Toolbar().SetLuckDrawCountdown(false, m_luckDraw.remainingTime);
}

void LiveRoomManager::OnLuckDrawStart(const std::string& roomId, const std::string&, const std::string& lotteryId,
                                      int seconds) {
    const ChatRoomDetail* room = CurRoom();
    // A notice for another room, or one that reaches somebody who is not a viewer, changes
    // nothing.
    if (!room || room->roomId != roomId || room->identity != Member_Viewer) return;
    VKLOG_INFO(kTag, kLogLuckDraw, lotteryId.c_str(), roomId.c_str(), seconds);
    m_luckDraw.lotteryId = lotteryId;
    m_luckDraw.remainingTime = seconds;
    // The prize window opened below shows the count-down itself, so the toolbar button is hidden.
    if (m_pMainWnd) m_pMainWnd->Toolbar().ShowLuckDrawButton(false);
    if (!svc_.wndManager) return;
    // The lottery id is the window's key, which is how FindPrizeWnd finds this same window again
    // when the join answer or the picture arrives.
    if (CPrizeGiftWnd* wnd = IWndManager::GetOrCreate<CPrizeGiftWnd>(svc_.wndManager, HwndOf(m_pMainWnd), lotteryId))
        wnd->StartCountdown(seconds);
}

void LiveRoomManager::OpenSendLuckDrawWnd() {
    thread_.Check();
    // While m_pRedPacketWnd is set, the prize window is not opened and the toolbar count-down
    // keeps running.
    if (m_pRedPacketWnd) return;
    if (!CurRoom()) {
        VKLOG_INFO(kTag, "%s", kLogNotInRoom);
        return;
    }
    CPrizeGiftWnd* wnd = svc_.wndManager ? IWndManager::GetOrCreate<CPrizeGiftWnd>(svc_.wndManager, HwndOf(m_pMainWnd),
                                                                                   m_luckDraw.lotteryId)
                                         : nullptr;
    // The window may already be the remembered one. The handler is added only when the pointer
    // changes, so opening the same window twice does not stack handlers.
    if (wnd && wnd != m_pPrizeGiftWnd) {
        m_pPrizeGiftWnd = wnd;
        wnd->destroyHandlers += [this, alive = alive_.Token(), wnd] {
            // The comparison keeps an older window that closes late from clearing the pointer to a
            // newer one.
            if (alive.IsValid() && m_pPrizeGiftWnd == wnd) m_pPrizeGiftWnd = nullptr;
        };
    }
    if (wnd) wnd->StartCountdown(m_luckDraw.remainingTime);
    // The window has just been given the remaining seconds and counts from here on, so the
    // toolbar's timer is stopped and its button hidden.
    if (m_lotteryTimer != 0 && svc_.timer) svc_.timer->KillTimer(m_lotteryTimer);
    m_lotteryTimer = 0;
    if (m_pMainWnd) m_pMainWnd->Toolbar().ShowLuckDrawButton(false);
}

// ---- Joining ----

void LiveRoomManager::JoinRoomLottery(const std::string& lotteryId, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    // Without a room nothing is joined and nobody is told.
    if (!room || !svc_.chatRoom) return;
    svc_.chatRoom->JoinRoomLottery(
        room->roomId, lotteryId,
        [this, alive = alive_.Token(), lotteryId, done](int code, std::string text, LiveRoomLottery* prize) {
            if (alive.IsValid()) OnLotteryJoined(lotteryId, code, text, prize, done);
            // The prize lives only until here, so whatever OnLotteryJoined leaves for later must
            // be copied out of it, as the download callback does with its strings.
            if (prize) prize->Release();
        });
}

void LiveRoomManager::OnLotteryJoined(const std::string& lotteryId, int code, const std::string& text,
                                      LiveRoomLottery* prize, const ResultCallback& done) {
    VKLOG_INFO(kTag, kLogJoined, lotteryId.c_str(), code, prize ? prize->prizeType : 0);
    if (code != 0 || !prize) {
        PopupTip::Show(text, PopupTip::kWarning, kToastMs, HwndOf(m_pMainWnd));
        return;
    }
    if (prize->prizeType == kPrizeNone) {
        // Only a window that is still open gets the no-prize page; none is created for it.
        if (CPrizeGiftWnd* wnd = FindPrizeWnd(svc_.wndManager, lotteryId)) wnd->ShowResultPage(kResultPageNone);
        if (svc_.timer) svc_.timer->KillTimer(m_lotteryTimer);
        if (m_pMainWnd) m_pMainWnd->Toolbar().SetLuckDrawCountdown(false, m_luckDraw.remainingTime);
        return;
    }
    if (prize->prizeType != kPrizeWon) return;
    m_lottery.winningStatementId = prize->winningStatementId;
    m_lottery.prizeName = prize->prizeName;
    // Without the app service the path stays empty, which skips both the removal and the download.
    // The result page is still shown, only without a picture.
    const std::string path = svc_.app ? svc_.app->GetTempDir() + kPrizePicture : std::string();
    CPrizeGiftWnd* wnd = svc_.wndManager
                             ? IWndManager::GetOrCreate<CPrizeGiftWnd>(svc_.wndManager, HwndOf(m_pMainWnd), lotteryId)
                             : nullptr;
    // The name itself goes, never what a link there points at; the download writes a new file and renames it over.
    if (!path.empty() && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        VKLOG_WARN(kTag, kLogOldPicture, std::strerror(errno));
    }
    if (prize->isBroadcast == 1) BroadcastLotteryWin(prize->prizeName);
    if (svc_.httpClient && !path.empty()) {
        svc_.httpClient->Download(
            base::Url(prize->prizePicUrl), std::string(), path,
            [this, alive = alive_.Token(), lotteryId, path](int, const std::string&) {
                // The result code is ignored; the file being there is what counts.
                if (!alive.IsValid() || ::access(path.c_str(), F_OK) != 0) return;
                // The window is touched only from the posted task. By then the manager may be gone
                // or the window closed, so the token is checked again and the window looked up by
                // id, not kept as a pointer.
                PostUi([this, alive, lotteryId, path] {
                    if (!alive.IsValid()) return;
                    if (CPrizeGiftWnd* open = FindPrizeWnd(svc_.wndManager, lotteryId)) open->SetPrizeImage(path);
                });
            },
            nullptr, -1);
    }
    // Does not wait for the picture, which is set later if it arrives.
    if (wnd) wnd->ShowResultPage(kResultPageWon);
    if (svc_.timer) svc_.timer->KillTimer(m_lotteryTimer);
    if (m_pMainWnd) m_pMainWnd->Toolbar().SetLuckDrawCountdown(false, m_luckDraw.remainingTime);
    Complete(done, 0, prize->winningStatementId);
}

// Sends the win to the room as notice 6301. JSON keys are case-sensitive, so "RoomId" and the
// others must stay spelt as the receivers read them. Without a user session the name is sent
// empty.
void LiveRoomManager::BroadcastLotteryWin(const std::string& prizeName) {
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.im) return;
    Json::Value notice(Json::objectValue);
    notice["RoomId"] = room->roomId;
    notice["prizeName"] = prizeName;
    notice["userName"] = svc_.userSession ? svc_.userSession->GetPersonInfo().userName : std::string();
    svc_.im->SendRoomNotify(room->roomId, kCodeLotteryWin, notice);
}

// ---- The prize's address ----

void LiveRoomManager::OpenGiftAddressWnd(const std::string& statementId) {
    thread_.Check();
    if (auto* viewer = svc_.wndManager ? IWndManager::Find<FullScreenViewerWnd>(svc_.wndManager) : nullptr)
        viewer->Close();
    if (statementId.empty() || !svc_.treasureBox) return;
    svc_.treasureBox->QueryLastestAddress(
        [this, alive = alive_.Token(), statementId](int, std::string, winnerInfo* address) {
            if (!alive.IsValid()) return;
            // Closed only once the answer is here, just before the form takes its place. The
            // answer's code is not looked at: without an address the form simply opens blank.
            if (m_pPrizeGiftWnd) m_pPrizeGiftWnd->Close();
            ShowAddressForm(statementId, address);
        });
}

void LiveRoomManager::ShowAddressForm(const std::string& statementId, winnerInfo* address) {
    toolkit::SWindow* master = m_pMainWnd ? m_pMainWnd->GetLiveRoomMaster() : nullptr;
    auto* form = GetOrCreateBox<GiftReceiveAddress>(svc_.wndManager, master);
    if (!form) return;
    // Stands in for a missing address, so that the form's fields start empty. It must be declared
    // here, because the reference below may point at it until the function ends.
    const winnerInfo empty;
    const winnerInfo& a = address ? *address : empty;
    form->Init(
        a.receiverName, a.receiverPhoneNum, a.receiverAddressArea, a.receiverAddressDetail, m_goldBoxType != 0,
        [this, alive = alive_.Token(), statementId](int action, const std::string& name, const std::string& phone,
                                                    const std::string& area, const std::string& detail) {
            if (!alive.IsValid()) return;
            // Any action but saving counts as putting the address off: nothing is sent, and a box
            // about adding it later appears. Its callback has nothing to do.
            if (action != kSaveAction) {
                toolkit::SWindow* parent = m_pMainWnd ? m_pMainWnd->GetLiveRoomMaster() : nullptr;
                if (auto* later = GetOrCreateBox<GiftMsgBoxAddAddressLater>(svc_.wndManager, parent))
                    later->ShowWithCallback([](int, const std::string&) {});
                return;
            }
            if (!svc_.treasureBox) return;
            // One save at a time: the form's save control waits for the answer.
            if (auto* open = OpenBox<GiftReceiveAddress>(svc_.wndManager)) open->EnableSave(false);
            svc_.treasureBox->SaveReceiveAddress(statementId, name, phone, area, detail,
                                                 [this, alive](int code, const std::string&) {
                                                     if (alive.IsValid()) OnAddressSaved(code);
                                                 });
        });
}

void LiveRoomManager::OnAddressSaved(int code) {
    VKLOG_INFO(kTag, kLogAddressSaved, code);
    // The form is looked up again because the user may have closed it while the save was running;
    // the rest copes with null.
    auto* form = OpenBox<GiftReceiveAddress>(svc_.wndManager);
    if (code != 0) {
        PopupTip::Show(kTextSaveFailed, PopupTip::kWarning, kToastMs, form ? form->GetHwnd() : nullptr);
        // After a failure the form stays open and its save control, switched off before the
        // request, works again, so the user can retry. After a success the form closes and the
        // finish box follows.
        if (form) form->EnableSave(true);
        return;
    }
    if (form) form->Close();
    toolkit::SWindow* master = m_pMainWnd ? m_pMainWnd->GetLiveRoomMaster() : nullptr;
    if (auto* finished = GetOrCreateBox<GiftMsgBoxFinishAddress>(svc_.wndManager, master)) finished->Show();
}
