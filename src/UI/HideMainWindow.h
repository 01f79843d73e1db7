// The owner of one room's message boxes and dialogs: an invisible popup (zero size, no caption) owned by the main
// window and kept in the window registry's group under the room id. Closing it closes the dialogs it owns with it.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/IIdWnd.h"
#include "UI/WndBase.h"

class HideMainWindow : public WndBaseOf<IIdWnd> {
public:
    // The registry's creator: a zero-size visible popup owned by `owner`, named `roomId`. Null when it could not be
    // made.
    static HideMainWindow* CreateWnd(win::HWND owner, const std::string& roomId);

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    explicit HideMainWindow(const std::string& roomId) : WndBaseOf<IIdWnd>("", roomId) {}
};
