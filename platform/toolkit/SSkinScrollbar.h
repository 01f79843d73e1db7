// The scroll-bar skins of the extension set: image lists whose frames are a scroll bar's parts, in this order: the
// rail, the thumb, the thumb under the mouse, the thumb pushed (a list view's "sbSkin"; with fewer frames the last
// one stands for the rest).
// UI thread only.
#pragma once

#include "toolkit/SSkinImgList.h"

namespace toolkit {

class SSkinVScrollbar : public SSkinImgList {
public:
    static const char* GetClassName() { return "vscrollbar"; }
    const char* GetObjectClass() const override { return "vscrollbar"; }
};

class SSkinNewScrollbar : public SSkinImgList {
public:
    static const char* GetClassName() { return "newScrollbar"; }
    const char* GetObjectClass() const override { return "newScrollbar"; }
};

}  // namespace toolkit
