// The member card of the live room: avatar, name, organisation, and the follow and mute button pairs of one other
// member. The live-room controller fills it and updates its buttons when its requests succeed; a click only asks the
// controller and never changes a button by itself. One per process, owned by the main window, which becomes active
// again when the card goes.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/RoomPopup.h"

class ILiveRoomManager;

class PersonInfoWnd : public RoomPopup {
public:
    // The registry's factory: a pop-up tool window owned by `owner`, initialised, not shown. Null when it could not
    // be made.
    static PersonInfoWnd* CreateWnd(win::HWND owner);

    // Keeps the room and the member and shows the card where it is.
    void ShowFor(const std::string& roomId, const std::string& userId);
    const std::string& GetUserId() const { return userId_; }
    const std::string& GetFirstId() const { return roomId_; }

    void SetUserName(const std::string& name);
    // The id shortened as the room's windows show ids.
    void SetUserIdText(const std::string& userId);
    void SetCompanyName(const std::string& text);
    // Loads the local file into the avatar; the default picture shows while there is none.
    void SetAvatar(const std::string& localPath);
    // Shows the pair's button for the other state; the value already shown changes nothing.
    void SetMonitorState(bool following);
    void SetMuteState(bool muted);
    void EnableMonitorButtons(bool enable);
    void EnableMuteButtons(bool enable);

    bool IsFollowing() const { return following_; }
    bool IsMuted() const { return muted_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    PersonInfoWnd();
    ~PersonInfoWnd() override = default;

    void ShowPair(const char* on, const char* off, bool stateOn);
    void EnablePair(const char* on, const char* off, bool enable);

    std::string roomId_;
    std::string userId_;
    std::string userName_;
    // Both start true so that initialisation's false shows the "on" buttons.
    bool following_ = true;
    bool muted_ = true;
    ILiveRoomManager* room_ = nullptr;
};
