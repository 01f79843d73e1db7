// Device contexts and bitmaps over the virtual display or the X server. Bitmaps keep 32-bit 0x00RRGGBB pixels,
// top-down.
#include "win/Gdi.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "win/CursorImage.h"
#include "win/DesktopWindow.h"
#include "win/Window.h"
#include "win/WindowState.h"
#include "win/XServer.h"
#include "x11capture/XCapture.h"

namespace win {
namespace {

// Device contexts, bitmaps and brushes are heap objects whose addresses serve as handles, and
// gLive counts those not yet deleted. A copying call finds its target bitmap, takes source pixels
// from another bitmap, the virtual display, caller memory or, for a context bound to X, the root
// window, and writes them as 0x00RRGGBB. Scaling calls first gather the source into a temporary
// top-down buffer, let libyuv scale it and hand the result to Put. gObjectsMutex guards the brush
// set and the map of window pictures, not the pixels themselves.
std::atomic<int> gLive{0};

// The pixels live in one of two stores: `pixels` for compatible bitmaps and window pictures,
// `dibBits` for DIB sections. There is no destructor to free dibBits; DeleteObject does it. Pixel
// and SetPixel check no bounds, so callers must clip first.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;  // as GetObject reports it
    bool dibSection = false;
    std::vector<uint32_t> pixels;  // top-down rows of 0x00RRGGBB (compatible bitmaps)
    uint8_t* dibBits = nullptr;    // DIB section memory (32-bit BGRA rows)
    bool dibTopDown = true;

    uint32_t Pixel(int x, int y) const {
        if (!dibSection) return pixels[static_cast<size_t>(y) * width + x];
        // A bottom-up section stores the last picture row first: with height 4, y 0 is found in
        // memory row 3.
        int row = dibTopDown ? y : height - 1 - y;
        const uint8_t* p = dibBits + (static_cast<size_t>(row) * width + x) * 4;
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    void SetPixel(int x, int y, uint32_t rgb) {
        if (!dibSection) {
            pixels[static_cast<size_t>(y) * width + x] = rgb;
            return;
        }
        int row = dibTopDown ? y : height - 1 - y;
        uint8_t* p = dibBits + (static_cast<size_t>(row) * width + x) * 4;
        p[0] = rgb & 0xFF;
        p[1] = (rgb >> 8) & 0xFF;
        p[2] = (rgb >> 16) & 0xFF;
        // The fourth byte carries no colour; it is cleared so that a program reading the section's
        // memory finds 0 there after a draw.
        p[3] = 0;
    }
};

// Holds nothing: the one palette is recognised by the address of gDefaultPalette, and the colours
// come from GetDisplayPalette.
struct Palette {};
Palette gDefaultPalette;

// `selected` is borrowed, so deleting a context leaves the bitmap to its creator. `windowSurface`
// is a shared reference: a context goes on drawing into the picture it was given, even after a
// resize has made WindowSurface put a new one in the map.
struct DeviceContext {
    bool screen = false;
    Bitmap* selected = nullptr;
    std::shared_ptr<Bitmap> windowSurface;  // GetDC of a window without an X window: its picture
    HPALETTE palette = nullptr;
    bool x = false;  // bound to the X server: reads the root at the origin below (physical pixels)
    long originX = 0;
    long originY = 0;
    int stretchMode = COLORONCOLOR;
};

DeviceContext* Dc(HDC dc) { return reinterpret_cast<DeviceContext*>(dc); }

// What a device context draws into: its selected bitmap, else its window's picture.
Bitmap* TargetOf(DeviceContext* d) { return d->selected ? d->selected : d->windowSurface.get(); }

struct Brush {
    COLORREF color = 0;
};
std::mutex gObjectsMutex;
// Handles carry no type, so this set is how DeleteObject and FillRect tell a brush from a bitmap.
std::set<const void*> gBrushes;
// Pictures of windows without an X window, by window; entries of destroyed windows go when the next one is made.
std::map<HWND, std::shared_ptr<Bitmap>> gWindowSurfaces;

bool IsBrush(HGDIOBJ object) {
    std::lock_guard<std::mutex> lock(gObjectsMutex);
    return gBrushes.count(object) != 0;
}

// The window's picture at its current client size (a new, black one when the size changed).
std::shared_ptr<Bitmap> WindowSurface(HWND window) {
    RECT rc;
    GetClientRect(window, &rc);
    const int width = static_cast<int>(rc.right - rc.left);
    const int height = static_cast<int>(rc.bottom - rc.top);
    // Held through the sweep and the replacement, as other threads may use the same map. The
    // caller gets its own shared_ptr, which stays valid after the unlock.
    std::lock_guard<std::mutex> lock(gObjectsMutex);
    for (auto it = gWindowSurfaces.begin(); it != gWindowSurfaces.end();) {
        it = IsWindow(it->first) ? std::next(it) : gWindowSurfaces.erase(it);
    }
    std::shared_ptr<Bitmap>& surface = gWindowSurfaces[window];
    if (!surface || surface->width != width || surface->height != height) {
        surface = std::make_shared<Bitmap>();
        surface->width = std::max(width, 0);
        surface->height = std::max(height, 0);
        surface->pixels.assign(static_cast<size_t>(surface->width) * surface->height, 0);
    }
    return surface;
}
Bitmap* Bmp(HGDIOBJ object) { return static_cast<Bitmap*>(object); }

bool IsPalette(HGDIOBJ object) { return object == &gDefaultPalette; }

// Every context is made here, so each increment of gLive is matched by the decrement in DeleteDC.
HDC NewDc(bool screen) {
    ++gLive;
    auto* dc = new DeviceContext;
    dc->screen = screen;
    return reinterpret_cast<HDC>(dc);
}

// The colour-table index nearest to `rgb` among the first `count` palette entries.
int NearestIndex(const std::vector<uint32_t>& palette, size_t count, uint32_t rgb) {
    int best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < count; ++i) {
        long dr = static_cast<long>((palette[i] >> 16) & 0xFF) - static_cast<long>((rgb >> 16) & 0xFF);
        long dg = static_cast<long>((palette[i] >> 8) & 0xFF) - static_cast<long>((rgb >> 8) & 0xFF);
        long db = static_cast<long>(palette[i] & 0xFF) - static_cast<long>(rgb & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        // -1 marks that nothing has been compared yet, and the strict comparison lets the lowest
        // index win a tie. With black and white, 0x808080 is 3 * 128 * 128 = 49152 from black and
        // 3 * 127 * 127 = 48387 from white, so index 1 is answered.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
            if (d == 0) break;
        }
    }
    return best;
}

}  // namespace

HDC CreateDCA(const char* driver, const char*, const char*, const void*) {
    // Only the exact name DISPLAY is accepted. The result is a screen context not bound to X,
    // which BitBlt reads from the virtual display.
    if (!driver || std::strcmp(driver, "DISPLAY") != 0) return nullptr;
    return NewDc(true);
}

namespace {

// A device context bound to the X server: the desktop, or an X window's client area (or whole window).
HDC XDc(HWND window, bool whole) {
    HDC dc = NewDc(true);
    DeviceContext* d = Dc(dc);
    d->x = true;
    // The desktop keeps the origin 0, 0, so source coordinates are root coordinates.
    if (window == nullptr || window == GetDesktopWindow()) return dc;
    XServer* server = XServer::Instance();
    XWindowFacts facts;
    if (server == nullptr || !server->Facts(XServer::WindowOf(window), &facts)) {
        // DeleteDC keeps gLive balanced for the context already made above.
        DeleteDC(dc);
        return nullptr;
    }
    // With facts.x 100 and a border of 2, the client area starts at 102 and the whole window at
    // 100.
    const long inset = whole ? 0 : facts.border;
    d->originX = facts.x + inset;
    d->originY = facts.y + inset;
    return dc;
}

// Pixels of a source device context's area (outside parts black); false when it has none.
bool ReadSource(DeviceContext* sd, int srcX, int srcY, int width, int height, std::vector<uint32_t>* out) {
    // Starting from black lets the bitmap path below simply skip what lies outside the source.
    // Both sizes must be positive, since a negative one would become a huge size_t; BitBlt and
    // StretchBlt check that before they call.
    out->assign(static_cast<size_t>(width) * height, 0);
    if (sd->x) {
        x11capture::XCapture* capture = x11capture::XCapture::Instance();
        return capture != nullptr &&
               capture->ReadRoot(sd->originX + srcX, sd->originY + srcY, width, height, out->data(), width);
    }
    if (!sd->selected) return false;
    const Bitmap* b = sd->selected;
    // The columns of the source inside the bitmap.
    const int first = std::max(0, -srcX);
    // With srcX -3, width 10 and a bitmap 5 wide, first is 3 and last is 8, so output columns 3 to
    // 7 take bitmap columns 0 to 4. Without any overlap first is not below last, and the loop
    // skips the row because std::copy needs an ordered range.
    const int last = std::min(width, b->width - srcX);
    for (int row = 0; row < height; ++row) {
        const int sy = srcY + row;
        if (sy < 0 || sy >= b->height || first >= last) continue;
        uint32_t* target = out->data() + static_cast<size_t>(row) * width;
        if (!b->dibSection) {
            const uint32_t* source = b->pixels.data() + static_cast<size_t>(sy) * b->width + srcX;
            std::copy(source + first, source + last, target + first);
            continue;
        }
        for (int col = first; col < last; ++col) target[col] = b->Pixel(srcX + col, sy);
    }
    return true;
}

// Copies `width` x `height` pixels into the target at (x, y), clipped to it.
void Put(Bitmap* target, int x, int y, int width, int height, const uint32_t* pixels) {
    // The columns that fall inside the target.
    const int first = std::max(0, -x);
    // With x -2, width 5 and a target 10 wide, source columns 2 to 4 land in target columns 0 to
    // 2.
    const int last = std::min(width, target->width - x);
    for (int row = 0; row < height; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= target->height || first >= last) continue;
        const uint32_t* source = pixels + static_cast<size_t>(row) * width;
        if (!target->dibSection) {
            uint32_t* line = target->pixels.data() + static_cast<size_t>(ty) * target->width + x;
            // The top byte may hold alpha from caller memory or scaling; it is cleared to keep the
            // 0x00RRGGBB form.
            std::transform(source + first, source + last, line + first, [](uint32_t p) { return p & 0x00FFFFFF; });
            continue;
        }
        for (int col = first; col < last; ++col) target->SetPixel(x + col, ty, source[col] & 0x00FFFFFF);
    }
}

}  // namespace

HDC GetDC(HWND window) {
    // With an X display, the null window and X windows are read from the root window. A live
    // window of the other kind gets its stored picture as a drawing target, and any other handle
    // gets a context without a target, on which BitBlt answers 0 until a bitmap is selected.
    if (UsingXDisplay() && (window == nullptr || XServer::IsWindowHandle(window))) return XDc(window, false);
    HDC dc = NewDc(true);
    if (window != nullptr && !XServer::IsWindowHandle(window) && IsWindow(window))
        Dc(dc)->windowSurface = WindowSurface(window);
    return dc;
}

HDC GetWindowDC(HWND window) {
    // The whole-window origin matters for X windows alone; a window without one shares the
    // client-sized picture that GetDC uses.
    if (UsingXDisplay() && (window == nullptr || XServer::IsWindowHandle(window))) return XDc(window, true);
    HDC dc = NewDc(true);
    if (window != nullptr && !XServer::IsWindowHandle(window) && IsWindow(window))
        Dc(dc)->windowSurface = WindowSurface(window);
    return dc;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!dc) return 0;
    // The answers describe the primary display whatever the context is, memory contexts included.
    DisplayConfig d = GetPrimaryDisplay();
    switch (index) {
        case HORZRES:
            return d.width;
        case VERTRES:
            return d.height;
        case BITSPIXEL:
            return d.bitsPerPixel;
        case PLANES:
            return d.planes;
        case LOGPIXELSY:
            return UsingXDisplay() ? 96 : d.logPixelsY;
        default:
            return 0;
    }
}

HDC CreateCompatibleDC(HDC) { return NewDc(false); }

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!dc || width <= 0 || height <= 0) return nullptr;
    auto* bmp = new Bitmap;
    bmp->width = width;
    bmp->height = height;
    // Only what GetObject reports; storage takes 32 bits a pixel at any display depth.
    bmp->bitsPerPixel = GetPrimaryDisplay().bitsPerPixel;
    bmp->pixels.assign(static_cast<size_t>(width) * height, 0);
    ++gLive;
    return reinterpret_cast<HBITMAP>(bmp);
}

// Anything but the default palette is taken for a bitmap. The first bitmap selected answers null,
// and passing null back changes nothing, so a bitmap stays selected until another takes its place.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return nullptr;
    DeviceContext* d = Dc(dc);
    if (IsPalette(object)) {
        HPALETTE old = d->palette ? d->palette : reinterpret_cast<HPALETTE>(&gDefaultPalette);
        d->palette = reinterpret_cast<HPALETTE>(object);
        return old;
    }
    Bitmap* old = d->selected;
    d->selected = Bmp(object);
    return old;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    if (!dest || !src || rop != SRCCOPY) return 0;
    DeviceContext* dd = Dc(dest);
    DeviceContext* sd = Dc(src);
    // The selected bitmap comes before the window's picture; a context with neither has nowhere to
    // draw.
    Bitmap* target = TargetOf(dd);
    if (!target) return 0;
    if (sd->x) {
        // ReadSource sizes its buffer from these, so they must be positive.
        if (width <= 0 || height <= 0) return 0;
        std::vector<uint32_t> pixels;
        if (!ReadSource(sd, srcX, srcY, width, height, &pixels)) return 0;
        Put(target, x, y, width, height, pixels.data());
        return 1;
    }
    std::vector<uint32_t> screen;
    int srcWidth = 0;
    int srcHeight = 0;
    if (sd->screen) {
        DisplayConfig cfg = GetPrimaryDisplay();
        // Taken once before the loops, so that all rows come from the same picture of the display.
        screen = GetDisplayPixels();
        srcWidth = cfg.width;
        srcHeight = cfg.height;
    } else if (sd->selected) {
        srcWidth = sd->selected->width;
        srcHeight = sd->selected->height;
    } else {
        return 0;
    }
    for (int row = 0; row < height; ++row) {
        int sy = srcY + row;
        int ty = y + row;
        if (sy < 0 || sy >= srcHeight || ty < 0 || ty >= target->height) continue;
        for (int col = 0; col < width; ++col) {
            int sx = srcX + col;
            int tx = x + col;
            // Pixels outside the source leave the target as it was. StretchBlt differs: its source
            // comes through ReadSource, which makes the parts outside a bitmap black.
            if (sx < 0 || sx >= srcWidth || tx < 0 || tx >= target->width) continue;
            uint32_t rgb = sd->screen ? screen[static_cast<size_t>(sy) * srcWidth + sx] : sd->selected->Pixel(sx, sy);
            target->SetPixel(tx, ty, rgb & 0x00FFFFFF);
        }
    }
    return 1;
}

// StretchBlt and StretchDIBits take the mode from the destination context. HALFTONE selects
// libyuv's box filter; any other value, the initial COLORONCOLOR included, means no filtering.
int SetStretchBltMode(HDC dc, int mode) {
    if (!dc) return 0;
    DeviceContext* d = Dc(dc);
    const int previous = d->stretchMode;
    d->stretchMode = mode;
    return previous;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop) {
    if (!dest || !src || rop != SRCCOPY || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
    DeviceContext* dd = Dc(dest);
    if (!TargetOf(dd)) return 0;
    std::vector<uint32_t> source;
    // The source is copied out in full before anything is written, so scaling inside one bitmap
    // does not read its own output.
    if (!ReadSource(Dc(src), srcX, srcY, srcWidth, srcHeight, &source)) return 0;
    std::vector<uint32_t> scaled(static_cast<size_t>(width) * height);
    const libyuv::FilterMode filter = dd->stretchMode == HALFTONE ? libyuv::kFilterBox : libyuv::kFilterNone;
    if (libyuv::ARGBScale(reinterpret_cast<const uint8_t*>(source.data()), srcWidth * 4, srcWidth, srcHeight,
                          reinterpret_cast<uint8_t*>(scaled.data()), width * 4, width, height, filter) != 0)
        return 0;
    Put(TargetOf(dd), x, y, width, height, scaled.data());
    return 1;
}

// Works for X windows alone and needs a selected bitmap; a window's picture is not used as a
// target. The flags are ignored. The content lands at 0, 0 in its own size, and Put drops what
// exceeds the bitmap.
BOOL PrintWindow(HWND window, HDC dc, UINT) {
    XServer* server = XServer::IsWindowHandle(window) ? XServer::Instance() : nullptr;
    if (server == nullptr || !dc || !Dc(dc)->selected) return 0;
    XWindowFacts facts;
    if (!server->Facts(XServer::WindowOf(window), &facts) || facts.width <= 0 || facts.height <= 0) return 0;
    const int width = static_cast<int>(facts.width);
    const int height = static_cast<int>(facts.height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    x11capture::XCapture* capture = x11capture::XCapture::Instance();
    if (capture == nullptr ||
        !capture->ReadWindowContent(XServer::WindowOf(window), width, height, pixels.data(), width))
        return 0;
    Put(Dc(dc)->selected, 0, 0, width, height, pixels.data());
    return 1;
}

// The size arguments are ignored: the picture is drawn at its own width and height, clipped to the
// selected bitmap. The answer is 0 when the icon has no picture.
BOOL DrawIconEx(HDC dc, int x, int y, void* icon, int, int, UINT, void*, UINT) {
    const IconPicture* picture = IconPictureOf(static_cast<HICON>(icon));
    if (!dc || !picture || !Dc(dc)->selected) return 0;
    Bitmap* target = Dc(dc)->selected;
    for (int row = 0; row < picture->height; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= target->height) continue;
        for (int col = 0; col < picture->width; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= target->width) continue;
            // Premultiplied alpha: out = src + dst * (255 - alpha) / 255.
            const uint32_t s = picture->argb[static_cast<size_t>(row) * picture->width + col];
            const uint32_t alpha = s >> 24;
            const uint32_t d = target->Pixel(tx, ty);
            uint32_t out = 0;
            // Blue, green and red in turn. With alpha 128, source 64 and target 200 the channel
            // becomes 64 + 200 * 127 / 255 = 64 + 99 = 163. The cap at 255 keeps a sum that is too
            // large from spilling into the next channel.
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t channel =
                    std::min<uint32_t>(255, ((s >> shift) & 0xFF) + ((d >> shift) & 0xFF) * (255 - alpha) / 255);
                out |= channel << shift;
            }
            target->SetPixel(tx, ty, out);
        }
    }
    return 1;
}

int GetObject(HGDIOBJ object, int size, void* out) {
    if (!object || IsPalette(object) || size < static_cast<int>(sizeof(BITMAP)) || !out) return 0;
    Bitmap* b = Bmp(object);
    BITMAP info;
    info.bmType = 0;
    info.bmWidth = b->width;
    info.bmHeight = b->height;
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
    // Rows are rounded up to 16 bits here: 3 pixels at 24 bits are 72 bits, which gives 10 bytes.
    // GetDIBits rounds to 32 bits instead.
    info.bmWidthBytes = ((b->width * b->bitsPerPixel + 15) / 16) * 2;
    info.bmBits = b->dibSection ? b->dibBits : nullptr;
    std::memcpy(out, &info, sizeof(info));
    return sizeof(BITMAP);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    if (!dc || !bitmap || !info || usage != DIB_RGB_COLORS) return 0;
    Bitmap* b = Bmp(bitmap);
    BITMAPINFOHEADER& h = info->bmiHeader;
    int depth = h.biBitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return 0;
    // Nothing is scaled, so the header must give the bitmap's own width and height. The sign of
    // the height picks the row order.
    if (h.biWidth != b->width || (h.biHeight != b->height && h.biHeight != -b->height)) return 0;
    const bool bottomUp = h.biHeight > 0;
    // Rows are rounded up to 32 bits: 3 pixels at 24 bits are 72 bits, which gives 12 bytes.
    const size_t rowBytes = static_cast<size_t>((depth * b->width + 31) / 32) * 4;
    h.biSizeImage = static_cast<DWORD>(rowBytes * b->height);

    std::vector<uint32_t> palette;
    size_t colours = depth <= 8 ? (size_t{1} << depth) : 0;
    if (colours) {
        palette = GetDisplayPalette();
        // One-bit output uses black and white rather than the display's first two colours, so
        // index 1 is white.
        if (depth == 1) palette = {0x000000, 0xFFFFFF};
        // A display palette shorter than the colour table is padded with black, which keeps the
        // loop below and NearestIndex in range. The caller must have room for all the entries
        // after the header, 256 of them at depth 8.
        palette.resize(std::max(colours, palette.size()), 0);
        for (size_t i = 0; i < colours; ++i) {
            info->bmiColors[i].rgbRed = (palette[i] >> 16) & 0xFF;
            info->bmiColors[i].rgbGreen = (palette[i] >> 8) & 0xFF;
            info->bmiColors[i].rgbBlue = palette[i] & 0xFF;
            info->bmiColors[i].rgbReserved = 0;
        }
    }
    // Without a buffer the call is a query: the image size and the colour table are filled in and
    // the height is answered.
    if (!bits) return static_cast<int>(b->height);

    auto* out = static_cast<uint8_t*>(bits);
    UINT copied = 0;
    // Lines past the end of the bitmap are left out, so the answer can be below `lines`: start 90
    // with 20 lines of a 100-row bitmap copies 10.
    for (UINT line = start; line < start + lines && line < static_cast<UINT>(b->height); ++line, ++copied) {
        // `line` counts from the bottom of the image.
        int y = bottomUp ? b->height - 1 - static_cast<int>(line) : static_cast<int>(line);
        uint8_t* row = out + static_cast<size_t>(line - start) * rowBytes;
        // Needed because depths 4 and 1 build their bytes with |=; it also zeroes the padding at
        // the end of the row.
        std::memset(row, 0, rowBytes);
        for (int x = 0; x < b->width; ++x) {
            uint32_t rgb = b->Pixel(x, y);
            switch (depth) {
                case 32:
                    row[x * 4 + 0] = rgb & 0xFF;
                    row[x * 4 + 1] = (rgb >> 8) & 0xFF;
                    row[x * 4 + 2] = (rgb >> 16) & 0xFF;
                    row[x * 4 + 3] = 0;
                    break;
                case 24:
                    row[x * 3 + 0] = rgb & 0xFF;
                    row[x * 3 + 1] = (rgb >> 8) & 0xFF;
                    row[x * 3 + 2] = (rgb >> 16) & 0xFF;
                    break;
                case 8:
                    row[x] = static_cast<uint8_t>(NearestIndex(palette, colours, rgb));
                    break;
                case 4: {
                    int idx = NearestIndex(palette, colours, rgb);
                    // The even pixel takes the high half of the byte: indices 3 and 10 make 0x3A.
                    row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? idx << 4 : idx);
                    break;
                }
                case 1: {
                    int idx = NearestIndex(palette, colours, rgb);
                    // The leftmost pixel is the highest bit: x 10 sets 0x20 in byte 1.
                    if (idx) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    break;
                }
            }
        }
    }
    return static_cast<int>(copied);
}

HGDIOBJ GetStockObject(int index) { return index == DEFAULT_PALETTE ? &gDefaultPalette : nullptr; }

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    if (!dc) return nullptr;
    return reinterpret_cast<HPALETTE>(SelectObject(dc, palette));
}

// No palette entries are remapped, hence 0; a null context gets the error value.
UINT RealizePalette(HDC dc) { return dc ? 0 : static_cast<UINT>(-1); }

// Frees the context alone. A selected bitmap still has to be deleted by its owner, and a window's
// picture lives on in gWindowSurfaces.
BOOL DeleteDC(HDC dc) {
    if (!dc) return 0;
    delete Dc(dc);
    --gLive;
    return 1;
}

// GetDC and GetWindowDC make a new context at each call, so releasing one means deleting it.
int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc); }

BOOL DeleteObject(HGDIOBJ object) {
    // The palette is a static object and must not reach a delete; deleting it counts as success,
    // while null answers 0.
    if (!object || IsPalette(object)) return object != nullptr;
    {
        std::lock_guard<std::mutex> lock(gObjectsMutex);
        if (gBrushes.erase(object) != 0) {
            delete static_cast<Brush*>(object);
            --gLive;
            return 1;
        }
    }
    // What is neither palette nor brush is taken for a bitmap. Its section memory goes with it, so
    // the pointer handed out by CreateDIBSection ends here, as does the `selected` pointer of a
    // context that still holds this bitmap.
    Bitmap* b = Bmp(object);
    if (b->dibSection) delete[] b->dibBits;
    delete b;
    --gLive;
    return 1;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biWidth <= 0 ||
        info->bmiHeader.biHeight == 0)
        return nullptr;
    auto* b = new Bitmap;
    b->width = info->bmiHeader.biWidth;
    b->height = std::abs(info->bmiHeader.biHeight);
    // A negative height asks for top-down rows; the stored height is positive either way.
    b->dibTopDown = info->bmiHeader.biHeight < 0;
    b->bitsPerPixel = 32;
    b->dibSection = true;
    // Zeroed, with rows of width * 4 bytes and no padding. The program writes through *bits while
    // Pixel and SetPixel use the same memory, so each side sees the other's changes without a
    // copy.
    b->dibBits = new uint8_t[static_cast<size_t>(b->width) * b->height * 4]();
    if (bits) *bits = b->dibBits;
    ++gLive;
    return reinterpret_cast<HBITMAP>(b);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* brush = new Brush;
    brush->color = color & 0x00FFFFFF;
    {
        // Registered before the handle is given out, because FillRect refuses a brush that is not
        // in the set and DeleteObject would take it for a bitmap.
        std::lock_guard<std::mutex> lock(gObjectsMutex);
        gBrushes.insert(brush);
    }
    ++gLive;
    return reinterpret_cast<HBRUSH>(brush);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!dc || !rect || !brush || !IsBrush(brush)) return 0;
    Bitmap* target = TargetOf(Dc(dc));
    if (!target) return 0;
    const COLORREF c = reinterpret_cast<Brush*>(brush)->color;
    // COLORREF is 0x00BBGGRR; the bitmaps keep 0x00RRGGBB.
    const uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    const int left = static_cast<int>(std::max<long>(rect->left, 0));
    const int right = static_cast<int>(std::min<long>(rect->right, target->width));
    const int top = static_cast<int>(std::max<long>(rect->top, 0));
    const int bottom = static_cast<int>(std::min<long>(rect->bottom, target->height));
    for (int y = top; y < bottom; ++y) {
        if (!target->dibSection) {
            std::fill(target->pixels.begin() + static_cast<ptrdiff_t>(y) * target->width + left,
                      target->pixels.begin() + static_cast<ptrdiff_t>(y) * target->width + right, rgb);
            continue;
        }
        for (int x = left; x < right; ++x) target->SetPixel(x, y, rgb);
    }
    return 1;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (!dc || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return 0;
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
    const int imageWidth = h.biWidth;
    const int imageHeight = std::abs(h.biHeight);
    if (srcX < 0 || srcY < 0 || srcX + srcWidth > imageWidth || srcY + srcHeight > imageHeight) return 0;
    DeviceContext* d = Dc(dc);
    Bitmap* target = TargetOf(d);
    if (!target) return 0;
    // The source part as top-down rows of 0x00RRGGBB (B, G, R, A bytes read as one little-endian word).
    const auto* image = static_cast<const uint8_t*>(bits);
    const size_t stride = static_cast<size_t>(imageWidth) * 4;
    std::vector<uint32_t> source(static_cast<size_t>(srcWidth) * srcHeight);
    for (int row = 0; row < srcHeight; ++row) {
        // srcY counts from the top of the picture in either row order. In a bottom-up image of 10
        // rows with srcY 2, the first row wanted is memory row 10 - 1 - 2 = 7.
        const int imageRow = h.biHeight < 0 ? srcY + row : imageHeight - 1 - (srcY + row);
        std::memcpy(source.data() + static_cast<size_t>(row) * srcWidth,
                    image + static_cast<size_t>(imageRow) * stride + static_cast<size_t>(srcX) * 4,
                    static_cast<size_t>(srcWidth) * 4);
    }
    // Equal sizes need no scaling, so the pixels go to Put unfiltered.
    if (width == srcWidth && height == srcHeight) {
        Put(target, x, y, width, height, source.data());
        return height;
    }
    std::vector<uint32_t> scaled(static_cast<size_t>(width) * height);
    const libyuv::FilterMode filter = d->stretchMode == HALFTONE ? libyuv::kFilterBox : libyuv::kFilterNone;
    if (libyuv::ARGBScale(reinterpret_cast<const uint8_t*>(source.data()), srcWidth * 4, srcWidth, srcHeight,
                          reinterpret_cast<uint8_t*>(scaled.data()), width * 4, width, height, filter) != 0)
        return 0;
    Put(target, x, y, width, height, scaled.data());
    // The full destination height, even when Put has clipped part of it away.
    return height;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // Multiplied in 64 bits, because the product of two ints can exceed an int even when the
    // quotient fits.
    const int64_t product = static_cast<int64_t>(number) * numerator;
    // Division truncates towards zero and the remainder decides the rounding: 5 * 1 / 2 gives 2
    // with remainder 1, which becomes 3, and -5 gives -3. The direction comes from the operands'
    // signs because the truncated quotient may be 0, as for -1 / 2, which becomes -1.
    int64_t quotient = product / denominator;
    const int64_t remainder = product % denominator;
    // Halves and more round away from zero.
    if (std::llabs(remainder) * 2 >= std::llabs(static_cast<int64_t>(denominator)))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    // Overflow answers -1 like a zero denominator, so a caller cannot tell either from a true
    // result of -1.
    if (quotient > INT_MAX || quotient < INT_MIN) return -1;
    return static_cast<int>(quotient);
}

namespace test {
// Counts contexts, bitmaps and brushes; window pictures are shared objects and are not included.
int LiveGdiObjects() { return gLive.load(); }

std::vector<uint32_t> WindowPixels(HWND window, int* width, int* height) {
    // The reference taken under the lock keeps the picture alive while its pixels are copied, even
    // if a resize replaces it in the map. A window without a picture gives sizes of 0 and no
    // pixels.
    std::shared_ptr<Bitmap> surface;
    {
        std::lock_guard<std::mutex> lock(gObjectsMutex);
        auto it = gWindowSurfaces.find(window);
        if (it != gWindowSurfaces.end()) surface = it->second;
    }
    if (width) *width = surface ? surface->width : 0;
    if (height) *height = surface ? surface->height : 0;
    return surface ? surface->pixels : std::vector<uint32_t>();
}
}  // namespace test

}  // namespace win
