// The animation player control.
#include "toolkit/SGifPlayer.h"

#include <algorithm>

#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"

namespace toolkit {

namespace {
// The playing time is counted in these steps, not read from a clock, so the value has to match the
// period at which the host calls OnNextFrame.
constexpr int kStepMs = 10;           // the host timeline's period
constexpr int kMinFrameDelayMs = 10;  // a frame without delay still shows for one step
}  // namespace

SGifPlayer::SGifPlayer() { GetEventSet()->addEvent(EVT_GIF_FRAME); }

HRESULT SGifPlayer::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    std::string name = ToLower(ToUtf8(n));
    std::string value = ToUtf8(v);
    if (name == "skin") {
        SApplication* app = SApplication::getSingletonPtr();
        // No application, an unknown skin name and a skin that is not animated all end as null
        // here; the attribute then fails and the skin set before stays.
        auto ani = std::dynamic_pointer_cast<SSkinAni>(app ? app->GetSkin(value) : nullptr);
        if (!ani) return E_FAIL;
        SetAniSkin(ani);
        return AfterAttribute(S_OK, loading);
    }
    if (name == "wrap" || name == "repeat") {
        bool b = false;
        if (!ParseBool(value, &b)) return E_FAIL;
        wrap_ = b;
        return S_FALSE;
    }
    return SWindow::SetAttribute(n, v, loading);
}

CSize SGifPlayer::GetDesiredSize(int, int) { return aniSkin_ ? aniSkin_->GetSkinSize() : CSize(); }

void SGifPlayer::OnPaint(IRenderTarget* rt) {
    if (aniSkin_) aniSkin_->Draw(rt, GetClientRect(), curFrame_);
}

void SGifPlayer::SetAniSkin(std::shared_ptr<SSkinAni> skin) {
    aniSkin_ = std::move(skin);
    curFrame_ = 0;
    elapsedMs_ = 0;
    UpdatePlaying();
    Invalidate();
}

void SGifPlayer::SetCurFrame(int frame) {
    int count = GetFrameCount();
    if (count == 0) return;
    curFrame_ = std::clamp(frame, 0, count - 1);
    elapsedMs_ = 0;
    Invalidate();
}

// On the last of 4 frames (index 3) the next index 4 becomes 0 when wrapping and 3 otherwise. In
// the second case nothing moves, so there is neither a redraw nor an event, but the elapsed time
// still restarts.
int SGifPlayer::StepFrame() {
    int count = GetFrameCount();
    if (count == 0) return 0;
    int next = curFrame_ + 1;
    if (next >= count) next = wrap_ ? 0 : count - 1;
    if (next != curFrame_) {
        curFrame_ = next;
        Invalidate();
        EventGifFrame evt(this, curFrame_);
        FireEvent(evt);
    }
    elapsedMs_ = 0;
    return curFrame_;
}

// A delay of 45 ms ends at the first step that reaches it, so that frame shows for 50 ms.
void SGifPlayer::OnNextFrame() {
    if (GetFrameCount() < 2) return;
    elapsedMs_ += kStepMs;
    if (elapsedMs_ >= std::max(aniSkin_->GetFrameDelay(curFrame_), kMinFrameDelayMs)) StepFrame();
}

// Compares what should be with playing_, so repeated calls register the handler once. A refused
// registration leaves playing_ false, and the next call tries again.
void SGifPlayer::UpdatePlaying() {
    bool want = GetContainer() && IsVisible(true) && GetFrameCount() > 1;
    if (want == playing_) return;
    if (want) {
        playing_ = RegisterTimelineHandler(this);
    } else {
        UnregisterTimelineHandler(this);
        playing_ = false;
    }
}

void SGifPlayer::OnInitFinished(const pugi::xml_node&) { UpdatePlaying(); }

void SGifPlayer::OnShowWindow(bool show, unsigned status) {
    SWindow::OnShowWindow(show, status);
    UpdatePlaying();
}

// The host's timeline holds a plain pointer to this control, so it is taken back before the base
// class tears the control down.
void SGifPlayer::OnDestroy() {
    if (playing_) UnregisterTimelineHandler(this);
    playing_ = false;
    SWindow::OnDestroy();
}

}  // namespace toolkit
