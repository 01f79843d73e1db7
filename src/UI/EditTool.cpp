// The whiteboard's text editor.
#include "UI/EditTool.h"

#include <algorithm>
#include <cstdlib>

#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "win/Gdi.h"

namespace {

// Layout figures: the width beyond the text, the narrowest editor, the height of a line.
constexpr int kWidthPad = 20;
constexpr int kMinWidth = 100;
constexpr int kLineHeight = 30;
constexpr int kTwipsPerInch = 1440;
const wchar_t kWidestChar[] = L"你";

}  // namespace

EditTool::EditTool() {
    SetMaxBuf(kTextLimit);
    wantReturn_ = true;
    style_.multiLines = true;
    SetVisible(false);
}

void EditTool::Begin(const std::wstring& face, int fontSize, uint32_t color, const toolkit::CRect& area, float scale) {
    area_ = area;
    scale_ = scale > 0 ? scale : 1.0f;
    // While the text has line breaks, Relayout never goes below the width already reached, so the
    // previous session's width must be dropped here.
    width_ = 0;
    win::HDC screen = win::GetDC(nullptr);
    const int pixelsPerInch = win::GetDeviceCaps(screen, win::LOGPIXELSY);
    win::ReleaseDC(nullptr, screen);
    toolkit::CHARFORMAT cf;
    cf.mask = toolkit::CFM_COLOR | toolkit::CFM_SIZE | toolkit::CFM_FACE;
    // The toolkit's colours carry an alpha byte above 0x00BBGGRR: the text is opaque.
    cf.color = (color & 0x00FFFFFF) | 0xFF000000u;
    // A size of 16 on a display with 96 pixels per inch gives 16 * 1440 / 96 = 240 twips.
    cf.heightTwips = std::abs(win::MulDiv(fontSize, kTwipsPerInch, pixelsPerInch));
    cf.face = face;
    SetDefaultCharFormat(cf);
    OnCharFormatChanged();
    SetWindowText(L"");
    // Notify skips the layout while the editor is hidden, so the empty text is laid out here,
    // before it shows.
    Relayout();
    SetVisible(true, true);
    SetFocus();
}

void EditTool::End() {
    // The focus goes first because OnKillFocus commits only while the editor is visible; hiding it
    // earlier would lose the text.
    if (IsFocused()) KillFocus();
    SetVisible(false, true);
}

int EditTool::Measure(const std::wstring& text) {
    // Five characters measuring 60 at scale 2 give (60 + 4 * 5) / 2 = 40.
    const int m = MeasureText(text).cx;
    return static_cast<int>((m + 4.0f * static_cast<float>(text.size())) / scale_);
}

void EditTool::Relayout() {
    const int maxW = area_.Width();
    const std::wstring text = GetWindowText();
    const int charW = Measure(kWidestChar);
    const int perLine = std::max(1, charW > 0 ? maxW / charW : 1);
    // An estimate from the widest character: with room for 10 per line, 25 characters count as 25
    // / 10 + 1 = 3 lines. Line breaks are added on top below.
    int lines = static_cast<int>(text.size()) / perLine + 1;
    const int breaks = static_cast<int>(std::count(text.begin(), text.end(), L'\n'));
    if (breaks > 0) {
        size_t from = 0;
        // The bound includes the text's size, so the last line is measured too, even an empty one
        // after a final break; `from` then passes the size and ends the loop.
        while (from <= text.size()) {
            size_t to = text.find(L'\n', from);
            if (to == std::wstring::npos) to = text.size();
            width_ = std::max(width_, Measure(text.substr(from, to - from)) + kWidthPad);
            from = to + 1;
        }
        // The area's width is applied last and wins over the minimum: in an area 80 wide the
        // editor is 80, not 100.
        width_ = std::min(std::max(width_, kMinWidth), maxW);
        lines += breaks;
    } else {
        width_ = std::min(std::max(Measure(text) + kWidthPad, kMinWidth), maxW);
    }
    const int height = static_cast<int>(static_cast<float>(std::max(lines * kLineHeight, kLineHeight)) / scale_);
    Move(toolkit::CRect(area_.left, area_.top, area_.left + width_, area_.top + height));
}

std::string EditTool::CommitText() {
    std::string out;
    const int count = GetLineCount();
    for (int i = 0; i < count; ++i) {
        if (LineIndex(i) < 0) continue;
        out += base::WideToUtf8(GetLine(i));
        out += "\n";
    }
    return out;
}

void EditTool::Notify(int code) {
    SRichEdit::Notify(code);
    if (code == toolkit::EN_CHANGE && IsVisible(true)) Relayout();
}

void EditTool::OnKillFocus(toolkit::SWND newFocus) {
    SRichEdit::OnKillFocus(newFocus);
    if (IsVisible()) commitHandlers(CommitText());
}
