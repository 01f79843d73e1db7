// GDI device contexts and bitmaps over the virtual display: stands in for CreateDCA("DISPLAY"), GetDeviceCaps,
// CreateCompatibleDC, CreateCompatibleBitmap, SelectObject, BitBlt (SRCCOPY), GetObject of a bitmap, GetDIBits,
// the default palette (GetStockObject, SelectPalette, RealizePalette), DeleteDC, ReleaseDC, DeleteObject and
// CreateDIBSection (32-bit); GetWindowDC, StretchBlt with SetStretchBltMode, PrintWindow and DrawIconEx;
// CreateSolidBrush with FillRect, StretchDIBits of 32-bit pixels, MulDiv, and GetDeviceCaps(LOGPIXELSY).
//
// A window without an X window (Window.h) keeps its own picture: GetDC of it draws into a surface of its client size,
// made on first use and remade at a new size; test::WindowPixels reads it. It is dropped with the window.
//
// Once an X server is the display's source (Display.h), the desktop's device context and the device contexts of X
// windows are bound to it, and their pixels are the screen capture's (x11capture/XCapture.h): BitBlt from the desktop
// reads the root (through MIT-SHM when the server has it), clipped to the screen; from a window, the screen area the
// window covers (GetDC: its client area inside the X border, GetWindowDC: the whole window). PrintWindow redirects the
// window once (Composite, automatic) and reads its own pixels, so a covered window still gives them. StretchBlt in
// HALFTONE mode is libyuv's box filter, otherwise the nearest pixel; it clips to the destination. Coordinates of X
// device contexts are physical pixels.
//
// Not provided: drawing (lines, text, patterned brushes), raster operations other than SRCCOPY, printers, metafiles.
//
// Threads: every call is safe from any thread; one device context or bitmap is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "win/Display.h"
#include "win/Message.h"
#include "win/Rect.h"

namespace win {

struct HDC__;
struct HBITMAP__;
struct HPALETTE__;
using HDC = HDC__*;
using HBITMAP = HBITMAP__*;
using HPALETTE = HPALETTE__*;
using HGDIOBJ = void*;
using HANDLE = void*;
using LONG = int32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using LPVOID = void*;
using COLORREF = uint32_t;  // 0x00BBGGRR
struct HBRUSH__;
using HBRUSH = HBRUSH__*;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSY = 90;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD BI_RGB = 0;
constexpr int DEFAULT_PALETTE = 15;
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr UINT DI_NORMAL = 0x0003;

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    LPVOID bmBits = nullptr;
};

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// A header followed by as many colour-table entries as the caller allocated.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

HDC CreateDCA(const char* driver, const char* device, const char* output, const void* initData);
HDC GetDC(HWND window);  // null window (or the X desktop): the screen
HDC GetWindowDC(HWND window);
int GetDeviceCaps(HDC dc, int index);
HDC CreateCompatibleDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Answers the previous mode (COLORONCOLOR at first), 0 for no device context.
int SetStretchBltMode(HDC dc, int mode);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop);
// Copies an X window's own pixels (border included) into the bitmap selected into `dc`, at (0, 0).
BOOL PrintWindow(HWND window, HDC dc, UINT flags);
// Blends an icon (CursorImage.h) by its alpha into the bitmap selected into `dc` at (x, y); sizes 0: its own size.
BOOL DrawIconEx(HDC dc, int x, int y, void* icon, int width, int height, UINT step, void* brush, UINT flags);
int GetObject(HGDIOBJ object, int size, void* out);
// Copies `lines` rows from row `start` (counted from the bottom, as the DIB stores them) of `bitmap` into `bits` in
// the format of `info` (1, 4, 8, 24 or 32 bits; positive height: bottom-up rows). For 8 bits or less the colour
// table gets the palette selected into `dc`. Answers the number of rows copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
HGDIOBJ GetStockObject(int index);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
BOOL DeleteDC(HDC dc);
int ReleaseDC(HWND window, HDC dc);
BOOL DeleteObject(HGDIOBJ object);
// A 32-bit DIB section (top-down when the height is negative) whose pixel memory the caller may address.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// A brush of one colour (0x00BBGGRR); deleted with DeleteObject.
HBRUSH CreateSolidBrush(COLORREF color);
// Fills the rectangle (right and bottom excluded) of the bitmap selected into `dc` (or of the window's picture) with
// the brush's colour; as GDI does, a 32-bit target gets alpha 0. Answers 0 without a target or brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Copies (SRCCOPY) the source part of 32-bit pixels described by `info` (negative height: top-down rows) into the
// destination part, stretched by the device context's mode. Answers the number of rows copied, 0 on failure.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// number x numerator / denominator, rounded to the nearest (halves away from zero); -1 when the denominator is 0 or
// the result does not fit an int.
int MulDiv(int number, int numerator, int denominator);

namespace test {
// The picture of a window without an X window, top-down rows of 0x00RRGGBB; empty (sizes 0) when nothing drew in it.
std::vector<uint32_t> WindowPixels(HWND window, int* width, int* height);
// Live device contexts and bitmaps, so tests can prove nothing leaks.
int LiveGdiObjects();
}  // namespace test

}  // namespace win
