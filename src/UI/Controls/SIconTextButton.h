// "iconTextButton": a button drawn as a state icon followed by its text (the live room's toolbars and title bars).
// A fixed state makes it draw one state whatever the mouse does.
// UI thread only.
#pragma once

#include <memory>

#include "toolkit/ISkinObj.h"
#include "toolkit/SStockControls.h"

namespace toolkit {

class SIconTextButton : public SButton {
    TK_CLASS_NAME(SIconTextButton, SButton, "iconTextButton")
public:
    SIconTextButton();

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnPaint(IRenderTarget* rt) override;

    // The state index drawn now: 3 disabled, 2 pushed or checked, 1 hovered, else 0; the fixed state when set.
    int PaintState() const;
    std::shared_ptr<ISkinObj> GetIconSkin() const { return iconSkin_; }
    int GetTextInterval() const { return textInterval_; }
    int GetFixState() const { return fixState_; }

private:
    std::shared_ptr<ISkinObj> iconSkin_;
    int textInterval_ = 10;
    int fixState_ = -1;
};

}  // namespace toolkit
