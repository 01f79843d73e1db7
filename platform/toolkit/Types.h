// Basic value types of the DirectUI toolkit layer: rectangles, points, sizes, colours and result codes.
// Value types only; safe on any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace toolkit {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// Colours as the toolkit keeps them: red in the lowest byte, then green, blue, and alpha in the highest byte.
using COLORREF = uint32_t;
constexpr COLORREF CR_INVALID = 0x00FFFFFFu;  // "no colour": transparent white, never a real colour here
constexpr COLORREF RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}
constexpr uint8_t GetRValue(COLORREF c) { return c & 0xFF; }
constexpr uint8_t GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr uint8_t GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
constexpr uint8_t GetAValue(COLORREF c) { return (c >> 24) & 0xFF; }

// The largest side, in pixels, of a window, surface or bitmap the toolkit makes.
constexpr int kMaxPixelSide = 16384;
// The largest area, in pixels, of a window or surface the toolkit makes (64 Mi pixels, 256 MiB of render target):
// a size within both sides can still be too large as a whole.
constexpr int64_t kMaxPixelArea = int64_t{8192} * 8192;

// A 64-bit result brought back into int, saturating at int's limits: coordinates and sizes never wrap.
constexpr int SaturateInt(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}
// A float (a parsed or computed coordinate) as an int: truncated, saturating at int's limits, 0 for NaN.
inline int SaturateFloat(double v) {
    if (!(v == v)) return 0;
    if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int>(v);
}

struct CPoint {
    int x = 0;
    int y = 0;
    CPoint() = default;
    CPoint(int x_, int y_) : x(x_), y(y_) {}
    bool operator==(const CPoint&) const = default;
};

struct CSize {
    int cx = 0;
    int cy = 0;
    CSize() = default;
    CSize(int w, int h) : cx(w), cy(h) {}
    bool operator==(const CSize&) const = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    CRect(CPoint pt, CSize sz)
        : left(pt.x),
          top(pt.y),
          right(SaturateInt(int64_t{pt.x} + sz.cx)),
          bottom(SaturateInt(int64_t{pt.y} + sz.cy)) {}
    bool operator==(const CRect&) const = default;

    // Computed in 64 bits and saturated: a rectangle spanning more than int holds answers int's limit, never a
    // wrapped (negative) extent.
    int Width() const { return SaturateInt(int64_t{right} - left); }
    int Height() const { return SaturateInt(int64_t{bottom} - top); }
    CSize Size() const { return {Width(), Height()}; }
    CPoint TopLeft() const { return {left, top}; }
    CPoint BottomRight() const { return {right, bottom}; }
    CPoint CenterPoint() const {
        return {static_cast<int>((int64_t{left} + right) / 2), static_cast<int>((int64_t{top} + bottom) / 2)};
    }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool PtInRect(CPoint pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
    void OffsetRect(int dx, int dy) {
        left = SaturateInt(int64_t{left} + dx);
        right = SaturateInt(int64_t{right} + dx);
        top = SaturateInt(int64_t{top} + dy);
        bottom = SaturateInt(int64_t{bottom} + dy);
    }
    void MoveToXY(int x, int y) { OffsetRect(SaturateInt(int64_t{x} - left), SaturateInt(int64_t{y} - top)); }
    void DeflateRect(const CRect& m) {
        left = SaturateInt(int64_t{left} + m.left);
        top = SaturateInt(int64_t{top} + m.top);
        right = SaturateInt(int64_t{right} - m.right);
        bottom = SaturateInt(int64_t{bottom} - m.bottom);
    }
    void DeflateRect(int dx, int dy) { DeflateRect(CRect(dx, dy, dx, dy)); }
    void InflateRect(int dx, int dy) {
        left = SaturateInt(int64_t{left} - dx);
        top = SaturateInt(int64_t{top} - dy);
        right = SaturateInt(int64_t{right} + dx);
        bottom = SaturateInt(int64_t{bottom} + dy);
    }
    // Intersection; an empty result is normalised to all zero.
    CRect Intersect(const CRect& o) const {
        CRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
        if (r.IsRectEmpty()) return {};
        return r;
    }
    CRect Union(const CRect& o) const {
        if (IsRectEmpty()) return o;
        if (o.IsRectEmpty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
};

}  // namespace toolkit
