// A video renderer's window: its owner, style, visibility and placement (in the owner's client coordinates).
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

class IVideoWindow : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0033-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT get_Owner(OAHWND* owner) = 0;
    virtual HRESULT put_WindowStyle(long style) = 0;
    virtual HRESULT get_WindowStyle(long* style) = 0;
    virtual HRESULT put_Visible(long visible) = 0;  // OATRUE (-1) or OAFALSE (0)
    virtual HRESULT get_Visible(long* visible) = 0;
    virtual HRESULT SetWindowPosition(long left, long top, long width, long height) = 0;
    virtual HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) = 0;
};

}  // namespace dshow
