// GDI+ value types, result codes and enumerations of the GDI+ stand-in (namespace Gdiplus), with GDI+'s numbering.
// Wide text is wchar_t (UTF-32 here).
#pragma once

#include <cstdint>

#include "gdi/GdiTypes.h"

namespace Gdiplus {

using REAL = float;
using INT = int;
using UINT = unsigned int;
using UINT32 = uint32_t;
using ARGB = uint32_t;
using BYTE = uint8_t;
using BOOL = int;
using WCHAR = wchar_t;
using ULONG_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using LANGID = uint16_t;
using PixelFormat = INT;
using GraphicsState = UINT;

// Holds the plain values passed between callers and the drawing classes: results, option
// enumerations, colours, geometry and the description of locked pixels. Sizes are stored as width
// and height, not as right and bottom edges. This length includes the terminating zero, so a
// family name has at most 31 characters.
constexpr int LF_FACESIZE = 32;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

// The one format that Bitmap's constructor and LockBits accept.
constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;

// Values are bits: read and write together are 3. LockBits refuses the user-buffer bit because it
// supplies its own memory.
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };

enum Unit {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6
};

// Bits that combine, so bold italic is 1 | 2 = 3.
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8
};

enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};

enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };

class Color {
public:
    Color() = default;
    Color(BYTE r, BYTE g, BYTE b) : argb_(gdi::MakeArgb(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(gdi::MakeArgb(a, r, g, b)) {}
    // Explicit, so a bare integer does not silently turn into a colour.
    explicit Color(ARGB argb) : argb_(argb) {}
    ARGB GetValue() const { return argb_; }
    BYTE GetA() const { return gdi::AlphaOf(argb_); }
    BYTE GetR() const { return gdi::RedOf(argb_); }
    BYTE GetG() const { return gdi::GreenOf(argb_); }
    BYTE GetB() const { return gdi::BlueOf(argb_); }

private:
    // Opaque black until set.
    ARGB argb_ = 0xFF000000;
};

struct Point {
    Point() = default;
    Point(INT x_, INT y_) : X(x_), Y(y_) {}
    INT X = 0;
    INT Y = 0;
};

struct PointF {
    PointF() = default;
    PointF(REAL x_, REAL y_) : X(x_), Y(y_) {}
    REAL X = 0;
    REAL Y = 0;
};

struct Rect {
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
    INT X = 0;
    INT Y = 0;
    INT Width = 0;
    INT Height = 0;
};

struct RectF {
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
    REAL X = 0;
    REAL Y = 0;
    REAL Width = 0;
    REAL Height = 0;
};

// Filled by LockBits and handed back to UnlockBits, which steps through the rows by Stride and
// checks Scan0.
struct BitmapData {
    UINT Width = 0;
    UINT Height = 0;
    INT Stride = 0;
    // The type is qualified because the member has the same name.
    Gdiplus::PixelFormat PixelFormat = 0;
    void* Scan0 = nullptr;
    UINT_PTR Reserved = 0;
};

// Layout options of DrawString; the whiteboard draws without one (pass null).
class StringFormat {};

}  // namespace Gdiplus
