// GIF and animated-PNG skins.
#include "toolkit/SSkinAni.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gdi/GifReader.h"
#include "gdi/ImageCodec.h"
#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"
#include "toolkit/ToolkitLog.h"

namespace toolkit {

namespace {

// Turns encoded animation bytes into a list of ready bitmaps with a delay in milliseconds for
// each, and draws one of them as a skin state. The "src" attribute and LoadFromFile both end in
// the subclass's LoadFromMemory, which fills frames_, delays_ and size_ together, so an index into
// one list fits the other. GIF frames come straight from the reader. Animated PNGs are first split
// into chunks, then each frame is rebuilt as a small PNG, decoded and blended onto a canvas that
// carries over from frame to frame, so frames must be processed in file order.
const char kAniMissing[] = "animation cannot be loaded: ";
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kMaxSide = 16384;
// Pixels all frames of one animated skin may hold together (16 M pixels: 64 MB of bitmaps).
constexpr uint64_t kMaxAnimationPixels = uint64_t{1} << 24;
constexpr uint32_t kMaxFrames = 10000;

// Reads a big-endian number, the byte order PNG uses: 00 00 01 2C gives 300. The casts come before
// the shifts because a top byte of 128 or more shifted by 24 would not fit a signed int.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

// Appends one PNG chunk: length, four-character type, data, checksum. The checksum covers type and
// data but not the length, so `start` is taken after the length is written. It is an offset, not a
// pointer, because the inserts may move the vector's storage.
void PutChunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t len) {
    PutBe32(out, static_cast<uint32_t>(len));
    size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    if (len) out->insert(out->end(), data, data + len);
    uLong crc = crc32(0L, out->data() + start, static_cast<uInt>(4 + len));
    PutBe32(out, static_cast<uint32_t>(crc));
}

// A view of one chunk: `data` points into the caller's buffer, so a Chunk must not outlive the
// LoadFromMemory call that made it.
struct Chunk {
    std::string type;
    const uint8_t* data;
    uint32_t len;
};

// One frame's rectangle on the canvas, its timing and its rules. Dispose 1 clears the rectangle
// after the frame, 2 puts back what was there before, and other values leave it. Blend 0 replaces
// pixels, and other values draw over them.
struct FrameCtl {
    uint32_t w = 0, h = 0, x = 0, y = 0;
    int delayMs = 0;
    uint8_t dispose = 0, blend = 0;
    std::vector<uint8_t> data;  // concatenated image data (IDAT or fdAT without sequence numbers)
};

// Straight-alpha "over" of one pixel.
void Over(uint8_t* dst, const uint8_t* src) {
    uint32_t sa = src[3], da = dst[3];
    if (sa == 255 || da == 0) {
        std::memcpy(dst, src, 4);
        return;
    }
    if (sa == 0) return;
    // `sa` is above 0 here, so outA is too and the division below is defined. Source 200 at alpha
    // 128 over an opaque 100 gives outA 255 and (25600 + 12700) / 255 = 150.
    uint32_t outA = sa + da * (255 - sa) / 255;
    for (int c = 0; c < 3; ++c) {
        uint32_t v = (src[c] * sa + dst[c] * da * (255 - sa) / 255) / outA;
        dst[c] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
    }
    dst[3] = static_cast<uint8_t>(outA);
}

}  // namespace

// Answers S_OK when the pictures were loaded, S_FALSE for the name, which changes nothing drawn,
// and E_FAIL for a failed load or an unknown attribute. Attribute names match in any letter case.
HRESULT SSkinAni::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool) {
    std::string name = ToLower(ToUtf8(wname));
    std::string value = ToUtf8(wvalue);
    if (name == "name") {
        name_ = value;
        return S_FALSE;
    }
    if (name == "src") {
        SApplication* app = SApplication::getSingletonPtr();
        std::vector<uint8_t> bytes;
        if (!app || !app->LoadRawData(value, &bytes) || LoadFromMemory(bytes.data(), bytes.size()) == 0) {
            Log(LogLevel::Error, kAniMissing + value);
            return E_FAIL;
        }
        return S_OK;
    }
    return E_FAIL;
}

int SSkinAni::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadFromMemory(bytes.data(), bytes.size());
}

int SSkinAni::GetFrameDelay(int frame) const {
    return frame >= 0 && frame < static_cast<int>(delays_.size()) ? delays_[frame] : 0;
}

// The bitmap stays owned by the skin; loading again drops the skin's hold on it, so callers should
// not keep the pointer.
const SBitmap* SSkinAni::GetFrame(int frame) const {
    return frame >= 0 && frame < static_cast<int>(frames_.size()) ? frames_[frame].get() : nullptr;
}

void SSkinAni::Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) {
    if (frames_.empty() || !rt) return;
    // A state out of range draws the nearest frame: with 5 frames, state 9 draws frame 4 and state
    // -1 draws frame 0.
    state = std::clamp(state, 0, static_cast<int>(frames_.size()) - 1);
    const SBitmap* bmp = frames_[state].get();
    rt->DrawBitmap(rc, bmp, CRect(CPoint(0, 0), bmp->Size()), alpha);
}

int SSkinGif::LoadFromMemory(const uint8_t* data, size_t size) {
    gdi::GifReader gif;
    if (!gif.Open(data, size)) return 0;
    frames_.clear();
    delays_.clear();
    // Frames are decoded one at a time, each straight into its bitmap; an animation stops at the pixel budget.
    const uint64_t framePixels = static_cast<uint64_t>(gif.Width()) * static_cast<uint64_t>(gif.Height());
    int delay = 0;
    // The budget counts the frame about to be decoded, before any work is spent on it. At 1024 x
    // 1024 a frame takes 2^20 pixels, so 16 frames fit and the rest are left out. A single frame
    // above the budget gives no frames and the answer 0.
    while ((frames_.size() + 1) * framePixels <= kMaxAnimationPixels && gif.Next(&delay)) {
        auto bmp = std::make_shared<SBitmap>();
        if (!bmp->Init(gif.Width(), gif.Height(), gif.Pixels())) return 0;
        frames_.push_back(bmp);
        delays_.push_back(delay);
    }
    if (frames_.empty()) return 0;
    size_ = CSize(gif.Width(), gif.Height());
    return static_cast<int>(frames_.size());
}

// Works in two passes: the first gathers chunks and frame rectangles, the second decodes and
// composes. The frame list is cleared only between them, so a file rejected in the first pass
// leaves the earlier frames in place.
int SSkinAPNG::LoadFromMemory(const uint8_t* data, size_t size) {
    if (!data || size < 8 || std::memcmp(data, kPngSignature, 8) != 0) return 0;
    std::vector<Chunk> chunks;
    for (size_t pos = 8; pos + 12 <= size;) {
        uint32_t len = Be32(data + pos);
        // The loop condition keeps this subtraction from going below zero. The 12 bytes are
        // length, type and checksum: with 100 bytes and pos 8, at most 80 bytes of data fit.
        if (len > size - pos - 12) return 0;  // truncated
        chunks.push_back({std::string(reinterpret_cast<const char*>(data + pos + 4), 4), data + pos + 8, len});
        pos += 12 + len;
        if (chunks.back().type == "IEND") break;
    }
    if (chunks.empty() || chunks[0].type != "IHDR" || chunks[0].len != 13) return 0;
    const uint8_t* ihdr = chunks[0].data;
    uint32_t width = Be32(ihdr), height = Be32(ihdr + 4);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return 0;

    bool animated = false;
    std::vector<FrameCtl> ctls;
    std::vector<Chunk> shared;  // chunks every frame's PNG needs (palette, transparency, gamma...)
    bool seenIdat = false;
    bool idatIsFrame = false;
    for (size_t i = 1; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        if (c.type == "acTL" && c.len >= 8) {
            animated = true;
            plays_ = static_cast<int>(Be32(c.data + 4));
            if (Be32(c.data) > kMaxFrames) return 0;
        } else if (c.type == "fcTL" && c.len >= 26) {
            FrameCtl f;
            f.w = Be32(c.data + 4);
            f.h = Be32(c.data + 8);
            f.x = Be32(c.data + 12);
            f.y = Be32(c.data + 16);
            uint16_t num = Be16(c.data + 20), den = Be16(c.data + 22);
            // The delay is a fraction of a second, and a zero denominator counts as 100: 5/0 gives
            // 50 ms.
            f.delayMs = num * 1000 / (den ? den : 100);
            f.dispose = c.data[24];
            f.blend = c.data[25];
            // Subtracting from the canvas size instead of adding offset and size avoids overflow.
            // The row copies below rely on every frame lying inside the canvas.
            if (f.w == 0 || f.h == 0 || f.x > width || f.y > height || f.w > width - f.x || f.h > height - f.y) {
                return 0;
            }
            // A frame header before the first IDAT makes that picture the first frame. Otherwise
            // IDAT is a still picture outside the animation, and its data is skipped.
            if (!seenIdat) idatIsFrame = true;
            ctls.push_back(std::move(f));
        } else if (c.type == "IDAT") {
            seenIdat = true;
            if (idatIsFrame && !ctls.empty()) ctls.back().data.insert(ctls.back().data.end(), c.data, c.data + c.len);
        } else if (c.type == "fdAT" && c.len >= 4) {
            if (!ctls.empty()) ctls.back().data.insert(ctls.back().data.end(), c.data + 4, c.data + c.len);
        } else if (c.type != "IEND" && !seenIdat) {
            shared.push_back(c);
        }
    }

    frames_.clear();
    delays_.clear();
    // A plain PNG becomes a single frame with delay 0, decoded from the whole file.
    if (!animated || ctls.empty()) {
        auto bmp = std::make_shared<SBitmap>();
        if (bmp->LoadFromMemory(data, size) != 0) return 0;
        frames_.push_back(bmp);
        delays_.push_back(0);
        size_ = bmp->Size();
        return 1;
    }

    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> canvas(stride * height, 0);
    for (size_t i = 0; i < ctls.size(); ++i) {
        const FrameCtl& f = ctls[i];
        if (f.data.empty()) return 0;
        // A stand-alone PNG of this frame, decoded by the PNG decoder.
        std::vector<uint8_t> png(kPngSignature, kPngSignature + 8);
        uint8_t hdr[13];
        std::memcpy(hdr, ihdr, 13);
        // Only width and height are replaced, in big-endian order; bit depth, colour type and the
        // rest stay those of the file.
        for (int s = 0; s < 4; ++s) {
            hdr[s] = static_cast<uint8_t>(f.w >> (24 - 8 * s));
            hdr[4 + s] = static_cast<uint8_t>(f.h >> (24 - 8 * s));
        }
        PutChunk(&png, "IHDR", hdr, 13);
        for (const Chunk& c : shared) PutChunk(&png, c.type.c_str(), c.data, c.len);
        PutChunk(&png, "IDAT", f.data.data(), f.data.size());
        PutChunk(&png, "IEND", nullptr, 0);
        std::unique_ptr<gdi::Surface> s = gdi::DecodeImageMemory(png.data(), png.size());
        // The copy below reads f.w * 4 bytes for each of f.h rows, so a decoded picture of another
        // size cannot be used.
        if (!s || static_cast<uint32_t>(s->Width()) != f.w || static_cast<uint32_t>(s->Height()) != f.h) return 0;
        std::vector<uint8_t> px = s->ToStraightBgra();

        uint8_t dispose = f.dispose;
        if (i == 0 && dispose == 2) dispose = 1;  // nothing before the first frame to go back to
        std::vector<uint8_t> previous;
        // The copy must be taken before the frame is drawn, as it is what the next frame starts
        // from.
        if (dispose == 2) previous = canvas;
        for (uint32_t y = 0; y < f.h; ++y) {
            uint8_t* dst = canvas.data() + (f.y + y) * stride + f.x * 4;
            const uint8_t* src = px.data() + static_cast<size_t>(y) * f.w * 4;
            if (f.blend == 0) {
                std::memcpy(dst, src, f.w * 4);
            } else {
                for (uint32_t x = 0; x < f.w; ++x) Over(dst + x * 4, src + x * 4);
            }
        }
        // The bitmap is made from the whole canvas before disposal, which only prepares the canvas
        // for the next frame.
        auto bmp = std::make_shared<SBitmap>();
        if (!bmp->Init(static_cast<int>(width), static_cast<int>(height), canvas.data())) return 0;
        frames_.push_back(bmp);
        delays_.push_back(f.delayMs);
        if (dispose == 1) {
            for (uint32_t y = 0; y < f.h; ++y) std::memset(canvas.data() + (f.y + y) * stride + f.x * 4, 0, f.w * 4);
        } else if (dispose == 2) {
            canvas = std::move(previous);
        }
    }
    size_ = CSize(static_cast<int>(width), static_cast<int>(height));
    return static_cast<int>(frames_.size());
}

}  // namespace toolkit
