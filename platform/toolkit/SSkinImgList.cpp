// Image-list and stretched-frame skins.
#include "toolkit/SSkinImgList.h"

#include <algorithm>

#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"
#include "toolkit/ToolkitLog.h"

namespace toolkit {

namespace {
// Draws skins whose states are equal frames side by side, or stacked, in one picture. Attributes
// set the picture, the number of states and the layout; Draw then picks the state's source
// rectangle and hands it to the virtual DrawFrame. The base class stretches or tiles that
// rectangle as a whole, while the frame skin cuts it into nine parts by its margins.
const char kSkinImageMissing[] = "skin picture missing: ";
}

HRESULT SSkinImgList::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool) {
    std::string name = ToLower(ToUtf8(wname));
    std::string value = ToUtf8(wvalue);
    if (name == "name") {
        name_ = value;
        return S_FALSE;
    }
    if (name == "src") {
        SApplication* app = SApplication::getSingletonPtr();
        std::shared_ptr<IBitmap> img = app ? app->LoadImage(value) : nullptr;
        if (!img) {
            Log(LogLevel::Error, kSkinImageMissing + value);
            return E_FAIL;
        }
        // Replaced only after a successful load, so a failed "src" keeps the earlier picture.
        image_ = img;
        return S_OK;
    }
    if (name == "states") {
        int n = 0;
        // The count must stay above zero because GetSkinSize divides by it.
        if (!ParseInt(value, &n) || n <= 0) return E_FAIL;
        states_ = n;
        return S_OK;
    }
    if (name == "vertical" || name == "tile") {
        bool b = false;
        if (!ParseBool(value, &b)) return E_FAIL;
        (name == "vertical" ? vertical_ : tile_) = b;
        return S_OK;
    }
    if (name == "filterlevel" || name == "alpha" || name == "autocolorize" || name == "scale") return S_FALSE;
    return E_FAIL;
}

// The size of one frame, not of the picture. The division drops any remainder: a picture 100 wide
// with 3 states has frames 33 wide, and its last column is not drawn.
CSize SSkinImgList::GetSkinSize() const {
    if (!image_) return {};
    if (vertical_) return CSize(image_->Width(), image_->Height() / states_);
    return CSize(image_->Width() / states_, image_->Height());
}

CRect SSkinImgList::FrameRect(int state) const {
    CSize sz = GetSkinSize();
    // A state out of range takes the nearest frame, so the source rectangle stays inside the
    // picture.
    state = std::clamp(state, 0, states_ - 1);
    if (vertical_) return CRect(CPoint(0, sz.cy * state), sz);
    return CRect(CPoint(sz.cx * state, 0), sz);
}

void SSkinImgList::Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) {
    if (!image_ || !rt || rc.IsRectEmpty()) return;
    DrawFrame(rt, rc, FrameRect(state), alpha);
}

void SSkinImgList::DrawFrame(IRenderTarget* rt, const CRect& rc, const CRect& src, uint8_t alpha) {
    rt->DrawBitmap(rc, image_.get(), src, alpha, tile_ ? ExpandMode::Tile : ExpandMode::Stretch);
}

HRESULT SSkinImgFrame::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    std::string name = ToLower(ToUtf8(wname));
    if (name == "margin" || name == "margin-x" || name == "margin-y") {
        std::string value = ToUtf8(wvalue);
        if (name == "margin") {
            CRect m;
            if (!ParseRectMargins(value, &m)) return E_FAIL;
            margin_ = m;
            return S_OK;
        }
        int v = 0;
        if (!ParseInt(value, &v)) return E_FAIL;
        if (name == "margin-x") margin_.left = margin_.right = v;
        if (name == "margin-y") margin_.top = margin_.bottom = v;
        return S_OK;
    }
    return SSkinImgList::SetAttribute(wname, wvalue, loading);
}

// Corners keep their size, edges stretch one way and the centre both ways. With margins of 10, a
// 30 x 30 frame drawn into 100 x 50 has its 10 x 10 centre stretched to 80 x 30. The "tile"
// setting plays no part here.
void SSkinImgFrame::DrawFrame(IRenderTarget* rt, const CRect& rc, const CRect& src, uint8_t alpha) {
    const CRect& m = margin_;
    int xs[4] = {src.left, src.left + m.left, src.right - m.right, src.right};
    int ys[4] = {src.top, src.top + m.top, src.bottom - m.bottom, src.bottom};
    int xd[4] = {rc.left, rc.left + m.left, rc.right - m.right, rc.right};
    int yd[4] = {rc.top, rc.top + m.top, rc.bottom - m.bottom, rc.bottom};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            CRect s(xs[c], ys[r], xs[c + 1], ys[r + 1]);
            CRect d(xd[c], yd[r], xd[c + 1], yd[r + 1]);
            // A zero margin gives parts without width or height, which are skipped.
            if (!s.IsRectEmpty() && !d.IsRectEmpty()) rt->DrawBitmap(d, image_.get(), s, alpha);
        }
    }
}

}  // namespace toolkit
