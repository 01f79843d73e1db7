// The presenter's hand-up list ("举手学员", "layout:guest_handup"): the switch that lets viewers raise a hand, and
// the viewers who raised one, each asking (agree), waiting for the viewer's confirmation (seconds left of 15) or on
// the microphone (time connected, end). The window calls four actions its opener installs; the switch's tick changes
// only when the opener sets it (SetAllowChecked, ShowWithAllow), never by a click. One per process, owned by the main
// window.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/ItemDataProvider.h"
#include "UI/RoomPopup.h"

class RaiseHandleUserInfo;

class GuestHandupWnd : public RoomPopup {
public:
    using Done = std::function<void(int, const std::string&)>;
    using AgreeAction = std::function<void(const std::string&, const std::string&, const std::string&, Done)>;
    using OverAction = std::function<void(const std::string&, Done)>;
    using AllowAction = std::function<void(Done)>;

    static constexpr int kTickMs = 500;
    static constexpr int kConfirmSeconds = 15;
    // Where a listed viewer stands.
    static constexpr int kAsking = 0;
    static constexpr int kWaiting = 1;
    static constexpr int kConnected = 2;

    // One listed viewer.
    class MemberViewData : public base::RefObj {
    public:
        std::string userId;
        std::string userName;
        std::string photoUrl;   // the avatar's web address, handed to the agree action
        std::string avatarUrl;  // the picture shown
        int state = kAsking;
        int64_t since = 0;  // seconds since 1970 when the state began
        bool busy = false;  // an agree or end action for this viewer is out
    };

    // The registry's factory: a window owned by the main window, initialised, neither shown nor centred.
    static GuestHandupWnd* CreateWnd();

    // The opener's actions: agree (id, name, photo address, done), end (id, done), switch on (done), switch off.
    AgreeAction onAgree;
    OverAction onOver;
    AllowAction onAllowOn;
    AllowAction onAllowOff;

    // Ticks the switch as `allowed`, empties the list, centres the window on its owner and shows it.
    void ShowWithAllow(bool allowed);
    // Ticks or clears the switch only.
    void SetAllowChecked(bool allowed);
    bool IsAllowChecked() const;
    // Replaces the list: viewers already listed keep their places (in the old order) with the new values, newcomers
    // follow in the given order, viewers missing from `entries` go. The count-down timer runs while the list is not
    // empty.
    void SetHandupList(const std::vector<RaiseHandleUserInfo*>& entries);

    // Kills the timer, lets go of the list and closes.
    void Close() override;

    const std::vector<MemberViewData*>& Members() const { return adapter_->Items(); }
    bool IsTicking() const { return timer_ != 0; }
    // The ids in list order.
    std::vector<std::string> MemberIds() const;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    GuestHandupWnd();
    ~GuestHandupWnd() override = default;

    void FillRow(MemberViewData* member, toolkit::SWindow* row);
    void OnTick();
    void OnRowButton(int position, bool agree);
    void OnAllowClicked();
    void KillTick();

    std::shared_ptr<ItemDataProvider<MemberViewData>> adapter_;
    toolkit::SWindow* allow_ = nullptr;
    bool allowBusy = false;
    uint64_t timer_ = 0;
};
