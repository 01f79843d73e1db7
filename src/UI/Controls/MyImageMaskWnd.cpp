// The masked picture control.
#include "UI/Controls/MyImageMaskWnd.h"

#include <algorithm>
#include <cinttypes>
#include <exception>

#include "UI/Controls/ControlAttr.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "toolkit/SApplication.h"
#include "win/Clock.h"

namespace toolkit {

namespace {
// Composes a masked picture once and keeps the result for painting. The mask attribute loads the
// mask and allocates a cache of its size, and the skin attribute stores a default picture.
// OnInitFinished, SetImage and ShowDefaultImage hand a picture to MakeCacheApha, which draws it
// over the cache, takes alpha from the mask and swaps in the new cache.
const char kAttrMask[] = "mask";
const char kAttrSkin[] = "skin";
const char kAttrGray[] = "gray";
const char kLogTag[] = "d2d";
const char kComposeLine[] = "freq: %" PRIu64 " count: %" PRIu64;
// Mask name endings and the byte of each mask pixel they select.
const struct {
    const char* suffix;
    int byte;
} kMaskSuffixes[] = {{".r", 0}, {".g", 1}, {".b", 2}, {".a", 3}};

IRenderFactory* Factory() {
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetRenderFactory() : nullptr;
}

std::shared_ptr<IBitmap> LoadResImage(const std::string& name) {
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->LoadImage(name) : nullptr;
}
}  // namespace

HRESULT MyImageMaskWnd::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ctrlattr::Name(wname);
    const std::string value = ctrlattr::Value(wvalue);
    if (name == kAttrMask) {
        std::string res = value;
        int byte = 0;
        for (const auto& s : kMaskSuffixes) {
            // A name such as "round.a" loads "round" and selects byte 3; a name without one of
            // these endings is loaded whole and uses byte 0.
            if (res.size() >= 2 && res.compare(res.size() - 2, 2, s.suffix) == 0) {
                byte = s.byte;
                res.resize(res.size() - 2);
                break;
            }
        }
        std::shared_ptr<IBitmap> mask = LoadResImage(res);
        if (!mask) return E_FAIL;
        IRenderFactory* factory = Factory();
        std::shared_ptr<IBitmap> cache = factory ? factory->CreateBitmap() : nullptr;
        if (!cache || !cache->Init(mask->Width(), mask->Height(), nullptr)) return E_FAIL;
        // Mask, byte and cache change together, after every step that can fail, so a failed load
        // keeps the old set usable.
        mask_ = std::move(mask);
        maskByte_ = byte;
        cache_ = std::move(cache);
        return AfterAttribute(S_OK, loading);
    }
    if (name == kAttrSkin) {
        std::shared_ptr<IBitmap> picture = LoadResImage(value);
        if (!picture) return E_FAIL;
        picture_ = std::move(picture);
        return AfterAttribute(S_OK, loading);
    }
    if (name == kAttrGray) {
        // Any value but "0" turns grey on, an empty one included; it takes effect at the next
        // composition.
        gray_ = value != "0";
        return AfterAttribute(S_OK, loading);
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

void MyImageMaskWnd::OnInitFinished(const pugi::xml_node& node) {
    // Composing waits until here because the skin attribute may be read before the mask, when
    // there is no cache yet.
    if (picture_) MakeCacheApha(picture_);
    SWindow::OnInitFinished(node);
}

bool MyImageMaskWnd::SetImage(const std::wstring& path) {
    // Only the path is compared, so a file rewritten under the same name is not read again until
    // ShowDefaultImage clears path_.
    if (!path.empty() && path == path_) return true;
    try {
        IRenderFactory* factory = Factory();
        std::shared_ptr<IBitmap> bmp = factory ? factory->CreateBitmap() : nullptr;
        if (!bmp || bmp->LoadFromFile(base::WideToUtf8(path)) != 0) return false;
        path_ = path;
        MakeCacheApha(bmp);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void MyImageMaskWnd::ShowDefaultImage() {
    path_.clear();
    if (!mask_) return;
    IRenderFactory* factory = Factory();
    // A fresh cache is needed because composing draws over the old content, and the earlier
    // picture would show through transparent parts of the default one.
    std::shared_ptr<IBitmap> cache = factory ? factory->CreateBitmap() : nullptr;
    if (!cache || !cache->Init(mask_->Width(), mask_->Height(), nullptr)) return;
    cache_ = std::move(cache);
    if (picture_) {
        MakeCacheApha(picture_);
    } else {
        Invalidate();
    }
}

void MyImageMaskWnd::MakeCacheApha(const std::shared_ptr<IBitmap>& picture) {
    if (!cache_ || !mask_ || !picture) return;
    const int64_t freq = win::PerfFrequency();
    const int64_t start = win::PerfCounter();
    IRenderFactory* factory = Factory();
    if (!factory) return;
    const int w = cache_->Width(), h = cache_->Height();
    std::unique_ptr<IRenderTarget> rt = factory->CreateRenderTarget(w, h);
    if (!rt) return;
    // The picture is drawn scaled over the cache's previous content, which is not cleared first.
    const CRect full(0, 0, w, h);
    rt->DrawBitmap(full, cache_.get(), full);
    rt->DrawBitmap(full, picture.get(), CRect(0, 0, picture->Width(), picture->Height()));
    std::shared_ptr<IBitmap> drawn = rt->Snapshot();
    // The loop below indexes the snapshot and the mask alike, so a snapshot of another size would
    // pair the wrong pixels or run past its end.
    if (!drawn || drawn->Width() != w || drawn->Height() != h) return;
    uint8_t* px = drawn->LockPixelBits();
    const uint8_t* mask = mask_->GetPixelBits();
    // The smaller pixel count bounds the loop for both buffers, and widening before the
    // multiplication keeps the product out of int.
    const size_t pixels = std::min(static_cast<size_t>(w) * h, static_cast<size_t>(mask_->Width()) * mask_->Height());
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* p = px + i * 4;
        // Alpha is replaced, not combined, so the mask alone decides the transparency of each
        // pixel.
        p[3] = mask[i * 4 + maskByte_];
        if (gray_) {
            // Red is byte 2, green byte 1, blue byte 0.
            auto grey = static_cast<uint8_t>(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
            // The weights add up to 1, so the result fits a byte: red 200, green 100 and blue 50
            // give 59.8 + 58.7 + 5.7 = 124.2, stored as 124.
            p[0] = p[1] = p[2] = grey;
        }
    }
    drawn->UnlockPixelBits();
    cache_ = std::move(drawn);
    const int64_t elapsed = win::PerfCounter() - start;
    VKLOG_INFO(kLogTag, kComposeLine, static_cast<uint64_t>(freq), static_cast<uint64_t>(elapsed));
    Invalidate();
}

void MyImageMaskWnd::OnPaint(IRenderTarget* rt) {
    if (!cache_) return;
    rt->DrawBitmap(GetClientRect(), cache_.get(), CRect(0, 0, cache_->Width(), cache_->Height()));
}

}  // namespace toolkit
