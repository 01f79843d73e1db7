// The common shape of the live room's secondary windows: a static factory that makes the window owned by the main
// window, runs its OnInitDialog before returning, centres it on its owner and hands it back hidden; a close that
// kills the window's timers, activates the owner and sends WM_CLOSE; "btn_close" closes; named controls looked up
// with a class check that logs a failure. On top of WndBaseOf (destroyed event, self-deletion).
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "UI/WndBase.h"
#include "toolkit/SWindow.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace roomwnd {
// The main window's handle (IApp::GetMainWndHandle), null without the application module.
win::HWND MainHwnd();
// Kills every non-zero timer of `timers` through the timer module and zeroes it.
void KillTimers(const std::vector<uint64_t*>& timers);
// Logs the failed class-checked look-up of `name` for a class named `className` within `depth` levels.
void LogFindFailed(const char* className, const std::string& name, int depth);
}  // namespace roomwnd

template <class Face = IWnd>
class RoomWndOf : public WndBaseOf<Face> {
public:
    using WndBaseOf<Face>::WndBaseOf;

    // Makes a W (constructed from `args`) owned by the main window, initialised and centred; hidden. Null when its
    // native window could not be made (the final message deleted the object).
    template <class W, class... Args>
    static W* MakeRoomWnd(Args&&... args) {
        return MakeOwnedRoomWnd<W>(roomwnd::MainHwnd(), std::forward<Args>(args)...);
    }
    // The same with the owner `owner`.
    template <class W, class... Args>
    static W* MakeOwnedRoomWnd(win::HWND owner, Args&&... args) {
        auto* wnd = new W(std::forward<Args>(args)...);
        if (!wnd->Create(owner, 0, 0, 0, 0)) return nullptr;
        wnd->SetOwner(owner);
        wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
        wnd->CenterWindow(owner);
        return wnd;
    }

    // Kills the window's timers, activates the owner and closes.
    void Close() override {
        roomwnd::KillTimers(timers_);
        if (win::HWND owner = this->GetOwner()) win::SetActiveWindow(owner);
        WndBaseOf<Face>::Close();
    }

    // The control `name` of class T within `depth` levels, or null (logged).
    template <class T>
    T* FindCtl(const std::string& name, int depth = -1) {
        T* found = this->template FindChildByName2<T>(name, depth);
        if (!found) roomwnd::LogFindFailed(typeid(T).name(), name, depth);
        return found;
    }

protected:
    // A timer id the window keeps; Close kills it when it is not 0.
    void TrackTimer(uint64_t* timer) { timers_.push_back(timer); }

    // Command events by sender name: "btn_close" closes; others go to OnCommand, then the host window.
    bool _HandleEvent(toolkit::EventArgs* evt) override {
        if (evt->GetID() == toolkit::EVT_CMD) {
            if (evt->nameFrom == "btn_close") {
                Close();
                return true;
            }
            if (OnCommand(evt->nameFrom, evt->sender)) return true;
        }
        return WndBaseOf<Face>::_HandleEvent(evt);
    }
    // A command event of the control `name`; answers whether it was handled.
    virtual bool OnCommand(const std::string& /*name*/, toolkit::SWindow* /*sender*/) { return false; }

private:
    std::vector<uint64_t*> timers_;
};

using RoomWnd = RoomWndOf<IWnd>;
