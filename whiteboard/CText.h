// A text (type 6): one line in the whiteboard font at 20 px, red, its line's top-left at its position. The save
// file keeps it as UTF-16LE.
#pragma once

#include <string>

#include "CShape.h"

namespace VKLiveWbss {

class CText : public CShape {
public:
    CText(std::wstring text = L"", float x = 0, float y = 0) : CShape(kRed, 4), text_(std::move(text)), x_(x), y_(y) {}
    int TypeId() const override { return 6; }
    void Draw(Gdiplus::Graphics& graphics, double scale) override;
    void Write(ByteWriter& out) override;
    bool Read(ByteReader& in) override;
    bool IsValid() override { return true; }

    const std::wstring& Text() const { return text_; }
    float X() const { return x_; }
    float Y() const { return y_; }
    int FontSize() const { return fontSize_; }

    // Wide text (UTF-32) to UTF-16LE bytes, and back; an unpaired surrogate reads as U+FFFD.
    static std::string ToUtf16Le(const std::wstring& text);
    static std::wstring FromUtf16Le(const std::string& bytes);

private:
    std::wstring text_;
    float x_;
    float y_;
    int fontSize_ = 20;
};

}  // namespace VKLiveWbss
