// The window picker ("layout:capture_wnd"): a clear layer over the screen outlines the desktop window under the
// mouse; a click picks it. From then on the layer is a click-through frame around the picked window, following it on
// a 20 ms timer, and a small action pane ("layout:capture_action_pane") sits under it with cancel and start, later the
// elapsed time and stop. The picked window goes to the start callback (null when the user cancels, presses Escape, or
// the window disappears before the start); stop, or the window's disappearance after the start, asks the controller
// to end the share, and the controller closes the picker when the share ends.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "UI/CWinEventManager.h"
#include "UI/RoomWnd.h"

class SBoxSelectWnd;

class CaptureWindowWnd : public RoomWnd {
public:
    // The chosen window (start), or null (cancel); called at most once per Show.
    using StartCallback = std::function<void(win::HWND)>;

    // The window's timer that follows the picked window, and the pane's timer of the elapsed time.
    static constexpr win::UINT_PTR kFollowTimer = 256;
    static constexpr win::UINT_PTR kClockTimer = 257;
    static constexpr unsigned kFollowPeriodMs = 20;

    // The pane under the picked window: cancel and start, then the elapsed time and stop.
    class CActionPaneWnd : public toolkit::SHostWnd {
    public:
        explicit CActionPaneWnd(CaptureWindowWnd* picker);

    protected:
        bool _HandleEvent(toolkit::EventArgs* evt) override;
        void OnWindowTimer(win::UINT_PTR id) override;

    private:
        void OnStart();
        void ShowElapsed();

        CaptureWindowWnd* picker_;
        int64_t startSecs_ = 0;  // calendar time of the start, in seconds
        toolkit::SWindow* timeText_ = nullptr;
    };

    CaptureWindowWnd();

    // A topmost pop-up tool window without owner, with its pane; hidden. Null when its native window could not be
    // made.
    static CaptureWindowWnd* CreateWnd();

    // A picked window that still exists: `onStart` is answered with null at once and the running pick goes on.
    // Otherwise forgets any pick, keeps `onStart` and covers the whole screen, topmost, in the foreground.
    void Show(StartCallback onStart);
    // Hands out the stored start callback and forgets it (empty when none waits).
    StartCallback TakeStartCallback();
    // Closes the pane at once and the picker after the current message.
    void Close() override;

    // The window a click at `screen` would pick: the top-level window there (a store-app frame's content window of
    // another process), null for the desktop and for windows that cover the whole screen.
    win::HWND WindowUnderPoint(toolkit::CPoint screen);
    win::HWND GetPickedWnd() const { return picked_; }
    CActionPaneWnd* GetActionPane() { return &pane_; }

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    void OnWindowTimer(win::UINT_PTR id) override;

private:
    void CreateActionPane();
    void Hover(toolkit::CPoint screen);
    void Pick(toolkit::CPoint screen);
    // Moves the frame and the pane to the picked window; cancels or stops when it is gone.
    void Follow();
    void PlaceMasks(const toolkit::CRect& frame);
    void OnWinEvent(uint32_t event, win::HWND window);
    // The start callback with the picked window (the pane's start).
    void StartShare();
    // The start callback with null, then Close.
    void Cancel();
    // Asks the controller to end the window share.
    void StopShare();

    CActionPaneWnd pane_;
    StartCallback onStart_;
    win::HWND picked_ = nullptr;
    toolkit::CRect screen_;
    SBoxSelectWnd* box_ = nullptr;
    toolkit::SWindow* maskTop_ = nullptr;
    toolkit::SWindow* maskBottom_ = nullptr;
    std::unique_ptr<CWinEventManager> events_;
};
