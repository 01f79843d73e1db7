// The main window (a small stand-in until the live-room main window replaces it): a blank host window with the
// program's caption, centred on the primary screen.
//
// Threads: UI thread only.
#pragma once

#include "UI/WndBase.h"

class MainWnd : public WndBase {
public:
    // The factory: creates the object and its native window without a parent, sends WM_INITDIALOG, sets the title,
    // centres and shows it. Never null.
    static MainWnd* CreateWnd();
    // Shows the live list again (nothing to show yet: the stand-in counts the calls).
    void ReturnToList() { ++returnToListCount_; }
    int ReturnToListCount() const { return returnToListCount_; }

    static constexpr const wchar_t* kCaption = L"Quibra直播";

private:
    MainWnd() = default;

    int returnToListCount_ = 0;
};
