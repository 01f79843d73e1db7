// The skin picture control.
#include "UI/Controls/SImage2.h"

#include "UI/Controls/ControlAttr.h"
#include "toolkit/SApplication.h"

using namespace toolkit;

namespace {
const char kAttrSkin[] = "skin";
const char kAttrIconIndex[] = "iconindex";
const char kAttrAlignH[] = "imgalignh";
const char kAttrAlignV[] = "imgalignv";
const char kAttrStretch[] = "stretch";
}  // namespace

// Words that are not known return E_FAIL before anything is assigned, so the earlier setting
// stays. Names not handled here go to the base class.
HRESULT SImage2::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ctrlattr::Name(wname);
    const std::string value = ctrlattr::Value(wvalue);
    if (name == kAttrSkin) {
        // A name missing from the pool leaves the control without a skin.
        SApplication* app = SApplication::getSingletonPtr();
        // Replacing the pointer lets go of the previous skin, also when the new one is null.
        skin_ = app ? app->GetSkin(value) : nullptr;
        return AfterAttribute(S_OK, loading);
    }
    if (name == kAttrIconIndex) {
        iconIndex_ = ctrlattr::ReadInt(wvalue);
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrAlignH) {
        // "center" is valid for both alignments but stands for different values: kAlignCenterH (1)
        // here and kAlignCenterV (4) for "imgalignv".
        if (value == "left")
            alignH_ = kAlignLeft;
        else if (value == "center")
            alignH_ = kAlignCenterH;
        else if (value == "right")
            alignH_ = kAlignRight;
        else
            return E_FAIL;
        return AfterAttribute(S_OK, loading);
    }
    if (name == kAttrAlignV) {
        if (value == "top")
            alignV_ = kAlignTop;
        else if (value == "center")
            alignV_ = kAlignCenterV;
        else if (value == "bottom")
            alignV_ = kAlignBottom;
        else
            return E_FAIL;
        return AfterAttribute(S_OK, loading);
    }
    if (name == kAttrStretch) {
        if (value == "none")
            stretch_ = kStretchNone;
        else if (value == "stretch")
            stretch_ = kStretch;
        else if (value == "uniformFill")
            stretch_ = kUniformFill;
        else if (value == "uniformClip")
            stretch_ = kUniformClip;
        else
            return E_FAIL;
        return AfterAttribute(S_OK, loading);
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

// The hints are ignored: the control asks for its skin's own size, or for 0 x 0 without a skin.
CSize SImage2::GetDesiredSize(int, int) { return skin_ ? skin_->GetSkinSize() : CSize(); }

void SImage2::OnPaint(IRenderTarget* rt) {
    // Without a skin nothing is drawn, not even by the base class, whose OnPaint is not called.
    if (!skin_) return;
    // The target is the whole window rectangle, whatever the skin's own size; the index picks the
    // state to draw.
    skin_->Draw(rt, GetWindowRect(), iconIndex_);
}

void SImage2::OnColorize(COLORREF color) {
    // The colour is stored even when there is no skin to pass it to.
    colorize_ = color;
    if (skin_) skin_->OnColorize(color);
}
