// Microphone button: click toggle, push-to-talk through the thread key hook, painting by state.
#include "UI/Controls/SpeechBtn.h"

#include "UI/Controls/EventCloseSpeech.h"
#include "UI/Controls/EventOpenSpeech.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/ISkinObj.h"
#include "toolkit/SRichEdit.h"

namespace toolkit {

namespace {

// User data value that marks speech opened by F2; IsPushToTalk compares with the same 1, so the
// two must change together.
constexpr uintptr_t kPushToTalk = 1;
// Bit 31 of a keyboard hook's lParam is the transition state: set on release, clear on a press and
// its repeats.
constexpr win::LPARAM kKeyUpBit = static_cast<win::LPARAM>(0x80000000u);

// The process's current speech button (UI thread only).
SpeechBtn* g_current = nullptr;

}  // namespace

SpeechBtn::SpeechBtn() {
    g_current = this;
    GetEventSet()->addEvent(EVT_OPEN_SPEECH);
    GetEventSet()->addEvent(EVT_CLOSE_SPEECH);
    // The hook covers just this thread, so no module handle is needed. Each button installs its
    // own; with two alive, one key can reach KeyHook twice, and the state checks in OnF2Down and
    // OnF2Up end the second call.
    hook_ = win::SetWindowsHookEx(win::WH_KEYBOARD, &SpeechBtn::KeyHook, nullptr, win::GetCurrentThreadId());
}

SpeechBtn::~SpeechBtn() {
    // A newer button may have taken over already (a panel rebuilt before its old one went): it keeps push-to-talk.
    if (g_current == this) g_current = nullptr;
    if (hook_) win::UnhookWindowsHookEx(hook_);
}

SpeechBtn* SpeechBtn::Current() { return g_current; }

win::LRESULT SpeechBtn::KeyHook(int code, win::WPARAM wp, win::LPARAM lp) {
    SpeechBtn* btn = g_current;
    if (code == win::HC_ACTION && btn && btn->IsVisible() && wp == VK_F2) {
        if (lp & kKeyUpBit) {
            btn->OnF2Up();
        } else {
            btn->OnF2Down();
        }
    }
    // The key is passed on whether or not it was used, so F2 is not swallowed here.
    return win::CallNextHookEx(nullptr, code, wp, lp);
}

void SpeechBtn::OnF2Down() {
    // A held key repeats its press; after the first one IsPushToTalk is true and the repeats end
    // here.
    if (IsOpenByClick() || IsPushToTalk()) return;
    SetCapture();
    // PushDown stays clear, since that bit means open by click; push-to-talk shows as hover and is
    // known by the user data.
    ModifyState(WndState_Hover, WndState_PushDown, true);
    SetUserData(kPushToTalk);
    EventOpenSpeech evt(this, 1);
    FireEvent(evt);
}

void SpeechBtn::OnF2Up() {
    if (!IsPushToTalk()) return;
    ReleaseCapture();
    EventCloseSpeech evt(this);
    SWND self = GetSwnd();
    FireEvent(evt);
    // A handler may destroy the button, so its handle is looked up again before any member is
    // touched.
    if (!SWindow::FromSwnd(self)) return;
    ModifyState(0, WndState_Hover, true);
    SetUserData(0);
}

void SpeechBtn::OnLButtonDown(unsigned, CPoint) { SetCapture(); }

void SpeechBtn::OnLButtonDblClk(unsigned, CPoint) { SetCapture(); }

void SpeechBtn::OnLButtonUp(unsigned, CPoint pt) {
    ReleaseCapture();
    if (!GetClientRect().PtInRect(pt)) return;
    if (IsOpenByClick()) {
        SWND self = GetSwnd();
        EventCloseSpeech evt(this);
        FireEvent(evt);
        if (!SWindow::FromSwnd(self)) return;
        ModifyState(WndState_Hover, WndState_PushDown, true);
        return;
    }
    if (IsPushToTalk()) return;
    ModifyState(WndState_PushDown, 0, true);
    EventOpenSpeech evt(this, 0);
    FireEvent(evt);
}

void SpeechBtn::OnMouseHover(unsigned, CPoint) {
    if (!IsOpenByClick()) ModifyState(WndState_Hover, 0, true);
}

void SpeechBtn::OnMouseLeave() {
    if (!IsPushToTalk()) ModifyState(0, WndState_Hover, true);
}

void SpeechBtn::OnKeyUp(unsigned vk, unsigned, unsigned) {
    if (vk == VK_F2) OnF2Up();
}

void SpeechBtn::CloseSpeech() {
    if (!IsOpenByClick() && !IsPushToTalk()) return;
    // Push-to-talk holds the mouse; closing from outside must not leave the capture behind.
    ReleaseCapture();
    // The state is cleared before the event, so a handler already sees speech closed and a nested
    // CloseSpeech does nothing.
    SetUserData(0);
    ModifyState(0, WndState_Hover | WndState_PushDown, true);
    EventCloseSpeech evt(this);
    FireEvent(evt);
}

void SpeechBtn::OnEraseBkgnd(IRenderTarget*) {}

void SpeechBtn::OnPaint(IRenderTarget* rt) {
    if (auto skin = GetSkin()) {
        unsigned st = GetState();
        // The first match wins: a disabled button draws image 3 even while pushed, and an open one
        // under the mouse draws 2, not 1.
        int index = (st & WndState_Disable)                       ? 3
                    : (st & (WndState_PushDown | WndState_Check)) ? 2
                    : (st & WndState_Hover)                       ? 1
                                                                  : 0;
        skin->Draw(rt, GetClientRect(), index);
    }
    SWindow::OnPaint(rt);
}

}  // namespace toolkit
