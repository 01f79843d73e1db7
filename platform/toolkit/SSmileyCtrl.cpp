// The rich edit's smiley objects.
#include "toolkit/SSmileyCtrl.h"

#include "toolkit/SApplication.h"
#include "toolkit/SBitmap.h"

namespace toolkit {

namespace {
// "type:name" of the program's resources ("imgx:picture"), told apart from a file path.
bool IsResourceId(const std::string& path) {
    // "imgx:picture" passes; a name with a slash, or with the colon first, is taken as a file
    // path.
    const size_t colon = path.find(':');
    return colon != std::string::npos && colon > 0 && path.find('/') == std::string::npos;
}
}  // namespace

std::shared_ptr<CSmileySource> CSmileySource::Load(const std::string& path) {
    SApplication* app = SApplication::getSingletonPtr();
    std::shared_ptr<IBitmap> bmp;
    // A name that only looks like a resource id, with no such resource, is still tried as a file.
    if (app && IsResourceId(path) && app->HasResource(path)) {
        bmp = app->LoadImage(path);
    } else {
        // Without an application or render factory the picture is decoded into a plain SBitmap.
        bmp = app && app->GetRenderFactory() ? app->GetRenderFactory()->CreateBitmap() : std::make_shared<SBitmap>();
        if (bmp && bmp->LoadFromFile(path) != 0) bmp.reset();
    }
    // A picture of no width or height is as unusable as an unreadable one: nothing may be scaled by its size.
    if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0) return nullptr;
    auto source = std::make_shared<CSmileySource>();
    source->path_ = path;
    source->bitmap_ = std::move(bmp);
    return source;
}

HRESULT SSmileyCtrl::Insert2(const std::string& path) {
    // Loaded into a local first, so a failure leaves the former picture and path as they were.
    std::shared_ptr<CSmileySource> source = CSmileySource::Load(path);
    if (!source) return E_FAIL;
    source_ = std::move(source);
    path_ = path;
    return S_OK;
}

void SSmileyCtrl::SetTag(int index, const std::string& tag) {
    // Other indexes are ignored.
    if (index >= 0 && index < 3) tags_[index] = tag;
}

const std::string& SSmileyCtrl::GetTag(int index) const {
    // Static, so the reference returned for a bad index stays valid after the call.
    static const std::string kNone;
    return index >= 0 && index < 3 ? tags_[index] : kNone;
}

CSize SSmileyCtrl::GetLayoutSize() const {
    if (!source_) return {};
    const CSize own = source_->GetSize();
    // Each negative side takes the picture's own length, independently of the other.
    double w = size_.cx < 0 ? own.cx : size_.cx;
    double h = size_.cy < 0 ? own.cy : size_.cy;
    double scale = 1.0;
    // The smaller of the two factors is applied to both sides, which keeps the aspect: 200 by 100
    // with a maximum of 100 by 20 gives factors 0.5 and 0.2, so 40 by 20. Nothing is ever enlarged
    // to reach the maximum.
    if (maxSize_.cx >= 0 && w > maxSize_.cx) scale = std::min(scale, maxSize_.cx / w);
    if (maxSize_.cy >= 0 && h > maxSize_.cy) scale = std::min(scale, maxSize_.cy / h);
    return CSize(static_cast<int>(w * scale + 0.5), static_cast<int>(h * scale + 0.5));
}

void SSmileyCtrl::Draw(IRenderTarget* rt, const CRect& rc) const {
    if (!source_) return;
    // The bitmap needs no null check: source_ is set only from Load, which answers null rather
    // than a source without a picture.
    const IBitmap* bmp = source_->GetBitmap().get();
    rt->DrawBitmap(rc, bmp, CRect(0, 0, bmp->Width(), bmp->Height()));
}

}  // namespace toolkit
