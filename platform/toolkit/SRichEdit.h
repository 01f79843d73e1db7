// The edit controls: "richedit" and "edit" (single-line by default): text input through WM_CHAR and keys, selection
// (EM_SETSEL/EM_GETSEL), cue text attributes, password display, buffer limit, numbers only, read-only, and
// notifications (EN_UPDATE, EN_CHANGE, EN_MAXTEXT when typed input passes the limit and is dropped) raised as
// EventRENotify.
// UI thread only.
#pragma once

#include <string>

#include "toolkit/SWindow.h"

namespace toolkit {

constexpr win::UINT EM_GETSEL = 0x00B0;
constexpr win::UINT EM_SETSEL = 0x00B1;
constexpr win::UINT EM_REPLACESEL = 0x00C2;
constexpr unsigned VK_BACK = 0x08;
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_END = 0x23;
constexpr unsigned VK_HOME = 0x24;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DELETE = 0x2E;
constexpr unsigned VK_F2 = 0x71;
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_CONTROL = 0x11;
constexpr unsigned VK_SPACE = 0x20;
constexpr unsigned VK_PRIOR = 0x21;
constexpr unsigned VK_NEXT = 0x22;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_DOWN = 0x28;

class SRichEdit : public SWindow {
    TK_CLASS_NAME(SRichEdit, SWindow, "richedit")
public:
    SRichEdit();
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void SetWindowText(const std::wstring& text) override;
    using SWindow::SetWindowText;
    void OnPaint(IRenderTarget* rt) override;
    void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    bool OnWindowMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result) override;
    void OnSetFocus(SWND oldFocus) override;
    void OnKillFocus(SWND newFocus) override;

    // Selection in characters; end -1 means the end of the text.
    void SetSel(int start, int end);
    void GetSel(int* start, int* end) const;
    std::wstring GetSelText() const;
    void ReplaceSel(const std::wstring& text);

    const std::wstring& GetCueText() const { return cueText_; }
    COLORREF GetCueColor() const { return cueColor_; }
    bool IsPassword() const { return password_; }
    bool IsReadOnly() const { return readOnly_; }
    int GetMaxBuf() const { return maxBuf_; }
    // The most characters the text may hold (0 or less: no limit); a longer text is cut.
    void SetMaxBuf(int maxChars);
    // Text as drawn (password characters for a password box).
    std::wstring DisplayText() const;

protected:
    void Notify(int code);
    // Inserts text at the selection, honouring read-only, numbers-only and the buffer limit; answers whether the
    // text changed.
    bool InsertText(const std::wstring& text);

    std::wstring cueText_;
    COLORREF cueColor_ = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
    bool password_ = false;
    wchar_t passwordChar_ = L'*';
    int maxBuf_ = -1;
    bool number_ = false;
    bool readOnly_ = false;
    bool wantReturn_ = false;
    int selStart_ = 0;
    int selEnd_ = 0;
};

class SEdit : public SRichEdit {
    TK_CLASS_NAME(SEdit, SRichEdit, "edit")
};

}  // namespace toolkit
