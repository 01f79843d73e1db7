// The muted-member list.
#include "UI/MutePersonListWnd.h"

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/MemberInfo.h"
#include "UI/AvatarView.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "toolkit/SListView.h"

namespace {

// Shows the room's muted members by pulling pages from the chat service into one growing,
// duplicate-free list. Show clears the list and requests the first page; later requests come from
// the adapter's last-row handler, and both go through LoadNextPage. Each reply lands in OnPage,
// which merges the members into members_ and rebuilds the adapter's rows from it. The page cursor
// is shared by these steps and keeps requests from overlapping. OnInitDialog must have run first,
// since it supplies the service and the adapter.
constexpr char kLayout[] = "layout:muteperson_list";
constexpr char kList[] = "rollcall_list";
constexpr char kEmpty[] = "search_null_person";

}  // namespace

MutePersonListWnd::MutePersonListWnd() : RoomPopup(kLayout) {}

MutePersonListWnd::~MutePersonListWnd() { ReleaseMembers(); }

MutePersonListWnd* MutePersonListWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new MutePersonListWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;
    return wnd;
}

bool MutePersonListWnd::OnInitDialog(win::HWND, win::LPARAM) {
    chat_ = Get<IChatRoom>();
    adapter_ = std::make_shared<ItemDataProvider<MemberViewData>>(
        [this](int, MemberViewData* row, toolkit::SWindow* panel) { FillRow(row, panel); });
    adapter_->SetLastRowHandler([this] { LoadNextPage(nullptr); });
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(adapter_);
    return true;
}

void MutePersonListWnd::Show() {
    pages_.Done();
    pages_.Restart();
    if (toolkit::SWindow* w = FindChildByName(kEmpty)) w->SetVisible(false, true);
    ReleaseMembers();
    if (adapter_) adapter_->SetData({});
    CenterWindow(GetOwnerHwnd());
    ShowWindow(win::SW_SHOWNORMAL);
    LoadNextPage(nullptr);
}

void MutePersonListWnd::LoadNextPage(std::function<void(int, const std::string&)> done) {
    if (!chat_ || !pages_.Begin()) return;
    ChatRoomDetail* room = chat_->GetCurRoom();
    std::weak_ptr<RoomPopup> alive = Alive();
    // With no current room the query still goes out, with an empty room id.
    chat_->QueryForbidUsers(
        room ? room->roomId : std::string(), pages_.Next(), kPageSize,
        [this, alive, done = std::move(done)](int code, std::string text, std::vector<MemberInfo*> members) {
            // The reply may come after the window is gone, so this test has to precede any use of
            // `this`.
            if (alive.expired()) return;
            OnPage(code, text, members, done);
        });
}

void MutePersonListWnd::OnPage(int code, const std::string& text, const std::vector<MemberInfo*>& members,
                               const std::function<void(int, const std::string&)>& done) {
    // A failed page leaves the rows already listed in place, and `done` is not run.
    if (code != 0) {
        pages_.Done();
        if (!text.empty()) PopupTip::Show(text, PopupTip::kWarning, kToastMs, GetHwnd());
        return;
    }
    // The cursor gets the raw page size, before repeats are dropped: 100 members with 3 repeats
    // still count as a full page, while 40 end the paging.
    pages_.Arrived(static_cast<int>(members.size()));
    for (MemberInfo* m : members) {
        if (!m) continue;
        bool listed = false;
        // Members are matched by id: with a and b listed, a page of b and c adds only c.
        for (const MemberInfo* had : members_) listed = listed || had->userId == m->userId;
        if (listed) continue;
        m->AddRef();
        members_.push_back(m);
    }
    // Rows are rebuilt for all members so far, not just the new page, because SetData receives the
    // whole list.
    std::vector<MemberViewData*> rows;
    for (const MemberInfo* m : members_) {
        auto* row = new MemberViewData;
        row->userId = m->userId;
        row->userName = m->userName;
        row->avatarPath = m->avatarPath;
        rows.push_back(row);
    }
    adapter_->SetData(rows);
    // Drops the creator's reference; the adapter holds its own.
    for (MemberViewData* row : rows) row->Release();
    if (toolkit::SWindow* w = FindChildByName(kEmpty)) w->SetVisible(members_.empty(), true);
    // Done only now: the last-row call of the rebuild above asks for nothing.
    pages_.Done();
    if (done) done(code, text);
}

std::vector<std::string> MutePersonListWnd::MemberIds() const {
    std::vector<std::string> ids;
    for (const MemberInfo* m : members_) ids.push_back(m->userId);
    return ids;
}

void MutePersonListWnd::ReleaseMembers() {
    for (MemberInfo* m : members_) m->Release();
    // Emptying the vector keeps a later call, such as the destructor's after Show, from releasing
    // the same members twice.
    members_.clear();
}

void MutePersonListWnd::FillRow(MemberViewData* row, toolkit::SWindow* panel) {
    if (toolkit::SWindow* w = panel->FindChildByName("item_id")) w->SetWindowText(base::Utf8ToWide(row->userId));
    if (toolkit::SWindow* w = panel->FindChildByName("user_name")) w->SetWindowText(base::Utf8ToWide(row->userName));
    ShowAvatarOrDefault(panel, row->avatarPath);
}
