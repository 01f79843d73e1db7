// The muted members of the current room: a read-only list paged from the chat-room service, 100 members a page,
// each member once, the next page asked for when the list is scrolled to its end. A page shorter than a full one
// ends the paging until the next Show. One per process, owned by the main window and centred on it.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/ItemDataProvider.h"
#include "UI/PageCursor.h"
#include "UI/RoomPopup.h"

class IChatRoom;
class MemberInfo;

class MutePersonListWnd : public RoomPopup {
public:
    // One row of the list, made from a member.
    class MemberViewData : public base::RefObj {
    public:
        std::string userId;
        std::string userName;
        std::string avatarPath;  // the local avatar file, empty when none
    };
    static constexpr int kPageSize = 100;
    static constexpr int kToastMs = 1500;

    // The registry's factory: a window owned by `owner`, initialised, not shown. Null when it could not be made.
    static MutePersonListWnd* CreateWnd(win::HWND owner);

    // Starts again from the first page with an empty list, centres on the owner, shows the window and asks for
    // the first page.
    void Show();
    // Asks for the next page unless a request is in flight or the last page has come; `done` (code, message) runs
    // once after a page that arrived.
    void LoadNextPage(std::function<void(int, const std::string&)> done);

    int GetNextPage() const { return pages_.Next(); }
    bool IsLoading() const { return pages_.IsLoading(); }
    // The listed members' ids, in list order.
    std::vector<std::string> MemberIds() const;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    MutePersonListWnd();
    ~MutePersonListWnd() override;

    void OnPage(int code, const std::string& text, const std::vector<MemberInfo*>& members,
                const std::function<void(int, const std::string&)>& done);
    void ReleaseMembers();
    void FillRow(MemberViewData* row, toolkit::SWindow* panel);

    PageCursor pages_{kPageSize};
    std::vector<MemberInfo*> members_;  // counted references
    std::shared_ptr<ItemDataProvider<MemberViewData>> adapter_;
    IChatRoom* chat_ = nullptr;
};
