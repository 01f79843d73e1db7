// "myImageMask": a picture cut out by a mask image (avatars, company logos, effect icons), optionally greyed. The
// picture is composed once into a cache of the mask's size; painting scales the cache into the client rectangle.
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/IRenderTarget.h"
#include "toolkit/SWindow.h"

namespace toolkit {

class MyImageMaskWnd : public SWindow {
    TK_CLASS_NAME(MyImageMaskWnd, SWindow, "myImageMask")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void OnPaint(IRenderTarget* rt) override;

    // Loads a picture file and composes it; the path of the last picture answers true at once. False when the file
    // cannot be loaded (nothing changes then).
    bool SetImage(const std::wstring& path);
    // Back to the picture of the "skin" attribute, composed on an empty cache (an empty cache without one): a
    // control reused for something without a picture shows no earlier picture.
    void ShowDefaultImage();
    // Composes a picture into the cache: scaled over the cache's content, alpha from the mask byte, grey when set.
    // Without a mask (and so without a cache) nothing is composed.
    void MakeCacheApha(const std::shared_ptr<IBitmap>& picture);

    const std::shared_ptr<IBitmap>& GetCache() const { return cache_; }
    const std::shared_ptr<IBitmap>& GetMask() const { return mask_; }
    int GetMaskByte() const { return maskByte_; }
    bool IsGray() const { return gray_; }
    const std::wstring& GetImagePath() const { return path_; }

private:
    std::shared_ptr<IBitmap> picture_;
    std::wstring path_;
    std::shared_ptr<IBitmap> mask_;
    int maskByte_ = 0;
    bool gray_ = false;
    std::shared_ptr<IBitmap> cache_;
};

}  // namespace toolkit
