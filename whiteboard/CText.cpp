// Texts: drawing and their save-file record (byte length, UTF-16LE bytes, x, y).
#include "CText.h"

#include "ByteReader.h"
#include "ByteWriter.h"
#include "WbssFont.h"
#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

namespace {

// Draws a text and converts it between wide characters and the UTF-16LE bytes of its file record.
// Units are put low byte first, the order in which FromUtf16Le puts them together again.
void PutUnit(std::string& out, uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

}  // namespace

std::string CText::ToUtf16Le(const std::wstring& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        // Values outside Unicode and lone surrogates become U+FFFD, so the bytes written are
        // well-formed UTF-16.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200
            // give 0xDE00.
            c -= 0x10000;
            PutUnit(out, 0xD800 + (c >> 10));
            PutUnit(out, 0xDC00 + (c & 0x3FF));
        } else {
            PutUnit(out, c);
        }
    }
    return out;
}

std::wstring CText::FromUtf16Le(const std::string& bytes) {
    std::wstring out;
    // An odd last byte is dropped: 5 bytes make 2 units.
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t i) {
        // The unsigned char casts keep bytes from 0x80 up from being sign-extended into the upper
        // bits.
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Reverses the split in ToUtf16Le: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. This needs a 32-bit wchar_t.
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Steps over the low half, which is already used.
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            out += static_cast<wchar_t>(0xFFFD);
            continue;
        }
        out += static_cast<wchar_t>(u);
    }
    return out;
}

void CText::Draw(Gdiplus::Graphics& graphics, double) {
    Gdiplus::Font font(&WhiteboardFontFamily(), static_cast<float>(fontSize_), Gdiplus::FontStyleRegular,
                       Gdiplus::UnitPixel);
    Gdiplus::SolidBrush brush{Gdiplus::Color(color_)};
    graphics.DrawString(text_.c_str(), -1, &font, Gdiplus::RectF(DrawCoordF(x_), DrawCoordF(y_), 0, 0), nullptr,
                        &brush);
}

void CText::Write(ByteWriter& out) {
    const std::string bytes = ToUtf16Le(text_);
    out.Int32(static_cast<int32_t>(bytes.size()));
    out.Bytes(bytes.data(), bytes.size());
    out.Float32(x_);
    out.Float32(y_);
}

bool CText::Read(ByteReader& in) {
    int32_t length = 0;
    if (!in.Int32(length)) return false;
    if (length < 0 || static_cast<uint64_t>(length) > in.Left()) return false;  // checked before allocating
    std::string bytes;
    if (!in.Bytes(bytes, static_cast<size_t>(length))) return false;
    float x = 0, y = 0;
    if (!in.Float32(x) || !in.Float32(y)) return false;
    // The members change only after the whole record was read, so a failed read leaves the text as
    // it was.
    text_ = FromUtf16Le(bytes);
    x_ = x;
    y_ = y;
    return true;
}

}  // namespace VKLiveWbss
