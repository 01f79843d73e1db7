// Drawing interfaces of the toolkit: fonts, bitmaps, render targets and the render factory that makes them.
// A render target and what it draws belong to the UI thread that made it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/Path.h"
#include "toolkit/Types.h"

namespace toolkit {

// A font description: "face:...,size:14,bold:1,italic:1,underline:1". Every face draws with the one CJK font.
struct FontDesc {
    std::string face;
    int size = 12;  // pixel height of the em box
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontDesc&) const = default;
    // Applies a description over this one; answers false when a piece cannot be read (nothing changes then).
    bool Parse(const std::string& text);
};

// A 32-bit picture: bytes blue, green, red, alpha per pixel, straight (not premultiplied) alpha.
class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    CSize Size() const { return {Width(), Height()}; }
    // Bytes of row y start at GetPixelBits() + y * Width() * 4.
    virtual const uint8_t* GetPixelBits() const = 0;
    virtual uint8_t* LockPixelBits() = 0;
    virtual void UnlockPixelBits() = 0;
    // Reads a PNG, JPEG, GIF (first frame) or BMP file; answers 0 on success.
    virtual int LoadFromFile(const std::string& path) = 0;
    virtual int LoadFromMemory(const uint8_t* data, size_t size) = 0;
    // Makes an empty (transparent) picture, or one from BGRA straight-alpha pixels when `bits` is given.
    virtual bool Init(int width, int height, const uint8_t* bits) = 0;
    virtual bool SaveToPng(const std::string& path) const = 0;
};

// DrawText formats (the Win32 DT_ values).
constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// Pen dash styles (GDI's PS_ values 0-4).
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;

struct PenDesc {
    COLORREF color = RGBA(0, 0, 0, 255);
    float width = 1;
    int style = PS_SOLID;
    bool roundCap = false;
};

// Bitmap stretch modes.
enum class ExpandMode { Stretch, Tile };

class IRenderTarget {
public:
    virtual ~IRenderTarget() = default;

    virtual CSize GetSize() const = 0;
    // Text.
    virtual void SelectFont(const FontDesc& font) = 0;
    virtual FontDesc GetCurrentFont() const = 0;
    virtual COLORREF SetTextColor(COLORREF color) = 0;
    virtual COLORREF GetTextColor() const = 0;
    virtual CSize MeasureText(const std::wstring& text) = 0;
    // Draws text in `rc` with DT_ alignment flags. DT_CALCRECT only measures: `rc` gets the text's extent.
    virtual void DrawText(const std::wstring& text, CRect* rc, unsigned format) = 0;
    // Areas.
    virtual void FillSolidRect(const CRect& rc, COLORREF color) = 0;
    virtual void DrawRectangle(const CRect& rc, const PenDesc& pen) = 0;
    virtual void DrawLine(CPoint a, CPoint b, const PenDesc& pen) = 0;
    virtual void DrawEllipse(const CRect& rc, const PenDesc& pen) = 0;
    virtual void FillEllipse(const CRect& rc, COLORREF color) = 0;
    virtual void DrawArc(const CRect& rc, float startAngle, float sweepAngle, const PenDesc& pen) = 0;
    virtual void FillPie(const CRect& rc, float startAngle, float sweepAngle, COLORREF color) = 0;
    virtual void DrawPath(const gdi::Path& path, const PenDesc& pen) = 0;
    virtual void FillPath(const gdi::Path& path, COLORREF color) = 0;
    virtual void FillRoundRect(const CRect& rc, int radius, COLORREF color) = 0;
    // Pictures: the `src` part of the bitmap into `dest`, filtered for quality, with a constant alpha 0-255.
    virtual void DrawBitmap(const CRect& dest, const IBitmap* bmp, const CRect& src, uint8_t alpha = 255,
                            ExpandMode mode = ExpandMode::Stretch) = 0;
    // Clipping, in target coordinates (after transform).
    virtual void PushClipRect(const CRect& rc) = 0;
    virtual void PopClip() = 0;
    virtual void GetClipBox(CRect* rc) const = 0;
    // Transforms.
    virtual void Save() = 0;
    virtual void Restore() = 0;
    virtual void Translate(float dx, float dy) = 0;
    virtual void Rotate(float degrees) = 0;
    // The pixels drawn so far (BGRA straight alpha).
    virtual std::shared_ptr<IBitmap> Snapshot() = 0;
};

class IImgDecoderFactory;

class IRenderFactory {
public:
    virtual ~IRenderFactory() = default;
    virtual std::unique_ptr<IRenderTarget> CreateRenderTarget(int width, int height) = 0;
    // A bitmap that decodes its files and memory with this factory's picture decoder.
    virtual std::shared_ptr<IBitmap> CreateBitmap() = 0;
    // The picture decoder of the bitmaps made from now on (skins, image files). Without one they decode with
    // platform/gdi's decoder directly.
    virtual void SetImgDecoderFactory(std::shared_ptr<IImgDecoderFactory> decoder) = 0;
    virtual IImgDecoderFactory* GetImgDecoderFactory() const = 0;
    // Answers false when the description cannot be read.
    virtual bool CreateFont(const std::string& description, FontDesc* font) = 0;
};

}  // namespace toolkit
