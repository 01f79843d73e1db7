// The random call's result card: "恭喜…获得与主播连麦的机会！" with the member's avatar, name and organisation, and a
// count-down of whole seconds (shown or hidden) after which its callback runs once with (0, "success"). One per
// process, owned by the main window; destroying it ends the count-down without a callback.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "UI/RoomPopup.h"

class ITimer;

class RandOverWnd : public RoomPopup {
public:
    using DoneCallback = std::function<void(int, const std::string&)>;
    static constexpr int kTickMs = 1000;

    // The registry's factory: a window owned by the main window, initialised, not shown.
    static RandOverWnd* CreateWnd();

    // Fills the card, starts the count-down from `seconds` and shows the window centred on the main window.
    void ShowResult(bool showCountdown, const std::string& name, const std::string& organisation,
                    const std::string& avatarFile, int seconds, DoneCallback done);

    // A text the controller keeps with the window.
    void SetContext(const std::string& context) { context_ = context; }
    const std::string& GetContext() const { return context_; }
    int GetSecondsLeft() const { return secondsLeft_; }

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    RandOverWnd();
    ~RandOverWnd() override = default;

    void OnTick();
    void KillCountdown();

    uint64_t timer_ = 0;
    int secondsLeft_ = 0;
    DoneCallback done_;
    std::string context_;
};
