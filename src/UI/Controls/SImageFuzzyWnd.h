// "imgfuzzy": a heavily blurred picture (the background of the login progress window). The picture is blurred once
// when set (each colour channel averaged over 17 x 17 pixels, alpha left alone) and shown cropped, centred, to the
// control's proportions, opaque.
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/IRenderTarget.h"
#include "toolkit/SStockControls.h"

namespace toolkit {

class SImageFuzzyWnd : public SImageWnd {
    TK_CLASS_NAME(SImageFuzzyWnd, SImageWnd, "imgfuzzy")
public:
    void OnEraseBkgnd(IRenderTarget* rt) override;
    void OnPaint(IRenderTarget* rt) override;

    // Loads and blurs a picture file; the path of the last picture (the empty path at first) does nothing, and a
    // file that cannot be loaded leaves the old picture in place.
    void SetImage(const std::wstring& path);
    // Keeps the picture and blurs its pixels in place; a null picture does nothing.
    void BlurBitmap(const std::shared_ptr<IBitmap>& picture);

    const std::shared_ptr<IBitmap>& GetBitmap() const { return bitmap_; }
    const std::wstring& GetImagePath() const { return path_; }
    // The part of the picture shown in a client area of w x h (empty for an empty area or no picture).
    CRect SourceRect(int w, int h) const;

private:
    std::wstring path_;
    std::shared_ptr<IBitmap> bitmap_;
    std::shared_ptr<IBitmap> opaque_;  // the blurred pixels with alpha 255: the copy ignores the picture's alpha
    int width_ = 0;
    int height_ = 0;
};

}  // namespace toolkit
