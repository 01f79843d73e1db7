// Makes and removes the native windows of "realwnd" elements for the program.
// UI thread only.
#pragma once

#include <cstddef>

#include "win/Message.h"

namespace toolkit {

class SRealWnd;

class IRealWndHandler {
public:
    virtual ~IRealWndHandler() = default;
    // Answers the native window made for the element, or null.
    virtual win::HWND OnRealWndCreate(SRealWnd* wnd) = 0;
    virtual void OnRealWndDestroy(SRealWnd* wnd) = 0;
    // Answers true when it placed the window itself.
    virtual bool OnRealWndInit(SRealWnd* wnd) = 0;
    virtual bool OnRealWndSize(SRealWnd* wnd) = 0;
};

}  // namespace toolkit
