// Handing the microphone over between a room's anchors: the live anchor's and the assistant's request windows, the
// actions they hand back (agreeing to a request, the prepare check the applicant's client answers, the platform's up
// and down calls, the permit switch), and the other side of an agreement: the applicant's confirmation and the
// waiting marks at the assistant and the live anchor.
#include <memory>
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomOnAir.h"
#include "Manager/Room/RoomServices.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/ChatRoom/SApplyPlayMem.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/SvrFile.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/AnchorAskWnd.h"
#include "UI/AssistantWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "UI/previewdialog/PrepareCheckBox.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "base/WhenAllTask.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr int kSourceAssistant = 4;
constexpr int kSourceAnchor = 1;
// The same 15 seconds in two units. This one, in milliseconds, sets the stored deadline and the
// expiry timer; the next, in seconds, goes to the prepare check and the applicant's box. They have
// to change together, or the waiting mark and the check would end at different times.
constexpr int kConfirmMs = 15000;
constexpr int kCheckSeconds = 15;
constexpr int kTipMs = 1000;
constexpr int kAnswerTipMs = 1500;
constexpr int kShortNameChars = 6;
// The answer values of an agreement: the applicant is on the microphone, or has confirmed.
constexpr intptr_t kValueOnMic = 1;
constexpr intptr_t kValueConfirmed = 2;
constexpr int kAvatarSmall = 1;

constexpr const wchar_t* kTitleStage = L"上麦";
constexpr const char* kTextPreparing = "有主播正在上麦中，禁止操作";
constexpr const char* kTextApproveFailed = "调用后台接口失败";
constexpr const char* kTextNoResponse = "对方回应失败";
constexpr const char* kTextCheckTimeout = "上麦处理超时，对方可能暂时不在";
constexpr const char* kTextUnknown = "未知错误";
constexpr const wchar_t* kTextStopping = L"正在处理下麦，请稍后";
// The first name is the anchor going up, the second the one going down. The next text serves a
// room where nobody presents, so there is no second name to fill in.
constexpr const wchar_t* kTextHoldUpTwo = L"确定抱【%ls】上麦直播，并将【%ls】下麦吗？";
constexpr const wchar_t* kTextHoldUpOne = L"确认抱【%ls】上麦直播吗？";
constexpr const wchar_t* kTextTakeDown = L"确定将【%ls】下麦结束直播吗？";
constexpr const wchar_t* kTextAgreeAsAnchor = L"同意【%ls】上麦直播，您将下麦";
constexpr const wchar_t* kTextAgreeAsAssistant = L"确定将【%ls】上麦直播，并将【%ls】下麦吗？";
constexpr const wchar_t* kTextBusyRequest = L"正在处理【%ls】的上麦申请，请稍后";
constexpr const char* kTitleApplicant = "上麦申请";
constexpr const char* kTextApplicant = "对方同意了您的上麦申请，确定则您上麦开始直播";
constexpr const wchar_t* kTextApplicantLate = L"刚您被邀请上麦直播，您超时未处理";
constexpr const char* kLogMissingRequest = "AgreeOnStageRequest: no request of %s in the room's list";

// The name as a wide string, at most 6 characters whole; a longer one is cut to 6 and "...".
std::wstring ShortName(const std::string& utf8) {
    // The cut is made after the conversion, so a Chinese character of three bytes counts as one
    // and is not split. "Alexander" becomes "Alexan...", while a name of exactly 6 characters
    // stays whole.
    std::wstring name = base::Utf8ToWide(utf8);
    if (name.size() > static_cast<size_t>(kShortNameChars)) name = name.substr(0, kShortNameChars) + L"...";
    return name;
}

// Fills one or two "%ls" places by plain replacement, so a percent sign in a user's name is taken
// as text and not as a format. A format without a place comes back unchanged.
std::wstring Format(const wchar_t* format, const std::wstring& a, const std::wstring& b = std::wstring()) {
    std::wstring out = format;
    const size_t first = out.find(L"%ls");
    if (first == std::wstring::npos) return out;
    out.replace(first, 3, a);
    // The search goes on behind the inserted name; a first name that itself contains "%ls" would
    // otherwise swallow the second name.
    const size_t second = out.find(L"%ls", first + a.size());
    if (second != std::wstring::npos) out.replace(second, 3, b);
    return out;
}

// The live anchor's record in the room (its entry in the anchors list when there, else the room's copy).
const PreparePlayUser& LiveAnchorOf(const ChatRoomDetail& room) {
    // The result refers into the room, so it must be read before the lists change or the code
    // waits. When nobody presents, the empty id matches no entry and the room's own copy, with its
    // empty id, is returned.
    for (const PreparePlayUser& anchor : room.anchors) {
        if (!room.liveAnchor.userId.empty() && anchor.userId == room.liveAnchor.userId) return anchor;
    }
    return room.liveAnchor;
}

// Keeps a row alive until the chain that took it ends.
std::shared_ptr<MemAskData> Hold(MemAskData* item) {
    if (item) item->AddRef();
    // A shared_ptr with a deleter of its own runs it for a null pointer too, so the deleter has to
    // accept a null row.
    return std::shared_ptr<MemAskData>(item, [](MemAskData* row) { base::SafeRelease(row); });
}

}  // namespace

// ---- Opening the windows ----

void RoomOnAir::OpenAssistantWnd() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().wndManager) return;
    // A window already open is only brought to the front; its rows and its action handler stay as
    // they are.
    if (m_pAssistantWnd) {
        m_pAssistantWnd->ShowWindow(win::SW_SHOWNORMAL);
        return;
    }
    AssistantWnd* wnd = IWndManager::GetOrCreate<AssistantWnd>(host_.Services().wndManager);
    if (!wnd) return;
    m_pAssistantWnd = wnd;
    // A new number for each opening lets ForWindow tell this window from one that was closed
    // earlier.
    ++m_assistantWndSerial;
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->destroyHandlers += [this, alive, wnd] {
        // Clears the pointer only if it still belongs to this window, then resets the badge, which
        // ShowApplyWnd also clears on opening.
        if (!alive.IsValid() || m_pAssistantWnd != wnd) return;
        m_pAssistantWnd = nullptr;
        if (host_.View()) host_.View()->Header().SetAnchorApplyCount(0);
    };
    const std::string roomId = room->roomId;
    // Runs after the anchors were synchronised, whatever the result code: the rows are then built
    // from what the room holds. If the user has changed rooms in the meantime, nothing is filled
    // in.
    auto refreshed = [this, alive, roomId](int, const std::string&) {
        if (!alive.IsValid()) return;
        const ChatRoomDetail* now = host_.CurRoom();
        if (!now || now->roomId != roomId) return;
        RefreshAnchorList();
        RefreshAskLists();
        if (!m_pAssistantWnd) return;
        // The room id is fixed into the handler, so the window's actions keep naming the room it
        // was opened for.
        m_pAssistantWnd->StartRefresh([this, alive, roomId](int action, MemAskData* item, AskDone done) {
            if (alive.IsValid()) OnAssistantAction(roomId, action, item, std::move(done));
        });
    };
    if (!host_.Services().chatRoom) return;
    host_.Services().chatRoom->SyncRoomAnchorInfo([refreshed](int code, std::string text) { refreshed(code, text); });
}

void RoomOnAir::OpenAnchorAskWnd() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().wndManager) return;
    if (m_pAnchorAskWnd) {
        m_pAnchorAskWnd->ShowWindow(win::SW_SHOWNORMAL);
        return;
    }
    AnchorAskWnd* wnd = IWndManager::GetOrCreate<AnchorAskWnd>(host_.Services().wndManager);
    if (!wnd) return;
    m_pAnchorAskWnd = wnd;
    ++m_anchorAskWndSerial;
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->destroyHandlers += [this, alive, wnd] {
        if (!alive.IsValid() || m_pAnchorAskWnd != wnd) return;
        m_pAnchorAskWnd = nullptr;
        if (host_.View()) host_.View()->Header().SetAnchorApplyCount(0);
    };
    // The record is copied into a row of its own at once, because the avatar download below
    // outlasts this reference.
    const PreparePlayUser& live = LiveAnchorOf(*room);
    auto* anchor = new MemAskData;
    anchor->userId = live.userId;
    anchor->userName = live.userName;
    anchor->company = live.orgName;
    anchor->photoUrl = live.userPhoto;
    std::shared_ptr<MemAskData> held(anchor, [](MemAskData* row) { row->Release(); });
    const uint64_t serial = m_anchorAskWndSerial;
    auto join = WhenAllTask::Create(1, [this, alive, held, serial](int, std::string) {
        // The window may have been closed and opened again while the avatar loaded. The later
        // opening starts its own load, so only the matching number may fill the window.
        if (!alive.IsValid() || !m_pAnchorAskWnd || m_anchorAskWndSerial != serial) return;
        // The action handler comes with the presenter's row, so it is bound only once the avatar
        // has loaded or failed. The request rows follow after it.
        m_pAnchorAskWnd->SetOnlineAnchor(held.get(), [this, alive](int action, MemAskData* item, AskDone done) {
            if (alive.IsValid()) OnAnchorAction(action, item, std::move(done));
        });
        RefreshAskLists();
    });
    // Without a file service or a picture address the single expected result is added here, or the
    // window would stay without its presenter and its handler.
    if (!host_.Services().userFiles || anchor->photoUrl.empty()) return join->AddResult(1);
    host_.Services().userFiles->GetAvatar(kAvatarSmall, base::Url(anchor->photoUrl),
                                          [held, join](int code, std::string, SvrFile* file) {
                                              if (code == 0 && file) held->avatarUrl = file->GetLocalPath();
                                              join->AddResult(code);
                                          });
}

// ---- Answers to the windows ----

AskDone RoomOnAir::ForWindow(int source, AskDone done) {
    const bool assistant = source == kSourceAssistant;
    const bool open = assistant ? m_pAssistantWnd != nullptr : m_pAnchorAskWnd != nullptr;
    const uint64_t serial = assistant ? m_assistantWndSerial : m_anchorAskWndSerial;
    return [this, alive = alive_.Token(), assistant, open, serial, done = std::move(done)](
               int code, const std::string& message, intptr_t value) {
        // If the window was not open when the answer was wrapped, every answer is dropped, even if
        // one opens later.
        if (!alive.IsValid() || !open || !done) return;
        const bool still = assistant ? m_pAssistantWnd && m_assistantWndSerial == serial
                                     : m_pAnchorAskWnd && m_anchorAskWndSerial == serial;
        if (still) done(code, message, value);
    };
}

// Callers must have checked the chat service, which is used here without a test. `go` runs after
// an asynchronous answer, so it has to read the room again instead of relying on what was true
// before the call.
void RoomOnAir::CheckNoneGoingUp(const std::string& roomId, const AskDone& done, std::function<void()> go) {
    host_.Services().chatRoom->QueryPreparingAnchors(roomId, [this, alive = alive_.Token(), done, go = std::move(go)](
                                                                 int code, std::string text, SApplyPlayMem* preparing) {
        // No answer is needed here, as the wrapper made by ForWindow would drop it for the same
        // reason.
        if (!alive.IsValid()) return;
        // The service's failure texts come in the system's code page.
        if (code != 0) return done(code, base::AnsiToUtf8(text), 0);
        if (preparing) {
            PopupTip::Show(std::string(kTextPreparing), PopupTip::kWarning, kTipMs,
                           host_.View() ? host_.View()->GetHwnd() : nullptr);
            // The refusal is already on the screen as a tip, so the answer carries no text of its
            // own.
            return done(1, "", 0);
        }
        go();
    });
}

bool RoomOnAir::ConfirmStage(const std::wstring& text, bool reusable) {
    const win::HWND owner = host_.View() ? host_.View()->GetDialogOwner() : nullptr;
    // Only the host's shared box can be withdrawn from outside, which OnStageConfirmExpired does
    // through its Cancel. Without that box the call falls back to an ordinary one that stays until
    // the user answers.
    MyMsgBox* box = reusable ? host_.ConfirmBox() : nullptr;
    if (!box) return MyMsgBox::Show(owner, text, kTitleStage, 1) == 1;
    // Blocks until the box is closed, and this object may be gone by then; the callers therefore
    // test their token straight after the call.
    return box->DoModal(owner, text, kTitleStage, 1) == 1;
}

// ---- The assistant's actions ----

void RoomOnAir::OnAssistantAction(const std::string& roomId, int action, MemAskData* item, AskDone done) {
    thread_.Check();
    // From here on each answer goes through the window check, so the cases below may call `done`
    // from late callbacks without repeating it.
    done = ForWindow(kSourceAssistant, std::move(done));
    const ChatRoomDetail* room = host_.CurRoom();
    switch (action) {
        case 0: {
            // The switch counts as off when the user is no longer in the window's room.
            const bool open = room && room->roomId == roomId && room->anchorApplyOpen;
            return done(0, "", open ? 1 : 0);
        }
        case 1: {
            if (!host_.Services().chatRoom) return done(1, "", 0);
            // For this action the row pointer carries a flag and not a row: null means off,
            // anything else on. It must not be dereferenced or held.
            const bool enable = reinterpret_cast<intptr_t>(item) != 0;
            host_.Services().chatRoom->SetMicrophoneConfiguration(
                roomId, enable, [this, alive = alive_.Token(), roomId, enable, done](int code, std::string text) {
                    if (!alive.IsValid()) return;
                    if (code == 0) {
                        // The window is answered first; the members are told about the switch only
                        // after the platform has accepted it.
                        done(0, "", 0);
                        if (host_.Services().chatRoom)
                            host_.Services().chatRoom->SendRaiseHandSwitchMsg(roomId, Type_AnchorApply, enable);
                        return;
                    }
                    // The answer precedes the message box, because the box is modal and would keep
                    // the window waiting until it is closed.
                    done(code, "", 0);
                    if (!text.empty()) {
                        MyMsgBox::Show(host_.View() ? host_.View()->GetDialogOwner() : nullptr, base::Utf8ToWide(text),
                                       L"", 0);
                    }
                });
            return;
        }
        case 2: {
            if (!item || !host_.Services().chatRoom) return done(1, "", 0);
            if (host_.CheckGroupDiscussBlocking()) return done(1, "", 0);
            // The row belongs to the window, which may rebuild its list during the query and the
            // confirmation, so a reference is kept until the last callback is done.
            auto row = Hold(item);
            CheckNoneGoingUp(roomId, done, [this, alive = alive_.Token(), row, done] {
                const ChatRoomDetail* now = host_.CurRoom();
                const std::wstring x = ShortName(row->userName);
                std::wstring text;
                // The presenter is looked up after the query and not before it, so the text names
                // whoever is live at the moment of asking.
                if (now && !host_.LiveAnchorId(*now).empty()) {
                    text = Format(kTextHoldUpTwo, x, ShortName(LiveAnchorOf(*now).userName));
                } else {
                    text = Format(kTextHoldUpOne, x);
                }
                // The token comes second because the box is what may outlive this object. Calling
                // `done` is still possible then, since its wrapper checks the token itself.
                if (!ConfirmStage(text, false) || !alive.IsValid()) return done(1, "", 0);
                HoldAnchorUp(row.get(), done);
            });
            return;
        }
        case 3: {
            if (!item || !host_.Services().chatRoom) return done(1, "", 0);
            auto row = Hold(item);
            CheckNoneGoingUp(roomId, done, [this, alive = alive_.Token(), row, done] {
                if (!ConfirmStage(Format(kTextTakeDown, base::Utf8ToWide(row->userName)), false) || !alive.IsValid()) {
                    return done(1, "", 0);
                }
                TakeAnchorDown(row.get(), done);
            });
            return;
        }
        case 4:
            return AgreeOnStageRequest(item, std::move(done), kSourceAssistant);
        default:
            return;
    }
}

// Puts the anchor up without a prepare check; AgreeOnStageRequest is the way that first waits for
// the applicant's confirmation.
void RoomOnAir::HoldAnchorUp(MemAskData* item, AskDone done) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !item || !host_.Services().chatRoom) return done(1, "", 0);
    host_.Services().chatRoom->RotatingAnchorUp(
        room->roomId, item->userId, host_.SelfId(), false,
        [this, alive = alive_.Token(), done](int code, std::string text) {
            // Called without testing the token, which the wrapper does, while the tip below uses
            // the host and needs the test.
            done(code, text, 0);
            if (code != 0 && alive.IsValid()) {
                PopupTip::Show(text, PopupTip::kWarning, kTipMs, host_.View() ? host_.View()->GetHwnd() : nullptr);
            }
        });
}

void RoomOnAir::TakeAnchorDown(MemAskData*, AskDone done) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return done(1, "", 0);
    // The live anchor goes down, whichever row asked.
    host_.Services().chatRoom->RotatingAnchorDown(
        room->roomId, host_.LiveAnchorId(*room), host_.SelfId(), Type_AnchorApply, Member_RoomAdmin, false,
        [this, alive = alive_.Token(), done](int code, std::string text) {
            done(code, text, 0);
            if (code != 0 && alive.IsValid()) {
                PopupTip::Show(text, PopupTip::kWarning, kTipMs, host_.View() ? host_.View()->GetHwnd() : nullptr);
            }
        });
}

// ---- The live anchor's actions ----

void RoomOnAir::OnAnchorAction(int action, MemAskData* item, AskDone done) {
    thread_.Check();
    // While one operation runs, any further action only shows the busy text set by that operation.
    // Its `done` is not called, so the running operation keeps the window's flag.
    if (m_pAnchorAskWnd && m_pAnchorAskWnd->IsOperating() && !m_busyText.empty()) {
        PopupTip::Show(m_busyText, PopupTip::kWarning, kTipMs, m_pAnchorAskWnd->GetHwnd());
        return;
    }
    if (action == 0) {
        m_busyText = kTextStopping;
        if (m_pAnchorAskWnd) m_pAnchorAskWnd->SetOperating(true);
        // The number ties the later reset of the flag to this opening; a window opened afterwards
        // must keep its own state.
        const uint64_t serial = m_anchorAskWndSerial;
        host_.StopPlaySelf(true, [this, alive = alive_.Token(), serial](int code, const std::string&) {
            // Only code 2 clears the busy flag here.
            if (!alive.IsValid() || code != 2) return;
            if (m_pAnchorAskWnd && m_anchorAskWndSerial == serial) m_pAnchorAskWnd->SetOperating(false);
        });
        return;
    }
    if (action == 1 && item) {
        // The text is set before the flag, because the busy test at the top needs both to refuse
        // the next action.
        m_busyText = Format(kTextBusyRequest, ShortName(item->userName));
        if (m_pAnchorAskWnd) m_pAnchorAskWnd->SetOperating(true);
        AgreeOnStageRequest(item, ForWindow(kSourceAnchor, std::move(done)), kSourceAnchor);
    }
}

// ---- Agreeing to a request ----

void RoomOnAir::AgreeOnStageRequest(MemAskData* item, AskDone done, int source) {
    thread_.Check();
    // Wrapped here as well for a caller that passes a bare callback. Wrapping an already wrapped
    // one only repeats the same test.
    done = ForWindow(source, std::move(done));
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !item || !host_.Services().chatRoom) return done(1, "", 0);
    if (host_.CheckGroupDiscussBlocking()) return done(1, "", 0);
    auto row = Hold(item);
    const std::string roomId = room->roomId;
    // The identity is taken at the time of the agreement and sent with the approval, even if the
    // user's role changes while the box is open.
    const int identity = room->identity;
    CheckNoneGoingUp(roomId, done, [this, alive = alive_.Token(), row, done, source, roomId, identity] {
        const ChatRoomDetail* now = host_.CurRoom();
        const std::wstring x = ShortName(row->userName);
        const std::wstring y = now ? ShortName(LiveAnchorOf(*now).userName) : std::wstring();
        // The presenter who agrees gives up the stage and is told so, which takes one name. The
        // assistant acts for others, so that text names both the applicant and the presenter.
        const std::wstring text =
            source == kSourceAnchor ? Format(kTextAgreeAsAnchor, x) : Format(kTextAgreeAsAssistant, x, y);
        // The shared box is used so that the request's expiry can close it. The service is tested
        // again because the box may have stayed open for a long time.
        if (!ConfirmStage(text, true) || !alive.IsValid() || !host_.Services().chatRoom) return done(1, "", 0);
        host_.Services().chatRoom->RotatingAnchorApprove(
            roomId, row->userId, identity, [this, alive, row, done, roomId](int code, std::string message) {
                if (!alive.IsValid()) return;
                if (code != 0) {
                    // The window receives the platform's own message, while the tip shows a fixed
                    // text.
                    done(code, message, 0);
                    PopupTip::Show(std::string(kTextApproveFailed), PopupTip::kWarning, kTipMs,
                                   host_.View() ? host_.View()->GetHwnd() : nullptr);
                    return;
                }
                // The deadline is stored with the request; a request gone from the list still gets its check.
                const uint64_t deadline = win::NowMs() + kConfirmMs;
                // The room is read again after the answer; if the user has moved to another room,
                // that room's requests must not be marked.
                ChatRoomDetail* current = host_.CurRoom();
                if (current && current->roomId == roomId && host_.Services().chatRoom) {
                    auto entry = host_.Services().chatRoom->FindInList(current->anchorApplies, row->userId);
                    if (entry != current->anchorApplies.end()) {
                        entry->confirmDeadline = deadline;
                    } else {
                        VKLOG_WARN(kTag, kLogMissingRequest, row->userId.c_str());
                    }
                }
                // The first of several answers to one action: the deadline now, then 2 once the
                // applicant has confirmed and 1 with the outcome of going up. `done` therefore has
                // to stay callable after its first use.
                done(0, "", static_cast<intptr_t>(deadline));
                if (!host_.Services().chatRoom) return;
                // Waits for the applicant's client, where OnAnchorApplyCheck asks the user. Only
                // its positive answer leads to the call that puts the applicant up.
                host_.Services().chatRoom->DoPrepareCheck(
                    roomId, host_.SelfId(), row->userId, row->userName, "", Type_AnchorApply, kCheckSeconds,
                    [this, alive, row, done, roomId](int checked, std::string, ConnectType) {
                        if (!alive.IsValid()) return;
                        if (checked == 0) {
                            PutAnchorOnMic(row.get(), done);
                            done(0, "", kValueConfirmed);
                            return;
                        }
                        // Code 1 means a failed response and 5 a timeout; every other code falls
                        // to the general text.
                        const char* tip = checked == 1   ? kTextNoResponse
                                          : checked == 5 ? kTextCheckTimeout
                                                         : kTextUnknown;
                        PopupTip::Show(std::string(tip), PopupTip::kWarning, kAnswerTipMs,
                                       host_.View() ? host_.View()->GetHwnd() : nullptr);
                        // Only a timeout removes the request. After any other failure it stays in
                        // the list and can be agreed to again.
                        if (checked == 5) {
                            ChatRoomDetail* current = host_.CurRoom();
                            if (current && host_.Services().chatRoom) {
                                host_.Services().chatRoom->RemoveFromList(current->anchorApplies, row->userId);
                                if (m_pAnchorAskWnd || m_pAssistantWnd) RefreshAskLists();
                            }
                        }
                        done(checked, "", 0);
                    });
            });
    });
}

void RoomOnAir::PutAnchorOnMic(MemAskData* item, AskDone done) {
    const ChatRoomDetail* room = host_.CurRoom();
    // Always answered, so that no window keeps its busy flag for want of an answer.
    if (!room || !item || !host_.Services().chatRoom ||
        (room->identity != Member_Anchor && room->identity != Member_RoomAdmin)) {
        return done(1, "", kValueOnMic);
    }
    // Kept by value, since the room may have changed or gone when the platform answers.
    const bool assistant = room->identity == Member_RoomAdmin;
    // The third id is left empty here, where HoldAnchorUp passes the own id. The platform's text
    // reaches only the assistant; the anchor's window gets the code with an empty text.
    host_.Services().chatRoom->RotatingAnchorUp(
        room->roomId, item->userId, "", false,
        [done, assistant](int code, std::string text) { done(code, assistant ? text : std::string(), kValueOnMic); });
}

// ---- The other side of an agreement (notice 4105) ----

void RoomOnAir::OnAnchorApplyCheck(const std::string& roomId, const std::string& senderId, const std::string& userId,
                                   const std::string&, const std::string&, PlayType type, const std::string& context,
                                   int) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    const std::string self = host_.SelfId();
    // The sender of the agreement already stored the deadline and started the check in
    // AgreeOnStageRequest, so its own notice is ignored, as are other rooms and other types of
    // play.
    if (!room || room->roomId != roomId || type != Type_AnchorApply || self.empty() || self == senderId) return;
    const base::WeakToken::Ref alive = alive_.Token();
    if (self == userId && room->identity == Member_Anchor) {
        const win::HWND owner = host_.View() ? host_.View()->GetDialogOwner() : nullptr;
        PrepareCheckBox box;
        // Modal for up to 15 seconds, the span the agreeing side waits. The token is tested before
        // any member is touched again.
        const int answer = box.DoModalBox(owner, kTitleApplicant, kTextApplicant, kCheckSeconds);
        if (!alive.IsValid()) return;
        // The application is over whatever the answer was, so the user may apply again after a
        // refusal or a timeout.
        m_bApplyPending = false;
        if (answer == PrepareCheckBox::kTimeout) {
            MyMsgBox::Show(owner, kTextApplicantLate, base::Utf8ToWide(kTitleApplicant), 0);
            return;
        }
        // After a refusal nothing is sent back from here.
        if (answer != PrepareCheckBox::kOk || !host_.Services().chatRoom) return;
        // Two steps: the confirmation goes to the sender first, and the result message follows
        // only if that succeeded.
        host_.Services().chatRoom->SendPrepareCheckReq(
            senderId, roomId, context, Type_AnchorApply, true,
            [this, alive, roomId, context](int code, const std::string&) {
                if (code != 0 || !alive.IsValid() || !host_.Services().chatRoom) return;
                host_.Services().chatRoom->SendPrepareCheckResultMsg(roomId, context, host_.SelfId(), Type_AnchorApply);
            });
        return;
    }
    const bool assistant = room->identity == Member_RoomAdmin;
    // An anchor who is not presenting has no part in the hand-over and leaves at the next line, as
    // ordinary members do.
    const bool liveAnchor = room->identity == Member_Anchor && self == host_.LiveAnchorId(*room);
    if (!assistant && !liveAnchor) return;
    if (!host_.Services().chatRoom) return;
    auto entry = host_.Services().chatRoom->FindInList(room->anchorApplies, userId);
    // Without the request in the list there is nothing to mark, so no timer is started either.
    if (entry == room->anchorApplies.end()) return;
    // With a clock value of 40000 the deadline becomes 55000. Being non-zero, it makes
    // RefreshAskLists give the row state 1.
    entry->confirmDeadline = win::NowMs() + kConfirmMs;
    // Uses the list entry before the refresh and the timer below; the busy text takes a copy of
    // the name.
    if (liveAnchor) m_busyText = Format(kTextBusyRequest, ShortName(entry->userName));
    if (assistant ? m_pAssistantWnd != nullptr : m_pAnchorAskWnd != nullptr) RefreshAskLists();
    if (!host_.Services().timer) return;
    // The callback carries copies of both ids, because the request may be gone, or the room
    // changed, when it fires.
    const uint64_t timer = host_.Services().timer->SetOnceTimer(kConfirmMs, [this, alive, roomId, userId](uint64_t) {
        if (alive.IsValid()) OnStageConfirmExpired(roomId, userId);
    });
    // Only the live anchor's timer is remembered. The assistant's runs to its end and relies on
    // the checks made when it fires.
    if (liveAnchor) m_inviteTimer = timer;
}

void RoomOnAir::OnStageConfirmExpired(const std::string& roomId, const std::string& userId) {
    // The timer outlives the room: the room is read afresh and only its own request is dropped.
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    // Withdraws the box that ConfirmStage may have open for an agreement.
    if (MyMsgBox* confirm = host_.ConfirmBox()) confirm->Cancel();
    if (host_.Services().chatRoom) host_.Services().chatRoom->RemoveFromList(room->anchorApplies, userId);
    // The rows are rebuilt after the removal, so that the expired request leaves the windows too.
    if (m_pAnchorAskWnd || m_pAssistantWnd) RefreshAskLists();
}
