// The real-name verification window: a title and the off-screen browser control showing the platform's H5 page
// on which the user certifies his identity. It closes when the page asks to close, on "btn_close", or from
// outside; the opener learns of it through the destroyed event.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/WndBase.h"

class ConfigStore;
class OsrWebCtrl;

class RealNameVerifyWnd : public WndBase {
public:
    // Makes the window (hidden) with `parent` as owner and initialises it at once; null when the layout is missing.
    static RealNameVerifyWnd* Create(win::HWND parent);
    // The window registry's maker (IWndManager::GetOrCreate).
    static RealNameVerifyWnd* CreateWnd() { return Create(nullptr); }

    // Builds the page address, shows the title, loads the page and shows the window.
    void ShowVerifyPage();
    // The page address for the environment `env` ("stg1", "stg5", anything else production), with sid and
    // enterpriseId percent-encoded.
    static std::string PageUrl(ConfigStore* global, const std::string& env, const std::string& sid,
                               const std::string& enterpriseId);

    OsrWebCtrl* GetWebCtrl() const { return web_; }
    toolkit::SWindow* GetTitleCtrl() const { return title_; }
    win::HWND GetParentHandle() const { return parent_; }

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    explicit RealNameVerifyWnd(win::HWND parent);

    win::HWND parent_;
    toolkit::SWindow* title_ = nullptr;
    OsrWebCtrl* web_ = nullptr;
};
