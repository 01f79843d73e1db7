// The dialog asking the user to accept the live service's agreement before entering a room. It only collects the
// answer, exactly once: 0 when the user accepts, 1 when the dialog goes away in any other way (cancel, the close
// button, or destruction by its owner or the registry). A dialog never shown answers nothing. The detail button
// opens the agreement page and leaves the answer pending.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "UI/WndBase.h"

class ILiveRoomManager;

class LicenseAgreeWnd : public WndBase {
public:
    // (code, text): 0 accepted, 1 declined; the text is always empty.
    using AnswerFunc = std::function<void(int, const std::string&)>;

    // Makes the window without an owner, hidden and not centred, and initialises it; null when the layout is
    // missing.
    static LicenseAgreeWnd* Create();
    // The window registry's maker (IWndManager::GetOrCreate): one dialog at a time.
    static LicenseAgreeWnd* CreateWnd() { return Create(); }

    // Keeps `onAnswer` and shows the dialog.
    void Show(AnswerFunc onAnswer);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    LicenseAgreeWnd();

    // Calls the kept answer with `code` and forgets it; nothing when there is none.
    void Answer(int code);

    ILiveRoomManager* liveRoomManager_ = nullptr;
    AnswerFunc onAnswer_;
};
