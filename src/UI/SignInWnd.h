// The live room's sign-in ("签到") window. For the anchor side it switches the room's sign-in with a check box that
// shows only what the controller confirmed: a click asks the controller and puts the box back until SetSignInOpen
// comes. For a viewer it has the sign-in button instead. Both see the number signed in, how long sign-in has been
// open ("%3d:%02d", minutes and seconds, updated every second) and the signed-in members as avatar tiles.
// One per process, owned by the main window, which becomes active again when it closes.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Service/ChatRoom/MemAskData.h"
#include "UI/ItemDataProvider.h"
#include "UI/RoomPopup.h"

class ILiveRoomManager;

class SignInWnd : public RoomPopup {
public:
    static constexpr int kTickMs = 1000;

    // The registry's factory: made owned by the main window, initialised, centred on it and shown.
    static SignInWnd* CreateWnd();

    void SetSignedCount(int count);
    // The time shown counts on from `elapsedSeconds` as of now; -1 shows no time.
    void StartTiming(int elapsedSeconds);
    // Anchor side: the check box; viewer: the sign-in buttons.
    void ShowAnchorMode(bool anchor);
    void SetSigned(bool isSigned);
    // Sets the box without raising its event; closing empties the grid.
    void SetSignInOpen(bool open);
    bool IsSignInOpen() const;
    void SetSignedList(const std::vector<MemAskData*>& members);

    // The duration text as the window shows it for `seconds`.
    static std::wstring DurationText(int64_t seconds);
    int SignedTileCount() const { return adapter_ ? adapter_->getCount() : 0; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    SignInWnd();
    ~SignInWnd() override = default;

    bool OnSwitchStateChanged(toolkit::EventArgs* evt);
    void SetBoxQuietly(bool checked);
    void OnTick();
    void KillTick();
    void FillTile(MemAskData* member, toolkit::SWindow* tile);

    uint64_t startMs_ = 0;
    int elapsed_ = -1;
    uint64_t timer_ = 0;
    bool initialised_ = false;
    std::shared_ptr<ItemDataProvider<MemAskData>> adapter_;
    toolkit::SWindow* time_ = nullptr;
    toolkit::SWindow* count_ = nullptr;
    toolkit::SWindow* box_ = nullptr;
    toolkit::SWindow* signIn_ = nullptr;
    toolkit::SWindow* signedIn_ = nullptr;
    ILiveRoomManager* room_ = nullptr;
};
