// Screen capture, the .bmp writer and the DIB-to-ARGB copy.
#include "Util/ScreenBitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/TextConv.h"

namespace {

constexpr uint16_t kBmpType = 0x4D42;  // "BM"

// Rounds the screen's colour depth up to one the file is written in: 16 becomes 24, and anything
// above 24 becomes 32. Results up to 8 need a colour table.
int FileDepth(int bitsTimesPlanes) {
    if (bitsTimesPlanes <= 1) return 1;
    if (bitsTimesPlanes <= 4) return 4;
    if (bitsTimesPlanes <= 8) return 8;
    if (bitsTimesPlanes <= 24) return 24;
    return 32;
}

}  // namespace

// Copies the screen, or the part of `rect` that lies on it, into a new bitmap that the caller must
// delete.
win::HBITMAP CaptureScreenBitmap(const win::RECT* rect) {
    win::HDC screen = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen) return nullptr;
    const long width = win::GetDeviceCaps(screen, win::HORZRES);
    const long height = win::GetDeviceCaps(screen, win::VERTRES);
    win::RECT area{0, 0, width, height};
    if (rect) {
        // Clips to the screen: on 1920 x 1080 a rectangle of -10, 20, 300, 2000 becomes 0, 20,
        // 300, 1080.
        area.left = std::max(rect->left, 0L);
        area.top = std::max(rect->top, 0L);
        area.right = std::min(rect->right, width);
        area.bottom = std::min(rect->bottom, height);
    }
    // A rectangle that is empty, inverted or wholly off the screen ends here, before a bitmap is
    // made.
    if (area.right <= area.left || area.bottom <= area.top) {
        win::DeleteDC(screen);
        return nullptr;
    }
    const int w = static_cast<int>(area.right - area.left);
    const int h = static_cast<int>(area.bottom - area.top);
    win::HDC memory = win::CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // would give a monochrome one.
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, w, h);
    if (memory && bitmap) {
        win::HGDIOBJ old = win::SelectObject(memory, bitmap);
        win::BitBlt(memory, 0, 0, w, h, screen, static_cast<int>(area.left), static_cast<int>(area.top), win::SRCCOPY);
        // The bitmap has to leave the context before it is handed out: GetDIBits requires one that
        // is not selected.
        win::SelectObject(memory, old);
    }
    if (memory) win::DeleteDC(memory);
    win::DeleteDC(screen);
    return bitmap;
}

// Lets GetDIBits convert the bitmap to the screen's depth, then writes both headers, the colour
// table and the pixels in a single call.
bool SaveBitmapToBmpFile(win::HBITMAP bitmap, const std::string& ansiPath) {
    if (!bitmap) return false;
    win::BITMAP info{};
    if (!win::GetObject(bitmap, sizeof(info), &info)) return false;

    win::HDC screen = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen) return false;
    const int depth = FileDepth(win::GetDeviceCaps(screen, win::BITSPIXEL) * win::GetDeviceCaps(screen, win::PLANES));
    // One entry per colour: 256 entries of 4 bytes at depth 8, none at 24 or 32.
    const size_t tableSize = depth <= 8 ? (size_t{1} << depth) * sizeof(win::RGBQUAD) : 0;
    // Rows of a .bmp are padded to 4 bytes: 5 pixels at depth 24 are 120 bits, which gives 16
    // bytes.
    const size_t rowSize = static_cast<size_t>((depth * info.bmWidth + 31) / 32) * 4;
    const size_t imageSize = rowSize * static_cast<size_t>(info.bmHeight);

    // Info header, colour table and image in one zero-filled block, as the file stores them.
    std::vector<uint8_t> block(sizeof(win::BITMAPINFOHEADER) + tableSize + imageSize, 0);
    // Points into the block, which must therefore not be resized while the header is in use.
    auto* header = reinterpret_cast<win::BITMAPINFOHEADER*>(block.data());
    header->biSize = sizeof(win::BITMAPINFOHEADER);
    header->biWidth = info.bmWidth;
    // A positive height asks for the rows from the bottom up.
    header->biHeight = info.bmHeight;
    header->biPlanes = 1;
    header->biBitCount = static_cast<win::WORD>(depth);
    header->biCompression = win::BI_RGB;

    win::HPALETTE oldPalette =
        win::SelectPalette(screen, reinterpret_cast<win::HPALETTE>(win::GetStockObject(win::DEFAULT_PALETTE)), 0);
    win::RealizePalette(screen);
    // The header in the block tells GetDIBits which format to deliver; a colour table, if the
    // depth has one, goes right behind it, and the pixels start after the table.
    win::GetDIBits(screen, bitmap, 0, static_cast<win::UINT>(info.bmHeight),
                   block.data() + sizeof(win::BITMAPINFOHEADER) + tableSize,
                   reinterpret_cast<win::BITMAPINFO*>(block.data()), win::DIB_RGB_COLORS);
    if (oldPalette) {
        win::SelectPalette(screen, oldPalette, 1);
        win::RealizePalette(screen);
    }
    win::DeleteDC(screen);
    // The header keeps the values written above, whatever GetDIBits filled in.
    header->biSizeImage = 0;

    win::BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = kBmpType;
    fileHeader.bfSize = static_cast<win::DWORD>(sizeof(win::BITMAPFILEHEADER) + block.size());
    // The pixels start behind both headers and the table: 14 + 40 = 54 bytes at depth 24 or 32,
    // and 1078 at depth 8.
    fileHeader.bfOffBits =
        static_cast<win::DWORD>(sizeof(win::BITMAPFILEHEADER) + sizeof(win::BITMAPINFOHEADER) + tableSize);

    std::string bytes(reinterpret_cast<const char*>(&fileHeader), sizeof(fileHeader));
    bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
    // The path arrives in the ANSI code page; file names on this system are UTF-8 bytes.
    const std::string path = base::AnsiToUtf8(ansiPath);
    return FileUtil::WriteToFile(path, bytes);
}

// Works only for a bitmap whose pixels are in memory, such as a DIB section; others have null
// bmBits and give null. Bytes are copied without conversion, and the result does not depend on the
// handle afterwards.
std::unique_ptr<Gdiplus::Bitmap> BitmapToGdiplus(win::HBITMAP bitmap) {
    win::BITMAP info{};
    if (!bitmap || !win::GetObject(bitmap, sizeof(info), &info) || !info.bmBits) return nullptr;
    auto result = std::make_unique<Gdiplus::Bitmap>(info.bmWidth, info.bmHeight, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Rect all(0, 0, info.bmWidth, info.bmHeight);
    Gdiplus::BitmapData data{};
    if (result->LockBits(&all, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(info.bmWidthBytes);
    const auto* src = static_cast<const uint8_t*>(info.bmBits);
    auto* dst = static_cast<uint8_t*>(data.Scan0);
    // The two row lengths may differ, so each side steps by its own, and copying the shorter one
    // keeps within both buffers.
    const size_t copy = std::min(rowBytes, static_cast<size_t>(data.Stride));
    for (long y = 0; y < info.bmHeight; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * data.Stride, src + static_cast<size_t>(y) * rowBytes, copy);
    // Ends the write access opened by LockBits; the bitmap must be unlocked before the caller can
    // use it.
    result->UnlockBits(&data);
    return result;
}
