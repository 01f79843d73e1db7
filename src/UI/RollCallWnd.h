// The named roll call ("指定点名"): the room's viewers, paged from the chat-room service 20 at a time and listed by
// user id, each member who is not already on or around the stage with a call button; and a search by name, whose
// result replaces the list until the search box is emptied. A call goes to the controller's roll-call callback; when
// that answers true the member's row shows "已点名". One per process, owned by the window the factory is given and
// centred on it; the room record it holds is released whenever the window goes.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UI/ItemDataProvider.h"
#include "UI/PageCursor.h"
#include "UI/RoomPopup.h"

class ChatRoomDetail;
class IChatRoom;
class IServerFile;
class MemberInfo;
class VerifyEdit;

class RollCallWnd : public RoomPopup {
public:
    // (user id, name, third text, photo address) → whether the call was started.
    using CallFunc =
        std::function<bool(const std::string&, const std::string&, const std::string&, const std::string&)>;

    // One shown row.
    class MemberViewData : public base::RefObj {
    public:
        std::string userId;
        std::string userName;
        std::string context;  // the third text of a call: empty in these lists
        std::string photoUrl;
        std::string avatarPath;
        bool called = false;
    };

    static constexpr int kPageSize = 20;
    static constexpr int kTipMs = 3000;
    static constexpr char kTipEmpty[] = "搜索用户名不能为空";
    static constexpr char kTipFailed[] = "搜索服务器出错";
    static constexpr char kTipNone[] = "搜索不到该用户";

    // The registry's factory: a window owned by `owner`, initialised, not shown. Null when it could not be made.
    static RollCallWnd* CreateWnd(win::HWND owner);

    // Keeps `call`, starts again from the first page with no viewers, centres on the owner, shows the window and asks
    // for the first page.
    void Show(CallFunc call);
    // Asks for the next page unless a request is in flight or the last page has come; `done` (code, message) runs
    // once after a page that arrived.
    void LoadNextPage(std::function<void(int, const std::string&)> done);

    int GetNextPage() const { return pages_.Next(); }
    // The shown rows, in order, as "id" or "id*" when called.
    std::vector<std::string> Rows() const;
    // The shown row at `position`, or null.
    const MemberViewData* RowAt(int position) const { return adapter_ ? adapter_->GetItem(position) : nullptr; }
    ChatRoomDetail* GetRoom() const { return room_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    RollCallWnd();
    ~RollCallWnd() override;

    void OnPage(int code, const std::string& text, const std::vector<MemberInfo*>& members,
                const std::function<void(int, const std::string&)>& done);
    std::set<std::string> CalledIds() const;
    void ShowRows(const std::vector<const MemberInfo*>& members);
    void ShowAllViewers();
    void Search();
    void OnSearchReply(const std::string& keyword, int code, const std::vector<MemberInfo*>& members);
    void OnSearchText(const std::string& text);
    void ShowTip(const char* text);
    void HideTip();
    void Call(int position);
    void FillRow(MemberViewData* row, toolkit::SWindow* panel);
    void ReleaseRoom();
    void ReleaseViewers();
    std::string SearchText() const;

    ChatRoomDetail* room_ = nullptr;              // counted reference
    std::map<std::string, MemberInfo*> viewers_;  // by user id, counted references
    PageCursor pages_{kPageSize};
    bool replacingRows_ = false;
    CallFunc call_;
    uint64_t tipTimer_ = 0;
    std::shared_ptr<ItemDataProvider<MemberViewData>> adapter_;
    VerifyEdit* search_ = nullptr;
    toolkit::SWindow* tip_ = nullptr;
    IChatRoom* chat_ = nullptr;
    IServerFile* files_ = nullptr;
};
