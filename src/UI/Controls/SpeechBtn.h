// "speechbtn": the breakout-group panel's microphone button. A click opens speech and the next click closes it;
// holding F2 anywhere in the UI thread opens it for as long as the key is held (push-to-talk). While one kind of
// speech is open the other trigger is ignored.
// UI thread only; the key hook runs on the UI thread. The newest button is the process's current one, which the
// key hook drives.
#pragma once

#include "toolkit/SWindow.h"
#include "win/WindowState.h"

namespace toolkit {

class SpeechBtn : public SWindow {
    TK_CLASS_NAME(SpeechBtn, SWindow, "speechbtn")
public:
    SpeechBtn();
    ~SpeechBtn() override;

    void OnPaint(IRenderTarget* rt) override;
    void OnEraseBkgnd(IRenderTarget* rt) override;
    void OnLButtonDown(unsigned flags, CPoint pt) override;
    void OnLButtonDblClk(unsigned flags, CPoint pt) override;
    void OnLButtonUp(unsigned flags, CPoint pt) override;
    void OnMouseHover(unsigned flags, CPoint pt) override;
    void OnMouseLeave() override;
    void OnKeyUp(unsigned vk, unsigned repeat, unsigned flags) override;

    // Closes open speech (by click or by key) and raises EventCloseSpeech; nothing when speech is closed.
    void CloseSpeech();
    bool IsPushToTalk() const { return GetUserData() == 1; }
    bool IsOpenByClick() const { return (GetState() & WndState_PushDown) != 0; }
    // The button the key hook drives now; null when none.
    static SpeechBtn* Current();

private:
    static win::LRESULT KeyHook(int code, win::WPARAM wp, win::LPARAM lp);
    void OnF2Down();
    void OnF2Up();

    win::HHOOK hook_ = nullptr;
};

}  // namespace toolkit
