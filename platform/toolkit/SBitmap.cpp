// Straight-alpha bitmaps of the toolkit over platform/gdi surfaces.
#include "toolkit/SBitmap.h"

#include "gdi/ImageCodec.h"

namespace toolkit {

namespace {
// Any non-zero answer means failure to the callers; 0 is success.
constexpr int kLoadFailed = -1;
}  // namespace

bool SBitmap::InitFromSurface(const gdi::Surface& surface) {
    width_ = surface.Width();
    height_ = surface.Height();
    pixels_ = surface.ToStraightBgra();
    // The cached surface was built from the previous pixels, so it has to go whenever they are
    // replaced.
    surface_.reset();
    return true;
}

int SBitmap::LoadFromFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!gdi::ReadImageFile(path, &bytes)) return kLoadFailed;
    return LoadFromMemory(bytes.data(), bytes.size());
}

int SBitmap::LoadFromMemory(const uint8_t* data, size_t size) {
    if (!data || size == 0) return kLoadFailed;
    // A decoder that is set replaces the built-in one entirely: if it fails, the load fails. Its
    // pixels are copied through Init, which also applies the size limits.
    if (decoder_) {
        std::shared_ptr<IBitmap> decoded = decoder_->Decode(data, size);
        if (!decoded || !Init(decoded->Width(), decoded->Height(), decoded->GetPixelBits())) return kLoadFailed;
        return 0;
    }
    std::unique_ptr<gdi::Surface> s = gdi::DecodeImageMemory(data, size);
    if (!s) return kLoadFailed;
    InitFromSurface(*s);
    return 0;
}

// A refused size leaves the bitmap unchanged. `bits` must hold width * height * 4 bytes; null
// gives zeroed, fully transparent pixels.
bool SBitmap::Init(int width, int height, const uint8_t* bits) {
    if (width <= 0 || height <= 0 || width > kMaxPixelSide || height > kMaxPixelSide) return false;
    width_ = width;
    height_ = height;
    // The cast comes first so that the product is computed in size_t, not int.
    size_t bytes = static_cast<size_t>(width) * height * 4;
    if (bits) {
        pixels_.assign(bits, bits + bytes);
    } else {
        pixels_.assign(bytes, 0);
    }
    surface_.reset();
    return true;
}

const gdi::Surface* SBitmap::GetSurface() const {
    if (width_ <= 0 || height_ <= 0) return nullptr;
    // Built on first use and kept; the returned pointer is valid only until the next load or Init.
    if (!surface_) surface_ = gdi::Surface::FromStraightBgra(pixels_.data(), width_, height_, width_ * 4);
    return surface_.get();
}

bool SBitmap::SaveToPng(const std::string& path) const {
    const gdi::Surface* s = GetSurface();
    return s && s->WritePng(path);
}

}  // namespace toolkit
