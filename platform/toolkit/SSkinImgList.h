// Picture skins: an image list (frames side by side, or stacked with "vertical") and a stretched frame
// ("imgframe": the image list whose borders keep their size, nine-grid).
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/ISkinObj.h"

namespace toolkit {

class SSkinImgList : public ISkinObj {
public:
    static const char* GetClassName() { return "imglist"; }
    const char* GetObjectClass() const override { return "imglist"; }
    void Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha = 255) override;
    CSize GetSkinSize() const override;
    int GetStates() const override { return states_; }
    void OnColorize(COLORREF color) override { colorize_ = color; }
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    std::string GetName() const override { return name_; }

    void SetImage(std::shared_ptr<IBitmap> image) { image_ = std::move(image); }
    std::shared_ptr<IBitmap> GetImage() const { return image_; }
    void SetStates(int states) { states_ = states > 0 ? states : 1; }
    bool IsVertical() const { return vertical_; }
    COLORREF GetColorize() const { return colorize_; }

protected:
    // Source rectangle of a state's frame in the image.
    CRect FrameRect(int state) const;
    virtual void DrawFrame(IRenderTarget* rt, const CRect& rc, const CRect& src, uint8_t alpha);

    std::string name_;
    std::shared_ptr<IBitmap> image_;
    int states_ = 1;
    bool vertical_ = false;
    bool tile_ = false;
    COLORREF colorize_ = 0;
};

class SSkinImgFrame : public SSkinImgList {
public:
    static const char* GetClassName() { return "imgframe"; }
    const char* GetObjectClass() const override { return "imgframe"; }
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    const CRect& GetMargin() const { return margin_; }

protected:
    void DrawFrame(IRenderTarget* rt, const CRect& rc, const CRect& src, uint8_t alpha) override;

private:
    CRect margin_;
};

}  // namespace toolkit
