// A skin: a picture (or colours) that draws a control's background or parts by state.
// UI thread only. Skins are shared between controls through the skin pools (shared_ptr).
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/IRenderTarget.h"
#include "toolkit/Types.h"

namespace toolkit {

class ISkinObj {
public:
    virtual ~ISkinObj() = default;
    virtual const char* GetObjectClass() const = 0;
    // Draws state `state` (0-based; clamped to the skin's states) into `rc`.
    virtual void Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha = 255) = 0;
    // Size of one state's picture.
    virtual CSize GetSkinSize() const = 0;
    virtual int GetStates() const = 0;
    virtual void OnColorize(COLORREF color) = 0;
    // "name" and "src" and the class's own attributes; same answers as SWindow::SetAttribute.
    virtual HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) = 0;
    virtual void OnInitFinished() {}
    virtual std::string GetName() const = 0;
};

}  // namespace toolkit
