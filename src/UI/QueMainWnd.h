// The questionnaire window of one questionnaire, kept in the window registry's group of its class under the
// questionnaire's id. (Its pages are filled by the questionnaire windows' own work; here it is the id window the main
// window closes before a reward.)
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/IIdWnd.h"
#include "UI/WndBase.h"

class QueMainWnd : public WndBaseOf<IIdWnd> {
public:
    // The registry's creator: a window owned by `owner` with the id `queId`; null when it could not be made.
    static QueMainWnd* CreateWnd(win::HWND owner, const std::string& queId);

private:
    explicit QueMainWnd(const std::string& queId) : WndBaseOf<IIdWnd>("", queId) {}
};
