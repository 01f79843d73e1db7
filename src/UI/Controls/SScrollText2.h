// "scrolltext2": one line of five coloured segments that scrolls from its parent's right edge to the left on the
// host's timeline (the live room's lottery-winner announcements). It tells its creator once, through LineFreed,
// when its lane may take the next announcement, and stops after it has left. Its creator destroys it.
// UI thread only: timeline steps arrive through the host window's message loop.
#pragma once

#include <array>
#include <string>

#include "Module/HandlerList.h"
#include "toolkit/SStockControls.h"

class SScrollText2 : public toolkit::SStatic, public toolkit::ITimelineHandler {
    TK_CLASS_NAME(SScrollText2, toolkit::SStatic, "scrolltext2")
public:
    static constexpr int kSegments = 5;

    SScrollText2();
    ~SScrollText2() override;

    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void DrawText(toolkit::IRenderTarget* rt, const std::wstring& text, toolkit::CRect rc, unsigned format) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void OnNextFrame() override;
    void OnShowWindow(bool show, unsigned status) override;
    void OnSize(unsigned type, toolkit::CSize size) override;
    void OnDestroy() override;

    // Fired at most once, with the lane ("line"), when the line's right edge has come inside the parent's.
    HandlerList<void(int)> LineFreed;

    // The five segments joined.
    std::wstring JoinedText() const;
    const std::wstring& GetSegment(int i) const { return texts_[i]; }
    toolkit::COLORREF GetSegmentColor(int i) const { return colors_[i]; }
    int GetSpeed() const { return speed_; }
    int GetMoveTop() const { return moveTop_; }
    int GetLine() const { return line_; }
    int GetX() const { return x_; }
    bool IsScrolling() const { return registered_; }
    bool IsLaneFreed() const { return laneFreed_; }

private:
    void StartScrolling();
    void StopScrolling();

    std::array<std::wstring, kSegments> texts_;
    std::array<toolkit::COLORREF, kSegments> colors_;
    int speed_ = 20;
    int countDown_ = 0;
    int x_ = 0;
    int moveTop_ = 20;
    int line_ = 1;
    toolkit::CRect parentRect_;
    bool layoutPending_ = true;
    bool laneFreed_ = false;
    bool registered_ = false;
};
