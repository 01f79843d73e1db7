/*
 * Each operation follows one path: read the current room, copy its id, ask a service, and go on in
 * a completion that first checks the weak token and then StillIn before touching `this` or the
 * room. Load has to run first, because it fetches the service pointers the other methods test for
 * null. QueryImQue is the shared entry to the two walls; a successful PutOnWall or ReplyQue ends
 * by calling it again, so the wall is reloaded from the service rather than patched locally.
 * Record lists, contents and messages are reference counted and held for as long as a pending
 * callback needs them.
 */
#include "Manager/ImQueManager.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/MsgContent.h"
#include "Service/ImQue/IImQue.h"
#include "Service/ImQue/ImQueInfo.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/ImQueAnchorWnd.h"
#include "UI/ImQueViewerWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "UI/View/RoomViewFactory.h"
#include "base/TextConv.h"
#include "base/WhenAllTask.h"

namespace {

// Values of ChatRoomDetail::identity. When a wall is reloaded, identity 3 gets the viewers' wall
// and any other value the staff's.
constexpr int kAnchor = 1;
constexpr int kViewer = 3;
constexpr int kAssistant = 4;
// Chat-line situations of an answer: the live anchor's line, a staff member's line.
constexpr int kLiveAnchorLine = 3;
constexpr int kStaffLine = 7;
// Sensitive-word lists: the school list, the general one.
constexpr int kSchoolFilter = 2;
constexpr int kGeneralFilter = 1;
constexpr unsigned kConfirmBox = 1;
constexpr unsigned kNoticeBox = 0;
// The one box answer that lets an operation go on; any other answer cancels it.
constexpr int kOk = 1;

int FilterModeOf(const ChatRoomDetail& room) { return room.isSchoolLive ? kSchoolFilter : kGeneralFilter; }

// A list the completions fill: the records it holds carry a reference each, released with it.
struct HeldList {
    std::vector<ImQueInfo*> records;
    HeldList() = default;
    // A copy would release the same references a second time, so the list is shared through a
    // shared_ptr instead.
    HeldList(const HeldList&) = delete;
    HeldList& operator=(const HeldList&) = delete;
    ~HeldList() {
        for (ImQueInfo* record : records) base::SafeRelease(record);
    }
    // Expects an empty list: records already held would be overwritten without being released.
    // Here each list is filled at most once, by its own request's completion.
    void Take(const std::vector<ImQueInfo*>& list) {
        for (ImQueInfo* record : list) record->AddRef();
        records = list;
    }
};

template <class Wnd>
Wnd* FindWnd(IWndManager* registry) {
    // Looks only, creates nothing: the answer is null without a registry, without an entry, or
    // when the registered window is not a Wnd.
    const WndEntry* entry = registry ? registry->FindWnd(IWndManager::KeyOf<Wnd>()) : nullptr;
    return entry ? dynamic_cast<Wnd*>(entry->wnd) : nullptr;
}

}  // namespace

void ImQueManager::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    timer_ = Get<ITimer>();
    registry_ = Get<IWndManager>();
    chat_ = Get<IChatRoom>();
    imQue_ = Get<IImQue>();
    im_ = Get<Im::IImService>();
    session_ = Get<IUserSession>();
    app_ = Get<IApp>();
    // The subscription stays until the process ends; a notice after the module went does nothing.
    if (imQue_) {
        const base::WeakToken::Ref alive = alive_.Token();
        // The token is captured by value, so the handler can test it before it touches `this`.
        imQue_->OnAutoOnWallChanged += [this, alive](const std::string& roomId, bool enable) {
            if (alive.IsValid()) OnAutoOnWallChanged(roomId, enable);
        };
    }
}

ChatRoomDetail* ImQueManager::Room() const { return chat_ ? chat_->GetCurRoom() : nullptr; }

// True also means that Room() is not null, and completions rely on this when they dereference
// Room() right after the check.
bool ImQueManager::StillIn(const std::string& roomId) const {
    const ChatRoomDetail* room = Room();
    return room && room->roomId == roomId;
}

win::HWND ImQueManager::MainHwnd() const { return app_ ? app_->GetMainWndHandle() : nullptr; }

void ImQueManager::Notice(const char* text) const { MyMsgBox::Show(nullptr, base::Utf8ToWide(text), L"", kNoticeBox); }

// A failed refresh shows a toast for 1500 ms that asks for no answer, while a failed first load
// shows a message box.
void ImQueManager::ReportLoadFailure(bool refresh) const {
    if (refresh) {
        PopupTip::Show(std::string(kRefreshFailed), PopupTip::kWarning, kToastMs, nullptr);
    } else {
        Notice(kLoadFailed);
    }
}

// ---- Loading the walls ------------------------------------------------------------------------------------------

void ImQueManager::QueryImQue(bool staff) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (staff) {
        ShowAnchorWall(false);
    } else {
        ShowViewerWall(false);
    }
}

// Sends two requests side by side and fills the window once, when the join has both results.
// `refresh` tells a reload of an open wall from a first opening.
void ImQueManager::ShowAnchorWall(bool refresh) {
    const ChatRoomDetail* room = Room();
    if (!room || !imQue_) return;
    const std::string roomId = room->roomId;
    // Shared by a request's completion and the join's handler, so the records stay referenced
    // until the last of these callbacks is destroyed.
    auto onWall = std::make_shared<HeldList>();
    auto all = std::make_shared<HeldList>();
    const base::WeakToken::Ref alive = alive_.Token();
    auto join = WhenAllTask::Create(2, [this, alive, refresh, roomId, onWall, all](int code, const std::string&) {
        if (!alive.IsValid() || !StillIn(roomId)) return;
        if (code != 0) {
            ReportLoadFailure(refresh);
            return;
        }
        // A refresh only looks the window up, so a reply that arrives after the user closed the
        // wall does not open it again.
        ImQueAnchorWnd* wnd = refresh ? FindWnd<ImQueAnchorWnd>(registry_)
                                      : IWndManager::GetOrCreate<ImQueAnchorWnd>(registry_, MainHwnd());
        if (!wnd) return;
        // StillIn has just confirmed a current room. The switch is read from the room as it is
        // now, not as it was when the requests were sent.
        const ChatRoomDetail* current = Room();
        wnd->SetAutoOnWallCheck(current->autoOnWallStatus);
        wnd->SetLists(onWall->records, all->records);
        // Pressing refresh comes back into this method with `refresh` true, which sets the handler
        // anew on success.
        wnd->SetRefreshHandler([this, alive] {
            if (alive.IsValid()) ShowAnchorWall(true);
        });
    });
    // The full list is asked for first, the on-wall list second.
    imQue_->GetAskList(roomId, [join, all](int code, std::string text, const std::vector<ImQueInfo*>& list) {
        // The records are taken before the result is added, so the list is filled by the time the
        // join's handler reads it. A failed request leaves it empty.
        if (code == 0) all->Take(list);
        join->AddResult(code, text);
    });
    imQue_->GetOnWallList(roomId, [join, onWall](int code, std::string text, const std::vector<ImQueInfo*>& list) {
        if (code == 0) onWall->Take(list);
        join->AddResult(code, text);
    });
}

// One request is enough here, so there is no join, and the list goes to the window inside the
// completion without a HeldList.
void ImQueManager::ShowViewerWall(bool refresh) {
    const ChatRoomDetail* room = Room();
    if (!room || !imQue_) return;
    const std::string roomId = room->roomId;
    const base::WeakToken::Ref alive = alive_.Token();
    imQue_->GetOnWallList(
        roomId, [this, alive, refresh, roomId](int code, std::string, const std::vector<ImQueInfo*>& list) {
            if (!alive.IsValid() || !StillIn(roomId)) return;
            if (code != 0) {
                ReportLoadFailure(refresh);
                return;
            }
            ImQueViewerWnd* wnd = refresh ? FindWnd<ImQueViewerWnd>(registry_)
                                          : IWndManager::GetOrCreate<ImQueViewerWnd>(registry_, MainHwnd());
            if (!wnd) return;
            wnd->SetList(list);
            wnd->SetRefreshHandler([this, alive] {
                if (alive.IsValid()) ShowViewerWall(true);
            });
        });
}

// ---- Staff operations -------------------------------------------------------------------------------------------

void ImQueManager::PutOnWall(const std::string& askId) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!Room() || !imQue_) return;
    if (MyMsgBox::Show(nullptr, base::Utf8ToWide(kConfirmPutOnWall), L"", kConfirmBox) != kOk) return;
    // The box ran its own message loop: the user may have left the room meanwhile.
    const ChatRoomDetail* room = Room();
    if (!room) return;
    const std::string roomId = room->roomId;
    IRoomView* main = roomview::Find(registry_);
    // The text comes from the main window's room list and is empty when no main window is
    // registered.
    const std::string fullPathCN = main ? main->List().GetCurrentRoomListText() : std::string();
    const base::WeakToken::Ref alive = alive_.Token();
    imQue_->PutOnWall(roomId, askId, std::to_string(room->dataSource), std::to_string(room->liveKind), fullPathCN,
                      [this, alive, roomId](int code, std::string) {
                          if (!alive.IsValid() || !StillIn(roomId)) return;
                          if (code != 0) {
                              Notice(kPutOnWallFailed);
                              return;
                          }
                          // Opens the wall that fits the user's identity, creating its window if
                          // it was closed meanwhile.
                          QueryImQue(Room()->identity != kViewer);
                      });
}

// Works in two stages: the filtered text goes to the platform first, and the chat line is sent
// into the room only when the platform accepted the answer.
void ImQueManager::ReplyQue(const std::string& askId, Im::MsgContent* content) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const ChatRoomDetail* room = Room();
    if (!room || !content || !imQue_ || !im_) return;
    const std::string roomId = room->roomId;
    // The caller's content has to outlive the asynchronous reply. This reference passes to `held`,
    // whose deleter gives it back when the completion is destroyed.
    content->AddRef();
    std::shared_ptr<Im::MsgContent> held(content, [](Im::MsgContent* c) { base::SafeRelease(c); });
    // Set before the filter call, which receives the same content object.
    content->SetFilterMode(FilterModeOf(*room));
    const std::string text = im_->FilterSensitiveWords(content);
    const base::WeakToken::Ref alive = alive_.Token();
    imQue_->ReplyAsk(roomId, askId, text, std::to_string(room->dataSource), std::to_string(room->liveKind),
                     [this, alive, roomId, held](int code, std::string) {
                         if (!alive.IsValid() || !StillIn(roomId)) return;
                         if (code != 0) {
                             Notice(kReplyFailed);
                             return;
                         }
                         const ChatRoomDetail& current = *Room();
                         const std::string ownId = session_ ? session_->GetUserInfo().userId : std::string();
                         std::string senderName = session_ ? session_->GetPersonInfo().userName : std::string();
                         int situation = kStaffLine;
                         // Identity 1 with the live anchor's id gives the anchor title and
                         // situation 3. Identity 4 gives the assistant title and situation 7.
                         // Identity 1 in a room where someone else is live keeps the user's own
                         // name with situation 7. The empty test stops a missing session from
                         // matching a room without a live anchor.
                         if (current.identity == kAnchor && !ownId.empty() && ownId == current.liveAnchor.userId) {
                             senderName = "主播";
                             situation = kLiveAnchorLine;
                         } else if (current.identity == kAssistant) {
                             senderName = "助教";
                         }
                         held->SetSituation(situation);
                         // Set again from the room's present detail, which may have changed while
                         // the platform was answering.
                         held->SetFilterMode(FilterModeOf(current));
                         // The message and the conversation are made here and released here right
                         // after SendMsg; this method keeps neither.
                         auto* msg = new Im::ImMsg();
                         msg->SetTime(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
                         msg->SetSender(ownId);
                         msg->SetSenderName(senderName);
                         auto* conversation = new Im::ConvChatRoom(roomId);
                         msg->SetConversation(conversation);
                         msg->SetContent(held.get());
                         im_->SendMsg(conversation, msg, nullptr);
                         base::SafeRelease(conversation);
                         base::SafeRelease(msg);
                         QueryImQue(current.identity != kViewer);
                     });
}

void ImQueManager::SetAutoOnWall(bool enable) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!timer_) return;
    const base::WeakToken::Ref alive = alive_.Token();
    // A zero-delay timer lets the caller return first, because ApplyAutoOnWall may open a modal
    // box with its own message loop.
    timer_->SetOnceTimer(0, [this, alive, enable](uint64_t) {
        if (alive.IsValid()) ApplyAutoOnWall(enable);
    });
}

void ImQueManager::ApplyAutoOnWall(bool enable) {
    // Only switching on asks for confirmation; switching off goes straight to the service.
    if (enable) {
        ImQueAnchorWnd* wnd = FindWnd<ImQueAnchorWnd>(registry_);
        const win::HWND owner = wnd ? wnd->GetHwnd() : nullptr;
        if (MyMsgBox::Show(owner, base::Utf8ToWide(kConfirmAutoOnWall), L"", kConfirmBox) != kOk) return;
    }
    // Read after the box has closed, since the user may have changed or left the room while it was
    // open.
    const ChatRoomDetail* room = Room();
    if (!room || !imQue_) return;
    const base::WeakToken::Ref alive = alive_.Token();
    // A success changes nothing on screen here: the window's check is set by OnAutoOnWallChanged,
    // or from the room's status when the wall is loaded.
    imQue_->SetAutoOnWall(room->roomId, enable, [this, alive](int code, std::string) {
        if (alive.IsValid() && code != 0) Notice(kAutoOnWallFailed);
    });
}

void ImQueManager::OnAutoOnWallChanged(const std::string& roomId, bool enable) {
    // Another room's notice must not set this room's switch.
    if (!StillIn(roomId)) return;
    // With no staff wall open there is nothing to update; a wall opened later takes the switch
    // from the room's status.
    if (ImQueAnchorWnd* wnd = FindWnd<ImQueAnchorWnd>(registry_)) wnd->SetAutoOnWallCheck(enable);
}
