// The red-packet payment page's window ("layout:redpacket_zfb"), a named window (the controller's is "zfb"). So far
// it has its shape only: it keeps the address it was last handed and the completion of a successful payment behind
// read accessors, through which tests answer as the page will. Every call is logged.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "UI/IIdWnd.h"
#include "UI/RoomWnd.h"
#include "win/Window.h"

class RedPacketofZFBWnd : public RoomWndOf<IIdWnd> {
public:
    explicit RedPacketofZFBWnd(const std::string& name) : RoomWndOf<IIdWnd>("layout:redpacket_zfb", name) {}

    // Owned by `owner` and centred on it; hidden.
    static RedPacketofZFBWnd* CreateWnd(win::HWND owner, const std::string& name) {
        return MakeOwnedRoomWnd<RedPacketofZFBWnd>(owner, name);
    }

    // Runs when the page reports the payment done.
    void AddCallback(std::function<void()> done);
    void OpenUrl(const std::string& url);

    const std::function<void()>& Callback() const { return done_; }
    const std::string& Url() const { return url_; }

private:
    std::function<void()> done_;
    std::string url_;
};
