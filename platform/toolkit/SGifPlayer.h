// "gifplayer": plays a "gif" or "apng" skin on the host's timeline: the current frame steps after its delay, and at
// the end wraps to the first frame (unless "wrap" is 0, when it stays on the last). Raises EventGifFrame per step.
// UI thread only.
#pragma once

#include <memory>

#include "toolkit/SSkinAni.h"
#include "toolkit/SWindow.h"

namespace toolkit {

class SGifPlayer : public SWindow, public ITimelineHandler {
    TK_CLASS_NAME(SGifPlayer, SWindow, "gifplayer")
public:
    SGifPlayer();
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    CSize GetDesiredSize(int widthHint, int heightHint) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnShowWindow(bool show, unsigned status) override;
    void OnDestroy() override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void OnNextFrame() override;

    void SetAniSkin(std::shared_ptr<SSkinAni> skin);
    std::shared_ptr<SSkinAni> GetAniSkin() const { return aniSkin_; }
    int GetFrameCount() const { return aniSkin_ ? aniSkin_->GetFrameCount() : 0; }
    int GetCurFrame() const { return curFrame_; }
    void SetCurFrame(int frame);
    // Moves to the next frame now (wrapping as configured); answers the new frame.
    int StepFrame();
    bool IsWrap() const { return wrap_; }
    void SetWrap(bool wrap) { wrap_ = wrap; }
    bool IsPlaying() const { return playing_; }

protected:
    void UpdatePlaying();

    std::shared_ptr<SSkinAni> aniSkin_;
    int curFrame_ = 0;
    int elapsedMs_ = 0;
    bool wrap_ = true;
    bool playing_ = false;
};

}  // namespace toolkit
