// Sign-in in the room: the window of the host side (switch, count, duration and the signed members) and of the
// audience (one click to sign in), switching it on the platform with the room notice that tells every client, the
// notice's handling at each client, and the anchor's lottery window.
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Module/ModuleManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/LotteryItem.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/LiveLotteryWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/SignInWnd.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "win/WindowState.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr int kToastMs = 1500;
constexpr int kRefreshMs = 30000;
// Passed to StartTiming where no sign-in is running. It differs from 0, which OnSignInSwitched
// uses for a sign-in that begins right now.
constexpr int kNoTiming = -1;
// Sent back by the member query when the sign-in is closed on the platform, although the room here
// still says it is open. It gets a text of its own instead of the general query failure.
constexpr int kCodeSignInClosed = 9;
// The platform's answer when the sign-in is open already: the switch is told to the room all the same.
constexpr int kCodeAlreadyOpen = -34;
// The chat line of a signed-in member.
constexpr int kSituationSignedIn = 8;

constexpr const char* kActionSignIn = "签到";
constexpr const wchar_t* kTextNotOpen = L"签到未开启";
constexpr const wchar_t* kTextQueryFailed = L"查询签到信息失败";
constexpr const char* kTipSwitchOff = "主播尚未开签到功能";
constexpr const wchar_t* kAskSignIn = L"主播已打开签到，是否签到？";
constexpr const wchar_t* kTitleSignIn = L"签到";
constexpr const char* kTextSignInFailed = "签到失败";
constexpr const char* kTextSignedIn = "签到了";
constexpr const char* kLogSwitched = "OnSignInSwitched room:%s open:%d";

}  // namespace

// With the sign-in open, the platform is asked first and the window appears with the answer, so a
// failed query shows a message and no window. With it closed, the audience gets a tip and the host
// side gets the window in its closed state, ready to switch the sign-in on.
void LiveRoomManager::OpenSignInWnd(bool hostSide) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    // A live answer round can block the sign-in; the check is told which action was wanted and
    // says itself whether to stop.
    if (m_pMainWnd && m_pMainWnd->CheckLiveAnswerBlocking(room, kActionSignIn, m_pMainWnd->GetHwnd())) return;
    if (room->signInOpen) {
        svc_.chatRoom->QuerySignedUsers(
            room->roomId,
            [this, alive = alive_.Token(), hostSide](int code, std::string, int signedCount, int /*total*/,
                                                     int duration, bool ownSigned, std::vector<MemAskData*>& list) {
                if (!alive.IsValid()) return;
                const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
                if (code == kCodeSignInClosed) {
                    MyMsgBox::Show(owner, kTextNotOpen, L"", 0);
                    return;
                }
                if (code != 0) {
                    MyMsgBox::Show(owner, kTextQueryFailed, L"", 0);
                    return;
                }
                // The answer comes later, when the room may have been left or its switch changed.
                // The room is therefore read again, and the window is filled from its present
                // state.
                const ChatRoomDetail* now = CurRoom();
                SignInWnd* wnd = now ? GetSignInWnd(hostSide) : nullptr;
                if (wnd) FillSignInWnd(wnd, hostSide, now->signInOpen, signedCount, duration, ownSigned, list);
            });
        return;
    }
    if (!hostSide) {
        if (m_pMainWnd) m_pMainWnd->ShowSignInTip(kTipSwitchOff, true);
        return;
    }
    SignInWnd* wnd = GetSignInWnd(true);
    if (!wnd) return;
    // The closed state: nobody signed, no running time, host controls, switch off. It is set field
    // by field because a window found open may still show an earlier round.
    wnd->SetSignedCount(0);
    wnd->StartTiming(kNoTiming);
    wnd->ShowAnchorMode(true);
    wnd->SetSignInOpen(false);
    win::SetFocus(wnd->GetHwnd());
}

// Returns the open window or creates one. The refresh timer is set just where the window is
// created for the host side, so finding an open window does not start a second one. Null comes
// back without a window manager or if creation fails.
SignInWnd* LiveRoomManager::GetSignInWnd(bool hostSide) {
    if (!svc_.wndManager) return nullptr;
    if (auto* open = IWndManager::Find<SignInWnd>(svc_.wndManager)) return open;
    auto* wnd = IWndManager::GetOrCreate<SignInWnd>(svc_.wndManager);
    if (!wnd || !hostSide || !svc_.timer) return wnd;
    const base::WeakToken::Ref alive = alive_.Token();
    // The host side's list of signed members follows the platform while the window lives and the switch is on.
    const uint64_t timer = svc_.timer->SetRepeatTimer(kRefreshMs, [this, alive](uint64_t) {
        if (!alive.IsValid() || !svc_.chatRoom) return;
        const ChatRoomDetail* room = CurRoom();
        auto* open = IWndManager::Find<SignInWnd>(svc_.wndManager);
        // A tick looks up room and window anew and asks nothing while the switch is off. The timer
        // keeps running, so refreshing resumes within 30000 ms once the switch is on again.
        if (!room || !open || !open->IsSignInOpen()) return;
        svc_.chatRoom->QuerySignedUsers(
            room->roomId, [this, alive](int code, std::string, int signedCount, int, int duration, bool ownSigned,
                                        std::vector<MemAskData*>& list) {
                // A failed refresh is passed over in silence: the window keeps the last figures
                // and the next tick tries again.
                if (!alive.IsValid() || code != 0) return;
                const ChatRoomDetail* now = CurRoom();
                auto* shown = IWndManager::Find<SignInWnd>(svc_.wndManager);
                if (now && shown) FillSignInWnd(shown, true, now->signInOpen, signedCount, duration, ownSigned, list);
            });
    });
    // Looked up when the window goes: the window may outlive the controller's hold on the timer service.
    wnd->destroyHandlers += [timer] {
        if (ITimer* timers = Get<ITimer>()) timers->KillTimer(timer);
    };
    return wnd;
}

// Puts one answer of QuerySignedUsers into the window. Count, time and member list go to both
// sides; the host side also gets the switch state, the audience whether they have signed
// themselves. The window pointer must not be null.
void LiveRoomManager::FillSignInWnd(SignInWnd* wnd, bool hostSide, bool signOpen, int signedCount, int duration,
                                    bool ownSigned, const std::vector<MemAskData*>& list) {
    wnd->SetSignedCount(signedCount);
    wnd->StartTiming(duration);
    wnd->ShowAnchorMode(hostSide);
    if (hostSide) {
        wnd->SetSignInOpen(signOpen);
    } else {
        wnd->SetSigned(ownSigned);
    }
    wnd->SetSignedList(list);
    win::SetFocus(wnd->GetHwnd());
}

// Changes the switch on the platform and, once that worked, sends the room message. The window is
// not touched here: it changes in OnSignInSwitched when the notice arrives.
void LiveRoomManager::SwitchSignIn(bool open) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    const std::string roomId = room->roomId;
    auto switched = [this, alive = alive_.Token(), roomId, open](int code, std::string text, void*) {
        if (!alive.IsValid() || !svc_.chatRoom) return;
        // Opening a sign-in that is open already still tells the room; closing counts only a plain success.
        if (code == 0 || (open && code == kCodeAlreadyOpen)) {
            svc_.chatRoom->SendSignInSwitchMsg(roomId, open);
            return;
        }
        // A refusal without a text stays silent.
        if (!text.empty()) {
            PopupTip::Show(text, PopupTip::kWarning, kToastMs, m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr);
        }
    };
    if (open) {
        svc_.chatRoom->OpenSignIn(roomId, std::move(switched));
    } else {
        svc_.chatRoom->CloseSignIn(roomId, std::move(switched));
    }
}

// Handles the switch notice at a client. A notice for another room is ignored. Anchor and room
// admin get their open window updated; a viewer's window is reset and closed, and an opening leads
// to the question whether to sign in. Other identities do nothing.
void LiveRoomManager::OnSignInSwitched(const std::string& roomId, bool open) {
    VKLOG_INFO(kTag, kLogSwitched, roomId.c_str(), open ? 1 : 0);
    const ChatRoomDetail* room = CurRoom();
    if (!room || room->roomId != roomId) return;
    auto* wnd = IWndManager::Find<SignInWnd>(svc_.wndManager);
    const int timing = open ? 0 : kNoTiming;
    if (room->identity == Member_Anchor || room->identity == Member_RoomAdmin) {
        if (!wnd) return;
        wnd->SetSignInOpen(open);
        wnd->StartTiming(timing);
        return;
    }
    if (room->identity != Member_Viewer) return;
    if (wnd) {
        wnd->SetSigned(false);
        wnd->SetSignInOpen(open);
        wnd->StartTiming(timing);
        wnd->Close();
    }
    if (!open) return;
    // Taken before the message box: the controller may be gone by the time the user answers, and
    // the token then keeps SignIn from being called on it.
    const base::WeakToken::Ref alive = alive_.Token();
    const int answer = MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr, kAskSignIn, kTitleSignIn, 1);
    if (answer == 1 && alive.IsValid()) SignIn();
}

void LiveRoomManager::SignIn() {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    // Copied because the answer comes later. The chat line then goes to the room that was signed
    // in to, even if another one is current by then.
    const std::string roomId = room->roomId;
    svc_.chatRoom->SignIn(roomId, [this, alive = alive_.Token(), roomId](int code, std::string) {
        if (!alive.IsValid()) return;
        if (code != 0) {
            PopupTip::Show(std::string(kTextSignInFailed), PopupTip::kWarning, kToastMs, nullptr);
            return;
        }
        PopupTip::Show(std::string(kTextSignedIn), PopupTip::kNormal, kToastMs, nullptr);
        if (auto* wnd = IWndManager::Find<SignInWnd>(svc_.wndManager)) wnd->SetSigned(true);
        // The chat line is an extra: without the message or session service the sign-in still
        // stands, and the toast and the window have already been updated.
        if (!svc_.im || !svc_.userSession) return;
        Im::ImMsg* line = MakeChatRoomTextMsg(kSituationSignedIn, SelfId(), svc_.userSession->GetPersonInfo().userName,
                                              roomId, kTextSignedIn);
        svc_.im->SendMsg(line->GetConversation(), line, nullptr);
        // The created message is owned here, so its reference is given back once SendMsg has been
        // called.
        line->Release();
    });
}

void LiveRoomManager::OpenLiveLotteryWnd() {
    thread_.Check();
    // The list query needs the room: without one nothing opens.
    const ChatRoomDetail* room = CurRoom();
    // A window that is still open blocks a second one; its pointer is cleared by the destroy
    // handler below.
    if (m_pLotteryWnd || !room || !svc_.chatRoom || !svc_.wndManager) return;
    auto* wnd = IWndManager::GetOrCreate<LiveLotteryWnd>(svc_.wndManager);
    if (!wnd) return;
    m_pLotteryWnd = wnd;
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->destroyHandlers += [this, alive, wnd] {
        // The comparison keeps an old window's late destruction from clearing the pointer to a
        // newer one.
        if (alive.IsValid() && m_pLotteryWnd == wnd) m_pLotteryWnd = nullptr;
    };
    wnd->ShowWindow(win::SW_SHOWNORMAL);
    svc_.chatRoom->QueryLotteryList(
        room->roomId, [this, alive](int code, std::string text, std::vector<LotteryItem*>& list) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr);
                // The window may have been closed while the query ran, so the answer goes through
                // the member, which is null by then, and not through the pointer from above.
                if (m_pLotteryWnd) m_pLotteryWnd->ShowEmptyLotteryPage();
                return;
            }
            if (m_pLotteryWnd) m_pLotteryWnd->SetLotteryList(list);
        });
}
