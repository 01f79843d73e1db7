// The recharge page's window ("layout:charge_main"), a named window (the controller's is "H5ChargeCenter"): the
// platform's coin pay page for the recharge order the server returned.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/PayPageWnd.h"
#include "win/Window.h"

class ConfigStore;

class ChargeRiceWnd : public PayPageWnd {
public:
    explicit ChargeRiceWnd(const std::string& name) : PayPageWnd("layout:charge_main", name) {}

    // Owned by `owner` and centred on it; shown.
    static ChargeRiceWnd* CreateWnd(win::HWND owner, const std::string& name);

    // Loads the pay page of the recharge address `url` the platform returned.
    void LoadPayPage(const std::string& url);
    // The pay page for the recharge address `url`: its query on the pay host of the environment `env` ("stg1",
    // "stg5" over HTTP on their ports, anything else production over HTTPS); an address without "?" as it is.
    static std::string PayPageUrl(ConfigStore* global, const std::string& env, const std::string& url);

    // The recharge address last handed (tests).
    const std::string& PayUrl() const { return payUrl_; }

private:
    std::string payUrl_;
};
