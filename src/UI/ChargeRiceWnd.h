// The recharge page's window ("layout:charge_main"), a named window (the controller's is "H5ChargeCenter"). So far it
// has its shape only: it keeps the recharge address it was last handed behind a read accessor. Every call is logged.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/IIdWnd.h"
#include "UI/RoomWnd.h"
#include "win/Window.h"

class ChargeRiceWnd : public RoomWndOf<IIdWnd> {
public:
    explicit ChargeRiceWnd(const std::string& name) : RoomWndOf<IIdWnd>("layout:charge_main", name) {}

    // Owned by `owner` and centred on it; hidden.
    static ChargeRiceWnd* CreateWnd(win::HWND owner, const std::string& name) {
        return MakeOwnedRoomWnd<ChargeRiceWnd>(owner, name);
    }

    // Loads the pay page of the recharge address `url` the platform returned.
    void LoadPayPage(const std::string& url);
    const std::string& PayUrl() const { return payUrl_; }

private:
    std::string payUrl_;
};
