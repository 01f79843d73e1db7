// The account login's progress window. Named after the account; when the account is the one remembered from the
// last login it greets the user with the remembered name, id and avatar (blurred behind, masked in front) and
// slides them in.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "UI/IIdWnd.h"
#include "UI/WndBase.h"

class IConfig;
class ITimer;

class LogingWnd : public WndBaseOf<IIdWnd> {
public:
    // The registry's named-window creator: creates the window under `parent`, initialises it, centres it on the
    // primary screen and shows it.
    static LogingWnd* CreateWnd(win::HWND parent, const std::string& account);

    // Kills the slide-in when it still runs, then closes the window.
    void Close() override;

    static constexpr int kAnimationIntervalMs = 30;
    static constexpr int kAnimationTicks = 15;

protected:
    explicit LogingWnd(const std::string& account);
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    void OnAnimationTick();
    void StopAnimation();

    IConfig* config_ = nullptr;
    ITimer* timer_ = nullptr;
    uint64_t animationTimer_ = 0;
    int animationTicks_ = 0;
};
