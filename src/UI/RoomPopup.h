// The common frame of the live room's small windows (member card, muted list, random and roll call, sign-in, red
// packets, rating): a host window that is also the program's IWnd, one per class in the window registry, made owned
// by an owner window and initialised with WM_INITDIALOG, carrying the access rules of its controls.
// The frame keeps:
// - the owner, reactivated when the window is destroyed if the window asks for it (ReactivateOwnerOnDestroy);
// - an alive token: asynchronous replies hold Alive() and drop themselves once it has expired; Close resets it
//   before WM_CLOSE and the destruction of the window resets it in any case;
// - command handlers by the sender's name (OnCommand); `btn_close` closes the window unless a handler replaces it.
// `Host` is the toolkit host (SHostWnd, or SHostDialog for a modal one, which then deletes itself after its run);
// `Face` the window interface (IWnd, or IIdWnd for a window kept by name in its class's group).
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "UI/UIAccessHostWndImpl.h"
#include "UI/WndBase.h"
#include "toolkit/Events.h"
#include "toolkit/SHostWnd.h"
#include "win/WindowState.h"

template <class Host = toolkit::SHostWnd, class Face = IWnd>
class RoomPopupOf : public UIAccessHostWndImpl<RoomPopupOf<Host, Face>, WndBaseOf<Face, Host>> {
    using Base = UIAccessHostWndImpl<RoomPopupOf<Host, Face>, WndBaseOf<Face, Host>>;

public:
    static constexpr char kBtnClose[] = "btn_close";

    // Resets the alive token, then sends WM_CLOSE (the window is gone when this returns).
    void Close() override {
        alive_.reset();
        Base::Close();
    }

    // Held by asynchronous replies: expired once the window closes.
    std::weak_ptr<RoomPopupOf> Alive() const { return alive_; }
    win::HWND GetOwnerHwnd() const { return owner_; }

protected:
    // `faceArgs` go to the window interface (the id of an IIdWnd).
    template <class... FaceArgs>
    explicit RoomPopupOf(const std::string& layoutResId, FaceArgs&&... faceArgs)
        : Base(layoutResId, std::forward<FaceArgs>(faceArgs)...), alive_(this, [](RoomPopupOf*) {}) {
        OnCommand(kBtnClose, [this] { Close(); });
    }

    // Makes the native window owned by `owner` (size from the layout) and sends it WM_INITDIALOG. False when the
    // window could not be made: the object is then deleted already.
    bool CreateOwned(win::HWND owner, win::DWORD style = 0, win::DWORD exStyle = 0) {
        owner_ = owner && win::IsWindow(owner) ? owner : nullptr;
        if (!this->Create(owner_, style, exStyle, 0, 0, 0, 0)) return false;
        if (owner_) this->SetOwner(owner_);
        this->SendMessage(win::WM_INITDIALOG, 0, 0);
        return true;
    }

    // Expires the alive token without closing (a window that closes later, by a posted WM_CLOSE).
    void DropAlive() { alive_.reset(); }

    // The owner becomes the active window again when this window is destroyed.
    void ReactivateOwnerOnDestroy() { reactivateOwner_ = true; }

    // Runs `handler` for command events (clicks) of the control named `name`, replacing an earlier one.
    void OnCommand(const std::string& name, std::function<void()> handler) { commands_[name] = std::move(handler); }

    bool _HandleEvent(toolkit::EventArgs* evt) override {
        if (evt->GetID() == toolkit::EVT_CMD) {
            auto it = commands_.find(evt->nameFrom);
            if (it != commands_.end()) {
                // A copy: the handler may close the window.
                std::function<void()> handler = it->second;
                handler();
                return true;
            }
        }
        return Base::_HandleEvent(evt);
    }

    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override {
        if (msg != win::WM_DESTROY) return Base::ProcessWindowMessage(hwnd, msg, wp, lp, result);
        alive_.reset();
        const win::HWND owner = reactivateOwner_ ? owner_ : nullptr;
        const bool handled = Base::ProcessWindowMessage(hwnd, msg, wp, lp, result);
        if (owner && win::IsWindow(owner)) win::SetActiveWindow(owner);
        return handled;
    }

private:
    std::shared_ptr<RoomPopupOf> alive_;
    win::HWND owner_ = nullptr;
    bool reactivateOwner_ = false;
    std::map<std::string, std::function<void()>> commands_;
};

using RoomPopup = RoomPopupOf<>;
