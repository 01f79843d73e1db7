// The token login's waiting box: a topmost window with a spinner and "正在启动直播客户端，请稍等".
//
// Threads: UI thread only.
#pragma once

#include "UI/WndBase.h"

class LoadingLoginSecretWnd : public WndBase {
public:
    // The registry's single-window creator (the login manager passes no parent).
    static LoadingLoginSecretWnd* CreateWnd(win::HWND parent = nullptr);

private:
    LoadingLoginSecretWnd();
};
