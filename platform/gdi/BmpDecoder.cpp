// BMP pictures through a strict reader: the headers must agree with each other and with the file's length before
// any pixel is read. Read: the core and the Windows 3+ info headers; 1, 4, 8, 24 and 32 bits a pixel without
// compression, 32 bits with bit fields; rows bottom-up or top-down.
#include <cstring>
#include <vector>

#include "gdi/ImageCodec.h"
#include "gdi/ImageDecoders.h"

namespace gdi {

namespace {

// Turns a BMP file in memory into a premultiplied 32-bit surface, or returns null when something
// does not add up. The checks run in file order, from the headers through the masks and palette to
// the extent of the rows, and paletteAt moves along as the end of what has been read. Only then is
// the surface made and each pixel brought to one ARGB value, whatever its depth. Alpha is settled
// after the last pixel, and premultiplying comes at the very end.
constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// One channel of a bit-field pixel: its mask's bits, scaled to 8 bits. An empty mask reads as `empty`.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Mask 0x00FF0000 gives shift 16 and 8 bits. Mask 0x0F0F gives 4 bits with 0xF0 left over, so
    // it is refused for its gap.
    static bool Make(uint32_t mask, Field* out) {
        out->mask = mask;
        // An empty mask must leave here, as the loop below would find no set bit to stop at.
        if (mask == 0) return true;
        while (((mask >> out->shift) & 1u) == 0) ++out->shift;
        uint32_t rest = mask >> out->shift;
        while (rest & 1u) {
            ++out->bits;
            rest >>= 1;
        }
        return rest == 0;  // one run of bits, nothing above it
    }
    // Scales with rounding: in a 5-bit channel, 16 becomes (16 * 255 + 15) / 31 = 132, and the
    // full value 31 becomes 255. The 64-bit arithmetic leaves room for a 32-bit channel times 255.
    uint8_t Read(uint32_t pixel, uint8_t empty) const {
        if (mask == 0) return empty;
        const uint64_t v = (pixel & mask) >> shift;
        const uint64_t top = bits >= 32 ? uint64_t{0xFFFFFFFF} : (uint64_t{1} << bits) - 1;
        return static_cast<uint8_t>((v * 255 + top / 2) / top);
    }
};

}  // namespace

std::unique_ptr<Surface> DecodeBmp(const uint8_t* data, size_t size) {
    // The extra 4 bytes cover the header's own size field, which is read before the rest of the
    // header is known to be there.
    if (size < kFileHeaderBytes + 4 || data[0] != 'B' || data[1] != 'M') return nullptr;
    const uint32_t pixelOffset = Le32(data + 10);
    const uint8_t* header = data + kFileHeaderBytes;
    const uint32_t headerBytes = Le32(header);
    const bool core = headerBytes == kCoreHeaderBytes;
    if (!core && headerBytes != 40 && headerBytes != 52 && headerBytes != 56 && headerBytes != 108 &&
        headerBytes != 124)
        return nullptr;
    if (size < kFileHeaderBytes + headerBytes) return nullptr;

    int64_t width = 0, height = 0;
    uint16_t planes = 0, bitCount = 0;
    uint32_t compression = kCompressionNone, colorsUsed = 0;
    if (core) {
        // The core header holds 16-bit unsigned sizes, so such a picture is never top-down.
        width = Le16(header + 4);
        height = Le16(header + 6);
        planes = Le16(header + 8);
        bitCount = Le16(header + 10);
    } else {
        width = static_cast<int32_t>(Le32(header + 4));
        height = static_cast<int32_t>(Le32(header + 8));
        planes = Le16(header + 12);
        bitCount = Le16(header + 14);
        compression = Le32(header + 16);
        colorsUsed = Le32(header + 32);
    }
    const bool topDown = height < 0;
    // Done in 64 bits, where even the lowest 32-bit height can be negated.
    if (topDown) height = -height;
    if (planes != 1 || !ImageSizeAllowed(width, height)) return nullptr;

    // Bit fields: in the header from version 3 on, else right after the 40-byte header.
    Field red, green, blue, alpha;
    size_t paletteAt = kFileHeaderBytes + headerBytes;
    if (compression == kCompressionBitFields) {
        if (bitCount != 32) return nullptr;
        // One address serves both layouts: masks inside a longer header begin at the same offset
        // 40 where a 40-byte header ends.
        const uint8_t* masks = header + kInfoHeaderBytes;
        if (headerBytes == kInfoHeaderBytes) {
            if (size < paletteAt + 12) return nullptr;
            paletteAt += 12;
        }
        // The 52-byte header has three masks only. A zero alpha mask makes each pixel read as
        // 0xFF, opaque.
        const uint32_t alphaMask = headerBytes >= 56 ? Le32(masks + 12) : 0;
        if (!Field::Make(Le32(masks), &red) || !Field::Make(Le32(masks + 4), &green) ||
            !Field::Make(Le32(masks + 8), &blue) || !Field::Make(alphaMask, &alpha))
            return nullptr;
    } else if (compression != kCompressionNone) {
        return nullptr;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return nullptr;

    // The palette of an indexed picture.
    std::vector<uint32_t> palette;
    if (bitCount <= 8) {
        const uint32_t most = uint32_t{1} << bitCount;
        // Zero means a full palette, 16 entries at 4 bits a pixel; a larger count than the depth
        // can index is refused.
        const uint32_t count = colorsUsed == 0 ? most : colorsUsed;
        if (count > most) return nullptr;
        // Core palettes store three bytes a colour, the others add a fourth, which is ignored
        // here.
        const size_t entryBytes = core ? 3 : 4;
        if (paletteAt + count * entryBytes > size) return nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = data + paletteAt + i * entryBytes;
            palette.push_back(0xFF000000u | (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0]);
        }
    }

    // Every row, padded to 4 bytes, must lie in the file.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    // Pixels may not overlap the headers or palette. The offset is compared with the size first,
    // so the subtraction cannot wrap.
    if (pixelOffset < paletteAt || pixelOffset > size || rowBytes * static_cast<uint64_t>(height) > size - pixelOffset)
        return nullptr;
    auto surface = Surface::Create(static_cast<int>(width), static_cast<int>(height));
    if (!surface) return nullptr;

    const bool plainAlpha = bitCount == 32 && compression == kCompressionNone;
    bool anyAlpha = false;
    uint8_t* pixels = surface->Data();
    const size_t stride = static_cast<size_t>(surface->Stride());
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* src = data + pixelOffset + rowBytes * static_cast<uint64_t>(row);
        // Bottom-up files start with the lowest line: with a height of 3, file row 0 lands in
        // surface row 2.
        uint8_t* dst = pixels + static_cast<size_t>(topDown ? row : height - 1 - row) * stride;
        for (int64_t x = 0; x < width; ++x, dst += 4) {
            uint32_t argb = 0;
            if (bitCount <= 8) {
                const uint64_t bit = static_cast<uint64_t>(x) * bitCount;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 2 takes the upper
                // half of byte 1 and x = 3 the lower half.
                const unsigned index = (src[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                // A palette may be shorter than the depth allows, so an index past its end rejects
                // the whole picture.
                if (index >= palette.size()) return nullptr;
                argb = palette[index];
            } else if (bitCount == 24) {
                const uint8_t* p = src + x * 3;
                argb = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            } else if (plainAlpha) {
                const uint8_t* p = src + x * 4;
                argb = (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
                anyAlpha = anyAlpha || p[3] != 0;
            } else {
                const uint32_t v = Le32(src + x * 4);
                argb = (uint32_t{alpha.Read(v, 0xFF)} << 24) | (uint32_t{red.Read(v, 0)} << 16) |
                       (uint32_t{green.Read(v, 0)} << 8) | blue.Read(v, 0);
            }
            dst[0] = static_cast<uint8_t>(argb);
            dst[1] = static_cast<uint8_t>(argb >> 8);
            dst[2] = static_cast<uint8_t>(argb >> 16);
            dst[3] = static_cast<uint8_t>(argb >> 24);
        }
    }
    // A 32-bit picture without compression whose alpha bytes are all 0 keeps them unused: it is opaque.
    if (plainAlpha && !anyAlpha) {
        for (int64_t row = 0; row < height; ++row) {
            uint8_t* dst = pixels + static_cast<size_t>(row) * stride;
            for (int64_t x = 0; x < width; ++x) dst[x * 4 + 3] = 0xFF;
        }
    }
    // Has to follow the alpha fill above: premultiplying with an alpha of 0 would turn the colours
    // black.
    surface->CopyFromStraightBgra(pixels, static_cast<int>(stride));  // premultiplies in place
    return surface;
}

}  // namespace gdi
