// The scrolling announcement line.
#include "UI/Controls/SScrollText2.h"

#include <memory>

#include "UI/Controls/ControlAttr.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/SApplication.h"
#include "win/DebugOutput.h"

using namespace toolkit;

namespace {
// Moves one line of text leftwards in small steps driven by timeline callbacks. The first
// successful resize measures the joined segments, fixes the window's size and parks it at the
// parent's right edge; showing the control registers it for the timeline, and hiding, leaving the
// screen or being destroyed unregisters it. Each callback counts down to the next move, then
// checks whether the line is gone or its lane is free. Painting draws the segments side by side in
// their own colours.
const char kAttrSpeed[] = "speed";
const char kAttrMoveTop[] = "movetop";
const char kAttrLine[] = "line";
const char* const kAttrTexts[] = {"text1", "text2", "text3", "text4", "text5"};
const char* const kAttrColors[] = {"text1color", "text2color", "text3color", "text4color", "text5color"};
const wchar_t* const kDefaultTexts[] = {L"恭喜", L"", L"抽中", L"恭喜", L"奖品!"};
const COLORREF kGold = RGBA(0xFF, 0xE0, 0xB4, 0xFF);
const COLORREF kWhite = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
const wchar_t kAttrSize[] = L"size";
const char kSizeFormat[] = "%d,%d";
const wchar_t kOnDestroy[] = L"OnDestroy\n";
constexpr int kStepMs = 20;  // subtracted from the count-down at every timeline step
constexpr int kStepPixels = 2;
constexpr int kLineHeight = 26;
constexpr int kWidthPadding = 10;
constexpr int kGoneMargin = 10;    // stops when its right edge is this far left of the host's left edge
constexpr int kFreeDistance = 50;  // frees its lane when its right edge is this close inside the parent's
}  // namespace

SScrollText2::SScrollText2() : colors_{kGold, kWhite, kGold, kWhite, kGold} {
    for (int i = 0; i < kSegments; ++i) texts_[i] = kDefaultTexts[i];
}

SScrollText2::~SScrollText2() = default;

HRESULT SScrollText2::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ctrlattr::Name(wname);
    if (name == kAttrSpeed || name == kAttrMoveTop || name == kAttrLine) {
        const int v = ctrlattr::ReadInt(wvalue);
        (name == kAttrSpeed ? speed_ : name == kAttrMoveTop ? moveTop_ : line_) = v;
        return AfterAttribute(S_FALSE, loading);
    }
    for (int i = 0; i < kSegments; ++i) {
        if (name == kAttrTexts[i]) {
            texts_[i] = ctrlattr::ReadString(wvalue);
            return AfterAttribute(S_OK, loading);
        }
        if (name == kAttrColors[i]) {
            COLORREF c = 0;
            if (!ctrlattr::ReadColor(wvalue, &c)) return E_FAIL;
            colors_[i] = c;
            return AfterAttribute(S_FALSE, loading);
        }
    }
    return SStatic::SetAttribute(wname, wvalue, loading);
}

std::wstring SScrollText2::JoinedText() const {
    std::wstring all;
    for (const auto& t : texts_) all += t;
    return all;
}

void SScrollText2::OnSize(unsigned type, CSize size) {
    SStatic::OnSize(type, size);
    // The layout is done once. If no render target can be made, the flag stays set and the next
    // resize tries again.
    if (!layoutPending_) return;
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    std::unique_ptr<IRenderTarget> rt = factory ? factory->CreateRenderTarget(1, 1) : nullptr;
    if (!rt) return;
    rt->SelectFont(GetStyle().font);
    const CSize text = rt->MeasureText(JoinedText());
    const int width = text.cx + kWidthPadding;
    SetAttribute(kAttrSize, base::Utf8ToWide(base::StrFormat(kSizeFormat, width, kLineHeight)), true);
    // Cleared before Move, so that a resize raised by it returns early instead of laying out
    // again.
    layoutPending_ = false;
    // The parent's rectangle is kept from this moment; the start position and the lane check both
    // use it.
    parentRect_ = GetParent() ? GetParent()->GetWindowRect() : CRect();
    x_ = parentRect_.right;
    Move(x_, moveTop_, width, kLineHeight);
}

void SScrollText2::OnInitFinished(const pugi::xml_node& node) {
    SStatic::OnInitFinished(node);
    // Created visible: it is shown from the start.
    if (IsVisible(true)) StartScrolling();
}

void SScrollText2::OnShowWindow(bool show, unsigned status) {
    SStatic::OnShowWindow(show, status);
    if (show) {
        StartScrolling();
    } else {
        StopScrolling();
    }
}

void SScrollText2::StartScrolling() {
    // Only the count-down restarts; x_ is kept, so a line hidden midway goes on from where it was.
    countDown_ = speed_;
    // Both the end of initialisation and a show can lead here; the flag keeps the handler from
    // being registered twice.
    if (!registered_) registered_ = RegisterTimelineHandler(this);
}

void SScrollText2::StopScrolling() {
    if (registered_) UnregisterTimelineHandler(this);
    registered_ = false;
}

void SScrollText2::OnNextFrame() {
    countDown_ -= kStepMs;
    // The count must fall below zero, so speed 20 moves on every second callback (0, then -20) and
    // speed 100 on every sixth.
    if (countDown_ < 0) {
        countDown_ = speed_;
        Move(x_, moveTop_, -1, -1);
        // Lowered after the move, so the first step still places the line at its starting edge.
        x_ -= kStepPixels;
    }
    const CRect rc = GetWindowRect();
    if (rc.Width() + x_ < -kGoneMargin) {
        StopScrolling();
        return;
    }
    // With the parent's right edge at 800, this holds while the line's right edge is from 750 to
    // 799, so the tail has just come into view.
    if (!laneFreed_ && rc.right < parentRect_.right && rc.right + kFreeDistance >= parentRect_.right) {
        // Set before firing, so a callback that arrives during the event cannot fire it again.
        laneFreed_ = true;
        LineFreed.Fire(line_);
    }
}

void SScrollText2::OnPaint(IRenderTarget* rt) {
    // The line has no window text of its own: its segments are drawn.
    BeforePaint(rt);
    DrawText(rt, JoinedText(), GetChildrenLayoutRect(), GetStyle().TextFormat());
    AfterPaint(rt);
}

// The text argument is ignored in favour of the segments. Each starts where the previous one ends:
// widths of 40, 60 and 30 put the first three at 0, 40 and 100 from the left. The target's text
// colour is put back at the end.
void SScrollText2::DrawText(IRenderTarget* rt, const std::wstring&, CRect rc, unsigned format) {
    // The whole line is laid out invisibly first, then each segment is drawn in its own colour.
    const COLORREF old = rt->SetTextColor(RGBA(0, 0, 0, 0));
    SStatic::DrawText(rt, JoinedText(), rc, format);
    int left = rc.left;
    for (int i = 0; i < kSegments; ++i) {
        const int width = rt->MeasureText(texts_[i]).cx;
        rt->SetTextColor(colors_[i]);
        SStatic::DrawText(rt, texts_[i], CRect(left, rc.top, left + width, rc.bottom), format);
        left += width;
    }
    rt->SetTextColor(old);
}

void SScrollText2::OnDestroy() {
    win::OutputDebugStringW(kOnDestroy);
    // The timeline was given a pointer to this object, so it must be unregistered before the
    // control goes away.
    StopScrolling();
    SStatic::OnDestroy();
}
