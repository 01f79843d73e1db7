// The off-screen browser control: its picture, painting, sizing and input routing.
#include "UI/cef/OsrWebCtrl.h"

#include <algorithm>
#include <cstring>

#include "Module/ModuleManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/cef/BrowserHandler.h"
#include "UI/cef/OsrInput.h"
#include "browser/Frame.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SHostWnd.h"
#include "win/InputState.h"
#include "win/WindowState.h"

namespace {

// Shows an off-screen browser as a control inside a host window and feeds it that window's input.
// InitBrowser comes first: it makes the picture and the handler, and without them loading and
// forwarding do nothing. The engine's paints are copied into the picture by OnBrowserPaint and
// drawn by a later OnPaint. Host messages go through OfferHostMessage and ForwardMessage to the
// mouse or key path, where positions are shifted from host to control coordinates. OnDestroy drops
// handler and picture, so later calls meet the same null checks.
constexpr char kDevToolsTitle[] = "debuger";
// Developer tools expose the page and its session to whoever sits at the machine: off unless configured.
constexpr char kKeyDevTools[] = "browser.devTools";

// The setting is read on each call. Only the value 1 allows the tools; a missing configuration or
// key refuses them.
bool DevToolsAllowed() {
    IConfig* config = Get<IConfig>();
    return config && config->GlobalStore()->GetInt(kKeyDevTools, 0) == 1;
}

// Both halves are read as signed, so a captured drag left of or above the window gives small
// negative numbers instead of values near 65535.
toolkit::CPoint PointOf(win::LPARAM lParam) { return {win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)}; }

}  // namespace

OsrWebCtrl::OsrWebCtrl() = default;

OsrWebCtrl::~OsrWebCtrl() = default;

void OsrWebCtrl::InitBrowser() {
    toolkit::CRect rc = GetWindowRect();
    // The picture is made before the handler, because OnBrowserPaint drops a paint that finds no
    // picture.
    SizeDib(rc.Width(), rc.Height());
    handler_ = std::make_shared<BrowserHandler>(GetHostHwnd(), this);
}

void OsrWebCtrl::Load(const std::string& url) {
    if (handler_) handler_->Load(url);
}

void OsrWebCtrl::FireCloseEvent() {
    // Runs a copy, so a handler may change CloseEvent or destroy the control during the call.
    // Nothing of the control may be touched afterwards.
    HandlerList<void()> handlers = CloseEvent;
    handlers();
}

void OsrWebCtrl::SubmitExam() {
    if (handler_) handler_->SubmitExam();
}

std::string OsrWebCtrl::GetUrl() const {
    // The handler can exist without a browser; the address is then empty.
    browser::BrowserPtr b = handler_ ? handler_->GetBrowser() : nullptr;
    return b ? b->GetMainFrame()->GetURL() : std::string();
}

void OsrWebCtrl::SizeDib(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps the picture and its contents. Any other size starts white and stays
    // so until the browser paints again.
    if (dib_ && width == dibWidth_ && height == dibHeight_) return;
    auto dib = std::make_shared<toolkit::SBitmap>();
    // Four bytes per pixel, all 0xFF: 800 by 600 takes 1,920,000 bytes. With a width or height of
    // 0 the buffer is empty and Init gets null, but dib_ is still set, so OnSize goes on working
    // when the control grows again.
    std::vector<uint8_t> white(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0xFF);
    dib->Init(width, height, white.empty() ? nullptr : white.data());
    dib_ = std::move(dib);
    dibWidth_ = width;
    dibHeight_ = height;
}

void OsrWebCtrl::OnSize(unsigned type, toolkit::CSize size) {
    toolkit::SWindow::OnSize(type, size);
    if (!dib_) return;
    SizeDib(size.cx, size.cy);
    browser::BrowserPtr b = handler_ ? handler_->GetBrowser() : nullptr;
    // Comes after SizeDib, so that the paint this leads to finds a picture of the new size.
    if (b) b->GetHost()->WasResized();
}

void OsrWebCtrl::OnBrowserPaint(const void* buffer, int width, int height) {
    if (!dib_ || !buffer || width <= 0 || height <= 0) return;
    // A buffer of another size than the picture (during a resize) is copied only where both overlap.
    const int rows = std::min(height, dibHeight_);
    // The two row lengths are kept apart. For an 800 by 600 buffer and a 640 by 480 picture, 480
    // rows of 2560 bytes are copied, the source advancing 3200 bytes a row and the picture 2560.
    const size_t rowBytes = static_cast<size_t>(std::min(width, dibWidth_)) * 4;
    const auto* src = static_cast<const uint8_t*>(buffer);
    uint8_t* dst = dib_->LockPixelBits();
    for (int y = 0; y < rows; ++y) {
        std::memcpy(dst + static_cast<size_t>(y) * dibWidth_ * 4, src + static_cast<size_t>(y) * width * 4, rowBytes);
    }
    dib_->UnlockPixelBits();
    Invalidate();
}

void OsrWebCtrl::OnPaint(toolkit::IRenderTarget* rt) {
    if (!dib_ || dibWidth_ == 0 || dibHeight_ == 0) return;
    rt->DrawBitmap(GetWindowRect(), dib_.get(), toolkit::CRect(0, 0, dibWidth_, dibHeight_), 255);
}

void OsrWebCtrl::OnDestroy() {
    // The callback runs while handler and picture still exist. Detach comes before the reset
    // because others may hold the handler too, so dropping this reference need not end it.
    if (DestroyCallback) DestroyCallback();
    if (handler_) handler_->Detach();
    handler_.reset();
    dib_.reset();
    toolkit::SWindow::OnDestroy();
}

toolkit::CPoint OsrWebCtrl::ToControl(toolkit::CPoint hostPoint) const {
    toolkit::CRect rc = GetWindowRect();
    return {hostPoint.x - rc.left, hostPoint.y - rc.top};
}

bool OsrWebCtrl::OfferHostMessage(OsrWebCtrl* web, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam,
                                  win::LRESULT& result) {
    // The ranges also take in messages for which ForwardMessage has no case; these come back as
    // not handled. `result` is written only for a handled message, so otherwise the caller's value
    // stays.
    const bool offered = (msg >= win::WM_MOUSEMOVE && msg <= win::WM_MOUSEWHEEL) ||
                         (msg >= win::WM_SIZE && msg <= win::WM_KILLFOCUS) ||
                         (msg >= win::WM_KEYDOWN && msg <= win::WM_DEADCHAR) || msg == win::WM_PAINT ||
                         msg == win::WM_ERASEBKGND || msg == win::WM_CANCELMODE || msg == win::WM_MOUSELEAVE;
    if (!offered || !web) return false;
    bool handled = false;
    const win::LRESULT r = web->ForwardMessage(msg, wParam, lParam, handled);
    if (handled) result = r;
    return handled;
}

// Only the mouse path can set `handled`. Key and focus messages reach the browser and are still
// reported as not handled. The forwarding helpers use the browser unchecked and rely on the test
// made here.
win::LRESULT OsrWebCtrl::ForwardMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    browser::BrowserPtr b = handler_ ? handler_->GetBrowser() : nullptr;
    if (!b) return 0;
    switch (msg) {
        case win::WM_MOUSEMOVE:
        case win::WM_LBUTTONDOWN:
        case win::WM_MBUTTONDOWN:
        case win::WM_RBUTTONDOWN:
        case win::WM_LBUTTONUP:
        case win::WM_MBUTTONUP:
        case win::WM_RBUTTONUP:
        case win::WM_MOUSEWHEEL:
        case win::WM_MOUSELEAVE:
            return ForwardMouse(msg, wParam, lParam, handled);
        case win::WM_CAPTURECHANGED:
        case win::WM_CANCELMODE:
            b->GetHost()->SendCaptureLostEvent();
            return 0;
        case win::WM_SETFOCUS:
        case win::WM_KILLFOCUS:
            b->GetHost()->SendFocusEvent(msg == win::WM_SETFOCUS);
            return 0;
        case win::WM_KEYDOWN:
        case win::WM_KEYUP:
        case win::WM_CHAR:
        case win::WM_SYSKEYDOWN:
        case win::WM_SYSKEYUP:
        case win::WM_SYSCHAR:
            return ForwardKey(msg, wParam, lParam);
        case win::WM_PAINT:
            b->GetHost()->Invalidate(browser::PET_VIEW);
            return 0;
        case win::WM_ERASEBKGND:
            return 0;
        default:
            return 0;
    }
}

win::LRESULT OsrWebCtrl::ForwardMouse(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    browser::BrowserHost* host = handler_->GetBrowser()->GetHost();
    win::HWND hostWnd = GetHostHwnd();
    const toolkit::CRect rc = GetWindowRect();
    toolkit::CPoint pt = PointOf(lParam);
    browser::MouseEvent event;
    event.modifiers = MouseModifiers(wParam);

    if (msg == win::WM_MOUSEMOVE) {
        // Moves are sent without a bounds test, so positions may lie outside the control: host x
        // 40 with the control's left edge at 100 gives -60.
        toolkit::CPoint p = ToControl(pt);
        event.x = p.x;
        event.y = p.y;
        host->SendMouseMoveEvent(event, false);
        return 0;
    }
    if (msg == win::WM_MOUSELEAVE) {
        // The leave message carries no position, so the cursor is asked for and converted from
        // screen to host to control.
        win::POINT cursor;
        win::GetCursorPos(&cursor);
        win::ScreenToClient(hostWnd, &cursor);
        toolkit::CPoint p = ToControl({static_cast<int>(cursor.x), static_cast<int>(cursor.y)});
        event.x = p.x;
        event.y = p.y;
        host->SendMouseMoveEvent(event, true);
        return 0;
    }
    if (msg == win::WM_MOUSEWHEEL) {
        // The wheel message carries screen coordinates; pages scroll by the wheel's delta.
        win::POINT screen{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)};
        win::ScreenToClient(hostWnd, &screen);
        toolkit::CPoint client{static_cast<int>(screen.x), static_cast<int>(screen.y)};
        if (!rc.PtInRect(client)) return 0;
        handled = true;
        toolkit::CPoint p = ToControl(client);
        event.x = p.x;
        event.y = p.y;
        event.modifiers = MouseModifiers(wParam & 0xFFFF);
        // The high word is signed: 0xFF88 becomes -120, where without the cast it would read 65416
        // and scroll the other way. With Shift held the same delta goes to the horizontal axis.
        const int delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
        const bool shift = (event.modifiers & browser::EVENTFLAG_SHIFT_DOWN) != 0;
        host->SendMouseWheelEvent(event, shift ? delta : 0, shift ? 0 : delta);
        return 0;
    }

    browser::MouseButtonType button = browser::MBT_LEFT;
    if (msg == win::WM_MBUTTONDOWN || msg == win::WM_MBUTTONUP) button = browser::MBT_MIDDLE;
    if (msg == win::WM_RBUTTONDOWN || msg == win::WM_RBUTTONUP) button = browser::MBT_RIGHT;
    const bool down = msg == win::WM_LBUTTONDOWN || msg == win::WM_MBUTTONDOWN || msg == win::WM_RBUTTONDOWN;
    toolkit::CPoint p = ToControl(pt);
    event.x = p.x;
    event.y = p.y;

    if (down) {
        if (!rc.PtInRect(pt)) return 0;
        handled = true;
        // While a press is captured, a further button press is taken but not passed to the page.
        // If the host no longer has the capture, the flag is cleared here and the next press is
        // sent again.
        if (handler_->IsMouseCaptured()) {
            if (win::GetCapture() != hostWnd) handler_->SetMouseCaptured(false);
            return 0;
        }
        handler_->SetMouseCaptured(true);
        // With the capture, the host still gets the release when the pointer has left the window.
        win::SetCapture(hostWnd);
        win::SetFocus(hostWnd);
        host->SendMouseClickEvent(event, button, false, 1);
        return 0;
    }
    const bool hostHasCapture = win::GetCapture() == hostWnd;
    // A release outside the control counts only if a press inside began it and the host still
    // holds the capture; the page then sees the button go up after a drag out. Other outside
    // releases are left to the host.
    if (!rc.PtInRect(pt) && (!hostHasCapture || !handler_->IsMouseCaptured())) return 0;
    if (hostHasCapture) win::ReleaseCapture();
    handler_->SetMouseCaptured(false);
    handled = true;
    host->SendMouseClickEvent(event, button, true, 1);
    return 0;
}

win::LRESULT OsrWebCtrl::ForwardKey(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
    browser::BrowserPtr b = handler_->GetBrowser();
    if (msg == win::WM_KEYDOWN) {
        const bool shift = (win::GetKeyState(win::VK_SHIFT) & 0x8000) != 0;
        // Both shortcuts return before the key event is built, so the page does not get that
        // key-down, though it gets the key-up. F12 without Shift or without the setting goes to
        // the page as a normal key.
        if (wParam == static_cast<win::WPARAM>(win::VK_F12) && shift && DevToolsAllowed()) {
            browser::WindowInfo info;
            info.SetAsPopup(nullptr, kDevToolsTitle);
            b->GetHost()->ShowDevTools(info, handler_, browser::BrowserSettings{});
            return 0;
        }
        if (wParam == static_cast<win::WPARAM>(win::VK_F5)) {
            b->Reload();
            return 0;
        }
    }
    browser::KeyEvent event;
    // The type is settled first, because the modifiers below depend on whether this is a
    // character.
    if (msg == win::WM_KEYDOWN || msg == win::WM_SYSKEYDOWN) {
        event.type = browser::KEYEVENT_RAWKEYDOWN;
    } else if (msg == win::WM_KEYUP || msg == win::WM_SYSKEYUP) {
        event.type = browser::KEYEVENT_KEYUP;
    } else {
        event.type = browser::KEYEVENT_CHAR;
    }
    event.windows_key_code = static_cast<int>(wParam);
    event.native_key_code = static_cast<int>(lParam);
    event.is_system_key = msg == win::WM_SYSKEYDOWN || msg == win::WM_SYSKEYUP || msg == win::WM_SYSCHAR;
    event.modifiers = KeyboardModifiers(wParam, lParam, event.type == browser::KEYEVENT_CHAR);
    b->GetHost()->SendKeyEvent(event);
    return 0;
}
