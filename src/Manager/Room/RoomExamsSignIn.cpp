// Sign-in in the room: the window of the host side (switch, count, duration and the signed members) and of the
// audience (one click to sign in), switching it on the platform with the room notice that tells every client, the
// notice's handling at each client, and the anchor's lottery window.
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomExams.h"
#include "Manager/Room/RoomServices.h"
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
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/SignInWnd.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "win/WindowState.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr int kToastMs = 1500;
constexpr int kRefreshMs = 30000;
// Handed to StartTiming whenever the sign-in is off. A sign-in that has just been switched on
// passes 0 instead, and a queried one passes the duration the platform answered.
constexpr int kNoTiming = -1;
// The query's answer for a sign-in that is closed. It can arrive although the room's own
// signInOpen flag was true when the query was sent, so it gets its own message rather than the
// general failure text.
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

// The local signInOpen flag picks the path. When it is on, the window appears only after the
// platform has answered, already filled. When it is off, the audience gets a toolbar tip and no
// window, while the host side gets an empty window from which the sign-in can be switched on.
void RoomExams::OpenSignInWnd(bool hostSide) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return;
    if (host_.View() && host_.View()->CheckLiveAnswerBlocking(room, kActionSignIn, host_.View()->GetHwnd())) return;
    if (room->signInOpen) {
        host_.Services().chatRoom->QuerySignedUsers(
            room->roomId,
            [this, alive = alive_.Token(), hostSide](int code, std::string, int signedCount, int /*total*/,
                                                     int duration, bool ownSigned, std::vector<MemAskData*>& list) {
                // This check has to stay ahead of any use of host_: the answer may come after this
                // object is gone.
                if (!alive.IsValid()) return;
                const win::HWND owner = host_.View() ? host_.View()->GetDialogOwner() : nullptr;
                if (code == kCodeSignInClosed) {
                    MyMsgBox::Show(owner, kTextNotOpen, L"", 0);
                    return;
                }
                if (code != 0) {
                    MyMsgBox::Show(owner, kTextQueryFailed, L"", 0);
                    return;
                }
                // The room is read again because it can be gone by the time the answer arrives,
                // and then no window is created. The switch is drawn from the flag as it stands
                // now, not from the value that started the query.
                const ChatRoomDetail* now = host_.CurRoom();
                SignInWnd* wnd = now ? GetSignInWnd(hostSide) : nullptr;
                if (wnd) FillSignInWnd(wnd, hostSide, now->signInOpen, signedCount, duration, ownSigned, list);
            });
        return;
    }
    if (!hostSide) {
        if (host_.View()) host_.View()->Toolbar().ShowSignInTip(kTipSwitchOff, true);
        return;
    }
    SignInWnd* wnd = GetSignInWnd(true);
    if (!wnd) return;
    // GetSignInWnd may return a window that was already open, so count, timing, mode and switch
    // are set explicitly instead of relying on a fresh window's defaults.
    wnd->SetSignedCount(0);
    wnd->StartTiming(kNoTiming);
    wnd->ShowAnchorMode(true);
    wnd->SetSignInOpen(false);
    win::SetFocus(wnd->GetHwnd());
}

// `hostSide` matters only when the window is created. One that is already open is returned as it
// is, which keeps a second refresh timer from being attached to it. Returns null without a window
// manager.
SignInWnd* RoomExams::GetSignInWnd(bool hostSide) {
    if (!host_.Services().wndManager) return nullptr;
    if (auto* open = IWndManager::Find<SignInWnd>(host_.Services().wndManager)) return open;
    auto* wnd = IWndManager::GetOrCreate<SignInWnd>(host_.Services().wndManager);
    // Without the timer service the host side still gets its window; only the periodic refresh is
    // missing.
    if (!wnd || !hostSide || !host_.Services().timer) return wnd;
    const base::WeakToken::Ref alive = alive_.Token();
    // The host side's list of signed members follows the platform while the window lives and the switch is on.
    const uint64_t timer = host_.Services().timer->SetRepeatTimer(kRefreshMs, [this, alive](uint64_t) {
        if (!alive.IsValid() || !host_.Services().chatRoom) return;
        const ChatRoomDetail* room = host_.CurRoom();
        auto* open = IWndManager::Find<SignInWnd>(host_.Services().wndManager);
        // The timer keeps running while the switch is off and simply skips the query, so
        // refreshing resumes at the next tick after the switch goes on again.
        if (!room || !open || !open->IsSignInOpen()) return;
        host_.Services().chatRoom->QuerySignedUsers(
            room->roomId, [this, alive](int code, std::string, int signedCount, int, int duration, bool ownSigned,
                                        std::vector<MemAskData*>& list) {
                // A failed refresh leaves the window's present contents alone and shows no
                // message; the next tick asks again.
                if (!alive.IsValid() || code != 0) return;
                const ChatRoomDetail* now = host_.CurRoom();
                // The window can be closed between the tick and the answer. Find, unlike
                // GetOrCreate, makes sure a refresh does not bring a closed window back.
                auto* shown = IWndManager::Find<SignInWnd>(host_.Services().wndManager);
                if (now && shown) FillSignInWnd(shown, true, now->signInOpen, signedCount, duration, ownSigned, list);
            });
    });
    // Looked up when the window goes: the window may outlive the controller's hold on the timer service.
    wnd->destroyHandlers += [timer] {
        // Only the timer id is captured, so this handler works even when the window is destroyed
        // after the RoomExams that opened it.
        if (ITimer* timers = Get<ITimer>()) timers->KillTimer(timer);
    };
    return wnd;
}

// Shared by the first query and the periodic refresh. `signOpen` is used for the host side only
// and `ownSigned` for the audience only; the count, timing and list are set for both.
void RoomExams::FillSignInWnd(SignInWnd* wnd, bool hostSide, bool signOpen, int signedCount, int duration,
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

void RoomExams::SwitchSignIn(bool open) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return;
    // Copied because the answer comes later: the notice must go to the room whose switch was
    // changed, even if the current room is another by then.
    const std::string roomId = room->roomId;
    auto switched = [this, alive = alive_.Token(), roomId, open](int code, std::string text, void*) {
        if (!alive.IsValid() || !host_.Services().chatRoom) return;
        // Opening a sign-in that is open already still tells the room; closing counts only a plain success.
        if (code == 0 || (open && code == kCodeAlreadyOpen)) {
            host_.Services().chatRoom->SendSignInSwitchMsg(roomId, open);
            return;
        }
        // Reached by refusals, including -34 when closing: with `open` false that code does not
        // count as success, so no notice is sent. An empty text shows no tip.
        if (!text.empty()) {
            PopupTip::Show(text, PopupTip::kWarning, kToastMs, host_.View() ? host_.View()->GetHwnd() : nullptr);
        }
    };
    if (open) {
        host_.Services().chatRoom->OpenSignIn(roomId, std::move(switched));
    } else {
        host_.Services().chatRoom->CloseSignIn(roomId, std::move(switched));
    }
}

void RoomExams::OnSignInSwitched(const std::string& roomId, bool open) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogSwitched, roomId.c_str(), open ? 1 : 0);
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    auto* wnd = IWndManager::Find<SignInWnd>(host_.Services().wndManager);
    // Switching on starts the timing at 0; switching off passes -1.
    const int timing = open ? 0 : kNoTiming;
    if (room->identity == Member_Anchor || room->identity == Member_RoomAdmin) {
        if (!wnd) return;
        wnd->SetSignInOpen(open);
        wnd->StartTiming(timing);
        return;
    }
    if (room->identity != Member_Viewer) return;
    if (wnd) {
        // The viewer's own mark belongs to the previous sign-in, so it is cleared on either
        // change. Close comes last, and `wnd` is not used after it.
        wnd->SetSigned(false);
        wnd->SetSignInOpen(open);
        wnd->StartTiming(timing);
        wnd->Close();
    }
    if (!open) return;
    // The message box blocks while messages are still handled, so this object can be destroyed
    // before the user answers. The token is taken beforehand and checked before SignIn is called.
    const base::WeakToken::Ref alive = alive_.Token();
    const int answer =
        MyMsgBox::Show(host_.View() ? host_.View()->GetDialogOwner() : nullptr, kAskSignIn, kTitleSignIn, 1);
    if (answer == 1 && alive.IsValid()) SignIn();
}

void RoomExams::SignIn() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return;
    const std::string roomId = room->roomId;
    host_.Services().chatRoom->SignIn(roomId, [this, alive = alive_.Token(), roomId](int code, std::string) {
        if (!alive.IsValid()) return;
        if (code != 0) {
            PopupTip::Show(std::string(kTextSignInFailed), PopupTip::kWarning, kToastMs, nullptr);
            return;
        }
        PopupTip::Show(std::string(kTextSignedIn), PopupTip::kNormal, kToastMs, nullptr);
        // Marks the window only if one is open; signing in from the prompt does not create one.
        if (auto* wnd = IWndManager::Find<SignInWnd>(host_.Services().wndManager)) wnd->SetSigned(true);
        // The sign-in has already succeeded here, so a missing service costs only the chat line.
        if (!host_.Services().im || !host_.Services().userSession) return;
        Im::ImMsg* line =
            MakeChatRoomTextMsg(kSituationSignedIn, host_.SelfId(),
                                host_.Services().userSession->GetPersonInfo().userName, roomId, kTextSignedIn);
        host_.Services().im->SendMsg(line->GetConversation(), line, nullptr);
        // Gives up this function's reference to the message. It must follow SendMsg, which is
        // still handed `line`.
        line->Release();
    });
}

// m_pLotteryWnd doubles as the guard against a second window: while it is set, another call does
// nothing and sends no query.
void RoomExams::OpenLiveLotteryWnd() {
    thread_.Check();
    // The list query needs the room: without one nothing opens.
    const ChatRoomDetail* room = host_.CurRoom();
    if (m_pLotteryWnd || !room || !host_.Services().chatRoom || !host_.Services().wndManager) return;
    auto* wnd = IWndManager::GetOrCreate<LiveLotteryWnd>(host_.Services().wndManager);
    if (!wnd) return;
    m_pLotteryWnd = wnd;
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->destroyHandlers += [this, alive, wnd] {
        // The window may outlive this object, hence the token. Comparing with `wnd` keeps a late
        // destruction of an earlier window from clearing the pointer to a newer one.
        if (alive.IsValid() && m_pLotteryWnd == wnd) m_pLotteryWnd = nullptr;
    };
    wnd->ShowWindow(win::SW_SHOWNORMAL);
    host_.Services().chatRoom->QueryLotteryList(
        room->roomId, [this, alive](int code, std::string text, std::vector<LotteryItem*>& list) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, host_.View() ? host_.View()->GetHwnd() : nullptr);
                // The window is shown before the list is asked for and may be closed before the
                // answer. Its destroy handler has then cleared the pointer, so both outcomes test
                // it first.
                if (m_pLotteryWnd) m_pLotteryWnd->ShowEmptyLotteryPage();
                return;
            }
            if (m_pLotteryWnd) m_pLotteryWnd->SetLotteryList(list);
        });
}
