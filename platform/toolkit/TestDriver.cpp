// Test driver: input through the host's native window and the thread's queue.
#include "toolkit/TestDriver.h"

#include "toolkit/StrUtil.h"
#include "toolkit/TestDriverShell.h"
#include "win/DragDrop.h"
#include "win/WindowState.h"

namespace toolkit::test {

// Drives host windows as a user would. Mouse input is sent straight to the native window and
// handled before the send returns, while characters and keys are posted and take effect when
// RunUntilIdle works through the thread's queue. Clicks, drags and drops run the queue as well, to
// finish the work they set off; MouseMove and Wheel leave it alone. A true answer means that the
// input was issued, not that a control reacted to it.
SWindow* Find(SHostWnd* host, const std::string& name) { return host ? host->FindChildByName(name) : nullptr; }

int RunUntilIdle(int maxMessages) {
    int handled = 0;
    win::MSG msg;
    // The limit ends the run even when handlers keep posting new messages; whatever is left then
    // stays in the queue.
    while (handled < maxMessages && win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
        if (msg.message == win::WM_QUIT) {
            // PeekMessage has already removed the quit message, so it is posted again for the
            // message loop further out. The run must stop here, or it would keep finding the same
            // message.
            win::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        handled++;
        // A key message taken by a hook still counts as handled but goes no further. For the
        // others, TranslateMessage posts any resulting WM_CHAR to the queue, where this same loop
        // picks it up.
        if (win::CallKeyboardHooks(msg)) continue;
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
    return handled;
}

bool MouseMove(SHostWnd* host, CPoint pt) {
    if (!host || !host->IsWindow()) return false;
    host->SendMessage(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(pt.x, pt.y));
    return true;
}

bool Wheel(SHostWnd* host, CPoint pt, int delta) {
    if (!host || !host->IsWindow()) return false;
    // The delta belongs in the high word. Narrowing it to 16 bits first keeps the sign from
    // spreading into higher bits: -120 becomes 0xFF88, then 0xFF880000.
    win::WPARAM wp = static_cast<win::WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16;
    host->SendMessage(win::WM_MOUSEWHEEL, wp, win::MAKELPARAM(pt.x, pt.y));
    return true;
}

namespace {
// Mouse activation: the shown top-level window under a click becomes the active one unless it is disabled.
void ActivateForClick(win::HWND hwnd) {
    win::HWND top = hwnd;
    // Climbs from a child window to its top-level window, since only that one can be activated;
    // the depth limit bounds the climb.
    for (int depth = 0; depth < 64 && (win::GetWindowStyle(top) & win::WS_CHILD); ++depth) {
        win::HWND parent = win::GetAncestorParent(top);
        if (!parent) break;
        top = parent;
    }
    if (!win::IsWindowVisible(top) || !win::IsWindowEnabled(top) || win::GetActiveWindow() == top) return;
    win::SetActiveWindow(top);
}
}  // namespace

bool ClickAt(SHostWnd* host, CPoint pt) {
    if (!host || !host->IsWindow()) return false;
    win::HWND hwnd = host->GetHwnd();
    ActivateForClick(hwnd);
    // Activation runs window handlers at once, and one of them may have destroyed the host, so it
    // is checked again. The sends below use the saved handle and do not touch the host object.
    if (!host->IsWindow()) return false;
    win::LPARAM lp = win::MAKELPARAM(pt.x, pt.y);
    win::SendMessage(hwnd, win::WM_MOUSEMOVE, 0, lp);
    win::SendMessage(hwnd, win::WM_LBUTTONDOWN, 1, lp);
    win::SendMessage(hwnd, win::WM_LBUTTONUP, 0, lp);  // the host may be gone after this; the send answers 0 then
    RunUntilIdle();
    return true;
}

void ClickOutside() {
    win::SetActiveWindow(nullptr);
    win::SetFocus(nullptr);
    RunUntilIdle();
}

bool DropFiles(SHostWnd* host, const std::vector<std::wstring>& paths) {
    if (!host || !host->IsWindow()) return false;
    if (!win::test::DropFiles(host->GetHwnd(), paths)) return false;
    RunUntilIdle();
    return true;
}

bool Click(SWindow* wnd) {
    if (!wnd || !wnd->IsVisible(true) || !wnd->GetHostWnd()) return false;
    // Only the centre point is passed on, not the control, so the host decides which control the
    // click reaches.
    return ClickAt(wnd->GetHostWnd(), wnd->GetWindowRect().CenterPoint());
}

bool Drag(SHostWnd* host, CPoint from, CPoint to, int steps) {
    if (!host || !host->IsWindow()) return false;
    win::HWND hwnd = host->GetHwnd();
    win::SendMessage(hwnd, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(from.x, from.y));
    win::SendMessage(hwnd, win::WM_LBUTTONDOWN, 1, win::MAKELPARAM(from.x, from.y));
    if (steps < 1) steps = 1;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the steps even, and the last one lands exactly on the
        // target: 0 to 10 in 4 steps gives 2, 5, 7, 10.
        int x = from.x + (to.x - from.x) * i / steps;
        int y = from.y + (to.y - from.y) * i / steps;
        win::SendMessage(hwnd, win::WM_MOUSEMOVE, 1, win::MAKELPARAM(x, y));
    }
    win::SendMessage(hwnd, win::WM_LBUTTONUP, 0, win::MAKELPARAM(to.x, to.y));
    RunUntilIdle();
    return true;
}

bool Type(SWindow* wnd, const std::wstring& text) {
    if (!wnd || !wnd->GetHostWnd()) return false;
    wnd->SetFocus();
    win::HWND hwnd = wnd->GetHostHwnd();
    for (wchar_t c : text) win::PostMessage(hwnd, win::WM_CHAR, static_cast<win::WPARAM>(c), 1);
    RunUntilIdle();
    return true;
}

bool KeyDown(SHostWnd* host, unsigned vk) {
    if (!host || !host->IsWindow()) return false;
    win::PostMessage(host->GetHwnd(), win::WM_KEYDOWN, vk, 1);
    RunUntilIdle();
    return true;
}

bool KeyRepeat(SHostWnd* host, unsigned vk) {
    if (!host || !host->IsWindow()) return false;
    // Repeat count 1 with bit 30 set, which marks the key as already down before this message.
    win::PostMessage(host->GetHwnd(), win::WM_KEYDOWN, vk, static_cast<win::LPARAM>(0x40000001u));
    RunUntilIdle();
    return true;
}

bool KeyUp(SHostWnd* host, unsigned vk) {
    if (!host || !host->IsWindow()) return false;
    // A key-up carries bit 30 (the key was down) and bit 31 (it is being released), with a count
    // of 1.
    win::PostMessage(host->GetHwnd(), win::WM_KEYUP, vk, static_cast<win::LPARAM>(0xC0000001u));
    RunUntilIdle();
    return true;
}

// The queue runs between the two halves, so if the key-down destroys the native window, KeyUp
// finds none and the answer is false.
bool SendKey(SHostWnd* host, unsigned vk) { return KeyDown(host, vk) && KeyUp(host, vk); }

bool Tab(SHostWnd* host, bool backward) {
    constexpr unsigned kShift = 0x10, kTab = 0x09;
    if (backward && !KeyDown(host, kShift)) return false;
    bool sent = SendKey(host, kTab);
    // Shift is let go even if the Tab failed, and the answer still reports only the Tab.
    if (backward) KeyUp(host, kShift);
    return sent;
}

std::wstring Text(SWindow* wnd) { return wnd ? wnd->GetWindowText() : std::wstring(); }
std::string TextUtf8(SWindow* wnd) { return ToUtf8(Text(wnd)); }

bool TypeFormatted(SRichEdit* edit, const std::wstring& text, const CHARFORMAT& cf) {
    if (!edit || !edit->GetHostWnd()) return false;
    edit->SetFocus();
    // The format has to be set before Type, whose queue run is what inserts the characters.
    edit->SetSelCharFormat(cf);
    return Type(edit, text);
}

std::vector<Run> Runs(const SRichEdit* edit) {
    std::vector<Run> runs;
    if (!edit) return runs;
    const std::wstring text = edit->GetWindowText();
    for (int cp = 0; cp < static_cast<int>(text.size()); ++cp) {
        const CHARFORMAT cf = edit->GetCharFormat(cp);
        const bool bold = (cf.effects & CFE_BOLD) != 0;
        // Only boldness and colour split the text; a change of another effect stays within the
        // run. "abc" with just the 'b' bold gives three runs. The empty test comes first because
        // back() needs an element.
        if (runs.empty() || runs.back().bold != bold || runs.back().color != cf.color)
            runs.push_back(Run{{}, bold, cf.color});
        runs.back().text += text[cp];
    }
    return runs;
}

}  // namespace toolkit::test
