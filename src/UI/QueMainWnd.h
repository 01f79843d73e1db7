// A small window with an embedded browser: the questionnaire page on which a viewer answers one questionnaire (its id
// is the questionnaire's id), or another platform page the controller opens under the page's name. The window
// registry keeps it in the group of its class under that id. It closes on "btn_close", when the page asks to close,
// or from outside; its destroyed event tells the opener.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/IIdWnd.h"
#include "UI/WndBase.h"

class ConfigStore;
class OsrWebCtrl;

class QueMainWnd : public WndBaseOf<IIdWnd> {
public:
    // The registry's creator: a hidden window owned by `owner` with the id `queId`, initialised at once; null when it
    // could not be made.
    static QueMainWnd* CreateWnd(win::HWND owner, const std::string& queId);

    // Builds the questionnaire page address for the configured environment, shows the title, loads the page and
    // shows the window. `unused` is not carried to the page.
    void OpenQuestionnaire(const std::string& intgId, const std::string& unused, const std::string& sid,
                           const std::string& roomId);
    // Hides the title, loads `url` and shows the window.
    void OpenUrl(const std::string& url);

    // The questionnaire page address for the environment `env` ("stg1", "stg5", anything else production), on the
    // environment's H5 page host over HTTPS. The values ride in the fragment, which no request carries, each
    // percent-encoded.
    static std::string PageUrl(ConfigStore* global, const std::string& env, const std::string& intgId,
                               const std::string& sid, const std::string& roomId);

    OsrWebCtrl* GetWebCtrl() const { return web_; }
    toolkit::SWindow* GetTitleCtrl() const { return title_; }

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    explicit QueMainWnd(const std::string& queId);

    void LoadAndShow(const std::string& url, bool showTitle);

    toolkit::SWindow* title_ = nullptr;
    OsrWebCtrl* web_ = nullptr;
};
