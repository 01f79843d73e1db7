// The named roll call's list and search.
#include "UI/RollCallWnd.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/MemberInfo.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/AvatarView.h"
#include "UI/Controls/VerifyEdit.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

namespace {

constexpr char kLayout[] = "layout:rollcall_list";
constexpr char kList[] = "rollcall_list";
constexpr char kSearchBox[] = "search_string";
constexpr char kSearchButton[] = "btn_search";
constexpr char kTip[] = "search_fail_tip";
constexpr char kCallButton[] = "btn_call";
constexpr char kCallPages[] = "call";
// The "_small" picture of an avatar.
constexpr int kAvatarSmall = 3;
constexpr char kDefaultAvatar[] = "soui/image/avatar_male_30x30.png";
// CalledIds compares a room's liveKind with this to choose which users already count as called.
constexpr int kLiveKindSecret = 1;

}  // namespace

// The handler is stored by the button's name, so it can be registered before the native window and
// its controls exist.
RollCallWnd::RollCallWnd() : RoomPopup(kLayout) {
    OnCommand(kSearchButton, [this] { Search(); });
}

RollCallWnd::~RollCallWnd() {
    ReleaseViewers();
    ReleaseRoom();
}

// A false answer from CreateOwned means the object has already been deleted, so it must not be
// touched or deleted here. On success WM_INITDIALOG has been handled, and OnInitDialog has set up
// the adapter that Show relies on.
RollCallWnd* RollCallWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new RollCallWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;
    return wnd;
}

// Looks up controls and services once and keeps the pointers; the uses of search_, tip_, chat_ and
// files_ check for null. The adapter is different: ShowRows uses it unchecked, so it has to be
// created here before rows are shown.
bool RollCallWnd::OnInitDialog(win::HWND, win::LPARAM) {
    search_ = FindChildByName2<VerifyEdit>(kSearchBox);
    if (search_) search_->TextChanging += [this](std::string, std::string& text) { OnSearchText(text); };
    tip_ = FindChildByName(kTip);
    chat_ = Get<IChatRoom>();
    if (IFileCache* cache = Get<IFileCache>()) files_ = cache->GetUserCache();
    if (chat_) room_ = chat_->GetCurRoom();
    // Our own reference keeps the room record valid until ReleaseRoom gives it back.
    if (room_) room_->AddRef();
    adapter_ = std::make_shared<ItemDataProvider<MemberViewData>>(
        [this](int, MemberViewData* row, toolkit::SWindow* panel) { FillRow(row, panel); });
    // Reaching the last row asks for the next page. That is held back while ShowRows swaps the
    // data, and while the search box has text, because the rows are then not the paged viewers.
    adapter_->SetLastRowHandler([this] {
        if (!replacingRows_ && SearchText().empty()) LoadNextPage(nullptr);
    });
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(adapter_);
    return true;
}

// The old viewers go before the cursor restarts, so the first page fills an empty map. If a
// keyword is still in the search box the list is left alone, and the loaded pages appear once the
// box is emptied.
void RollCallWnd::Show(CallFunc call) {
    call_ = std::move(call);
    ReleaseViewers();
    pages_.Restart();
    if (SearchText().empty()) ShowAllViewers();
    CenterWindow(GetOwnerHwnd());
    ShowWindow(win::SW_SHOWNORMAL);
    LoadNextPage(nullptr);
}

// Begin decides whether a request may start; when it refuses, `done` is dropped without being run.
void RollCallWnd::LoadNextPage(std::function<void(int, const std::string&)> done) {
    if (!chat_ || !pages_.Begin()) return;
    std::weak_ptr<RoomPopup> alive = Alive();
    chat_->QueryViewers(
        room_ ? room_->roomId : std::string(), pages_.Next(), kPageSize,
        [this, alive, done = std::move(done)](int code, std::string text, std::vector<MemberInfo*> members) {
            // The reply can come after the window has closed, so the token is tested before `this`
            // is used.
            if (alive.expired()) return;
            OnPage(code, text, members, done);
        });
}

void RollCallWnd::OnPage(int code, const std::string& text, const std::vector<MemberInfo*>& members,
                         const std::function<void(int, const std::string&)>& done) {
    // The request is marked finished even on failure, so a later call can ask again. A failed page
    // leaves the viewers as they are and does not run `done`.
    pages_.Done();
    if (code != 0) return;
    // The cursor is told the size of the reply as it came, including null entries and repeated
    // members that the loop below skips.
    pages_.Arrived(static_cast<int>(members.size()));
    for (MemberInfo* m : members) {
        // A member repeated on a later page is skipped before AddRef, so the map holds exactly one
        // reference for each id.
        if (!m || viewers_.count(m->userId)) continue;
        m->AddRef();
        viewers_[m->userId] = m;
    }
    // A search result on show stays until the search box is emptied.
    if (SearchText().empty()) ShowAllViewers();
    if (done) done(code, text);
}

// Collects the ids whose rows get no call button. In a room of the kLiveKindSecret kind that is
// just the session's own user; otherwise it is the union of the groups below, and the set absorbs
// a user found in several of them. Without a room the set is empty.
std::set<std::string> RollCallWnd::CalledIds() const {
    std::set<std::string> ids;
    if (!room_) return ids;
    if (room_->liveKind == kLiveKindSecret) {
        if (IUserSession* session = Get<IUserSession>()) ids.insert(session->GetUserInfo().userId);
        return ids;
    }
    for (const auto& u : room_->anchors) ids.insert(u.userId);
    for (const auto& u : room_->assistants) ids.insert(u.userId);
    for (const auto& u : room_->anchorApplies) ids.insert(u.userId);
    for (const auto& u : room_->preparedViewers) ids.insert(u.userId);
    if (room_->currentPrepareCheck) ids.insert(room_->currentPrepareCheck->userId);
    return ids;
}

// Builds new rows from the members and hands them to the adapter, replacing the earlier list. The
// called ids are gathered once per rebuild, so a row reflects the room's state at that moment.
void RollCallWnd::ShowRows(const std::vector<const MemberInfo*>& members) {
    const std::set<std::string> called = CalledIds();
    std::vector<MemberViewData*> rows;
    for (const MemberInfo* m : members) {
        auto* row = new MemberViewData;
        row->userId = m->userId;
        row->userName = m->userName;
        row->photoUrl = m->userPhoto;
        row->avatarPath = m->avatarPath;
        row->called = called.count(m->userId) > 0;
        rows.push_back(row);
    }
    // OnPage has already ended its request when it gets here, so a last-row report raised during
    // SetData could start another page at once; the flag makes the handler ignore it.
    replacingRows_ = true;
    adapter_->SetData(rows);
    replacingRows_ = false;
    // Gives back the references held from creating the rows; the adapter keeps the rows it shows.
    for (MemberViewData* row : rows) row->Release();
}

void RollCallWnd::ShowAllViewers() {
    std::vector<const MemberInfo*> members;
    // The map orders ids as text, so "10" is listed before "9".
    for (const auto& [id, m] : viewers_) members.push_back(m);
    ShowRows(members);
}

std::string RollCallWnd::SearchText() const { return search_ ? search_->GetText() : std::string(); }

void RollCallWnd::Search() {
    const std::string keyword = SearchText();
    if (keyword.empty()) {
        ShowTip(kTipEmpty);
        return;
    }
    if (!chat_) return;
    ChatRoomDetail* room = chat_->GetCurRoom();
    std::weak_ptr<RoomPopup> alive = Alive();
    chat_->SearchViewers(room ? room->roomId : std::string(), keyword,
                         [this, alive, keyword](int code, std::string, std::vector<MemberInfo*> members) {
                             // A reply counts only while its keyword is still in the box: if "an"
                             // was searched and the box now reads "ann", the reply for "an" is
                             // dropped.
                             if (alive.expired() || SearchText() != keyword) return;
                             OnSearchReply(keyword, code, members);
                         });
}

void RollCallWnd::OnSearchReply(const std::string& keyword, int code, const std::vector<MemberInfo*>& members) {
    if (code != 0) {
        ShowTip(kTipFailed);
        return;
    }
    if (members.empty()) {
        ShowTip(kTipNone);
        return;
    }
    // The found members stay with the join until every avatar has answered.
    struct Join {
        std::vector<MemberInfo*> found;
        size_t answered = 0;
        ~Join() {
            for (MemberInfo* m : found) m->Release();
        }
    };
    auto join = std::make_shared<Join>();
    for (MemberInfo* m : members) {
        if (!m) continue;
        // These references let the members outlive this call, since the avatar replies may come
        // later.
        m->AddRef();
        join->found.push_back(m);
    }
    IApp* app = Get<IApp>();
    const std::string fallback = app ? app->GetUiResDir() + kDefaultAvatar : std::string();
    std::weak_ptr<RoomPopup> alive = Alive();
    auto finish = [this, alive, keyword, join]() {
        // Runs once per avatar and shows the rows on the last one: with three members, the first
        // two answers count 1 and 2 and return, the third reaches 3 and goes on.
        if (++join->answered < join->found.size()) return;
        if (alive.expired() || SearchText() != keyword) return;
        ShowRows(std::vector<const MemberInfo*>(join->found.begin(), join->found.end()));
    };
    if (!files_) {
        for (MemberInfo* m : join->found) m->avatarPath = fallback;
        // No avatar will be fetched, so the count is set one short and the single finish call
        // completes it: for three members, 2 becomes 3.
        join->answered = join->found.size() - 1;
        finish();
        return;
    }
    for (MemberInfo* m : join->found) {
        // The raw `m` stays valid because `finish` holds the join, which holds a reference to it.
        // A failed or missing file gives the default picture and still counts as an answer.
        files_->GetAvatar(kAvatarSmall, base::Url(m->userPhoto),
                          [m, fallback, finish](int code, std::string, SvrFile* file) {
                              m->avatarPath = code == 0 && file ? file->GetLocalPath() : fallback;
                              finish();
                          });
    }
}

// Works from the text passed in by the change event. Any non-empty text clears the list until a
// search reply fills it; empty text brings the loaded viewers back.
void RollCallWnd::OnSearchText(const std::string& text) {
    HideTip();
    if (text.empty()) {
        ShowAllViewers();
    } else {
        ShowRows({});
    }
}

void RollCallWnd::ShowTip(const char* text) {
    if (!tip_) return;
    tip_->SetWindowText(base::Utf8ToWide(text));
    tip_->SetVisible(true, true);
    ITimer* timers = Get<ITimer>();
    if (!timers) return;
    // Without this, the timer of an earlier tip could hide the new one before its 3000 ms are
    // over.
    if (tipTimer_ != 0) timers->KillTimer(tipTimer_);
    std::weak_ptr<RoomPopup> alive = Alive();
    const std::wstring shown = tip_->GetWindowText();
    tipTimer_ = timers->SetOnceTimer(kTipMs, [this, alive, shown](uint64_t) {
        if (alive.expired()) return;
        // The one-shot timer has fired, so its id is forgotten and HideTip will not try to kill
        // it.
        tipTimer_ = 0;
        if (tip_->GetWindowText() == shown) tip_->SetVisible(false, true);
    });
}

void RollCallWnd::HideTip() {
    // Looked up now: the window may outlive the timer service at shutdown.
    ITimer* timers = tipTimer_ != 0 ? Get<ITimer>() : nullptr;
    if (timers) timers->KillTimer(tipTimer_);
    tipTimer_ = 0;
    if (tip_) tip_->SetVisible(false, true);
}

// A click inside a list row arrives wrapped in a panel event, which the base's lookup by command
// name does not match. It is unwrapped here, and the panel supplies the row's position.
bool RollCallWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_OFPANEL) {
        auto* panelEvt = static_cast<toolkit::EventOfPanel*>(evt);
        auto* row = dynamic_cast<toolkit::SItemPanel*>(panelEvt->pPanel);
        if (row && panelEvt->pOrgEvt && panelEvt->pOrgEvt->GetID() == toolkit::EVT_CMD &&
            panelEvt->pOrgEvt->nameFrom == kCallButton) {
            Call(row->GetItemIndex());
            return true;
        }
    }
    return RoomPopup::_HandleEvent(evt);
}

void RollCallWnd::Call(int position) {
    MemberViewData* row = adapter_->GetItem(position);
    if (!row || !call_) return;
    // The callback may close the window or replace the rows: the row is kept until the end.
    row->AddRef();
    std::weak_ptr<RoomPopup> alive = Alive();
    // A copy is called because the callback may replace call_ or end the window while it is still
    // running.
    CallFunc call = call_;
    if (call(row->userId, row->userName, row->context, row->photoUrl)) {
        row->called = true;
        // After a close the list is not looked up, which leaves `panel` null and keeps the next
        // test from reaching adapter_.
        auto* list = alive.expired() ? nullptr : FindChildByName2<toolkit::SListView>(kList);
        toolkit::SItemPanel* panel = list ? list->GetItemPanel(position) : nullptr;
        // If the callback replaced the rows, this position may belong to another member, so the
        // panel is redrawn only when it still shows the same row.
        if (panel && adapter_->GetItem(position) == row) FillRow(row, panel);
    }
    row->Release();
}

// Used by the adapter to fill a panel and by Call to refresh one after a successful call.
// Visibility is set both ways, so the button returns if the panel showed a called member before.
void RollCallWnd::FillRow(MemberViewData* row, toolkit::SWindow* panel) {
    if (toolkit::SWindow* w = panel->FindChildByName("item_id")) w->SetWindowText(base::Utf8ToWide(row->userId));
    if (toolkit::SWindow* w = panel->FindChildByName(kCallButton)) w->SetVisible(!row->called, true);
    ShowAvatarOrDefault(panel, row->avatarPath);
    if (toolkit::SWindow* w = panel->FindChildByName("user_name")) w->SetWindowText(base::Utf8ToWide(row->userName));
    if (auto* pages = panel->FindChildByName2<toolkit::STabCtrl>(kCallPages)) pages->SetCurSel(0);
}

std::vector<std::string> RollCallWnd::Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < adapter_->getCount(); ++i) {
        const MemberViewData* row = adapter_->GetItem(i);
        rows.push_back(row->userId + (row->called ? "*" : ""));
    }
    return rows;
}

bool RollCallWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        // However the window goes, it lets go of the room and its tip.
        HideTip();
        ReleaseRoom();
    }
    return RoomPopup::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// Clearing the pointer lets both WM_DESTROY and the destructor call this while the reference is
// released once.
void RollCallWnd::ReleaseRoom() {
    if (room_) room_->Release();
    room_ = nullptr;
}

void RollCallWnd::ReleaseViewers() {
    for (auto& [id, m] : viewers_) m->Release();
    viewers_.clear();
}
