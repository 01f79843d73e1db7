// The member card.
#include "UI/PersonInfoWnd.h"

#include "Manager/ILiveRoomManager.h"
#include "Manager/Room/IRoomMembers.h"
#include "Module/ModuleManager.h"
#include "UI/AvatarView.h"
#include "UI/ShortenUserId.h"
#include "base/TextConv.h"

namespace {

constexpr char kLayout[] = "layout:person_info";
constexpr char kUserName[] = "user_name";
constexpr char kUserId[] = "user_id";
constexpr char kCompany[] = "company_name";
constexpr char kAvatar[] = "user_avatar";
constexpr char kAvatarDefault[] = "member_avatar_default";
constexpr char kFollow[] = "btn_monitor_on";
constexpr char kUnfollow[] = "btn_monitor_off";
constexpr char kMute[] = "btn_mute_on";
constexpr char kUnmute[] = "btn_mute_off";

}  // namespace

PersonInfoWnd::PersonInfoWnd() : RoomPopup(kLayout) {
    ReactivateOwnerOnDestroy();
    // The ids are read at the click, not when the handler is bound, so one card can serve one
    // member after another through ShowFor. The handler does not swap the buttons; SetMonitorState
    // does.
    OnCommand(kFollow, [this] {
        if (room_) room_->Members().FollowUser(roomId_, userId_, true, nullptr);
    });
    OnCommand(kUnfollow, [this] {
        if (room_) room_->Members().FollowUser(roomId_, userId_, false, nullptr);
    });
    OnCommand(kMute, [this] {
        // The request also carries the name last given to SetUserName, so that call belongs before
        // the mute buttons are used.
        if (room_) room_->Members().MuteUser(roomId_, userId_, userName_, true, nullptr);
    });
    OnCommand(kUnmute, [this] {
        if (room_) room_->Members().MuteUser(roomId_, userId_, userName_, false, nullptr);
    });
}

// Returns null when the window cannot be created, so callers must test the result.
PersonInfoWnd* PersonInfoWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new PersonInfoWnd();
    if (!wnd->CreateOwned(owner, win::WS_POPUP, win::WS_EX_TOOLWINDOW)) return nullptr;
    return wnd;
}

bool PersonInfoWnd::OnInitDialog(win::HWND, win::LPARAM) {
    // Until this runs room_ is not set here; the button handlers test it and do nothing while it
    // is null.
    room_ = Get<ILiveRoomManager>();
    SetMonitorState(false);
    SetMuteState(false);
    return true;
}

// Sets only the ids the buttons act on and shows the card. Name, company, avatar and button states
// keep their earlier values until their own setters are called.
void PersonInfoWnd::ShowFor(const std::string& roomId, const std::string& userId) {
    roomId_ = roomId;
    userId_ = userId;
    ShowWindow(win::SW_SHOW);
}

void PersonInfoWnd::SetUserName(const std::string& name) {
    userName_ = name;
    if (toolkit::SWindow* w = FindChildByName(kUserName)) w->SetWindowText(base::Utf8ToWide(name));
}

// Shortens the id for display only; requests use the full id stored by ShowFor.
void PersonInfoWnd::SetUserIdText(const std::string& userId) {
    if (toolkit::SWindow* w = FindChildByName(kUserId)) w->SetWindowText(base::Utf8ToWide(ShortenUserId(userId)));
}

void PersonInfoWnd::SetCompanyName(const std::string& text) {
    if (toolkit::SWindow* w = FindChildByName(kCompany)) w->SetWindowText(base::Utf8ToWide(text));
}

void PersonInfoWnd::SetAvatar(const std::string& localPath) {
    ShowAvatarOrDefault(this, localPath, kAvatar, kAvatarDefault);
}

void PersonInfoWnd::SetMonitorState(bool following) {
    // An unchanged state touches no button.
    if (following == following_) return;
    following_ = following;
    ShowPair(kFollow, kUnfollow, following);
}

void PersonInfoWnd::SetMuteState(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    ShowPair(kMute, kUnmute, muted);
}

void PersonInfoWnd::EnableMonitorButtons(bool enable) { EnablePair(kFollow, kUnfollow, enable); }

void PersonInfoWnd::EnableMuteButtons(bool enable) { EnablePair(kMute, kUnmute, enable); }

// The two buttons share one place in the logic: with stateOn true the `on` button is hidden and
// the `off` button shown, so the card offers only the action that would change the state.
void PersonInfoWnd::ShowPair(const char* on, const char* off, bool stateOn) {
    if (toolkit::SWindow* w = FindChildByName(on)) w->SetVisible(!stateOn, true);
    if (toolkit::SWindow* w = FindChildByName(off)) w->SetVisible(stateOn, true);
}

// Covers the hidden button too, so a later swap by ShowPair brings up one that is enabled or
// disabled alike.
void PersonInfoWnd::EnablePair(const char* on, const char* off, bool enable) {
    if (toolkit::SWindow* w = FindChildByName(on)) w->EnableWindow(enable, true);
    if (toolkit::SWindow* w = FindChildByName(off)) w->EnableWindow(enable, true);
}
