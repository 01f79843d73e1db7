// Edit controls.
#include "toolkit/SRichEdit.h"

#include <algorithm>

#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"
#include "win/WindowState.h"

namespace toolkit {

SRichEdit::SRichEdit() {
    focusable_ = true;
    style_.cursor = "ibeam";
    GetEventSet()->addEvent(EVT_RE_NOTIFY);
}

HRESULT SRichEdit::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    std::string name = ToLower(ToUtf8(n));
    std::string value = ToUtf8(v);
    if (name == "cuetext") {
        SApplication* app = SApplication::getSingletonPtr();
        cueText_ = app ? app->tr(v) : v;
        return AfterAttribute(S_OK, loading);
    }
    if (name == "cuecolor") {
        COLORREF c = 0;
        SApplication* app = SApplication::getSingletonPtr();
        if (!(app ? app->GetColor(value, &c) : ParseColor(value, &c))) return E_FAIL;
        cueColor_ = c;
        return AfterAttribute(S_OK, loading);
    }
    bool* flag = name == "password"     ? &password_
                 : name == "number"     ? &number_
                 : name == "readonly"   ? &readOnly_
                 : name == "wantreturn" ? &wantReturn_
                                        : nullptr;
    if (flag) {
        bool b = false;
        if (!ParseBool(value, &b)) return E_FAIL;
        *flag = b;
        return AfterAttribute(S_OK, loading);
    }
    if (name == "maxbuf") {
        int i = 0;
        if (!ParseInt(value, &i)) return E_FAIL;
        maxBuf_ = i;
        return S_FALSE;
    }
    if (name == "passwordchar") {
        std::wstring w = v;
        if (w.size() != 1) return E_FAIL;
        passwordChar_ = w[0];
        return AfterAttribute(S_OK, loading);
    }
    if (name == "autosel" || name == "autohscroll" || name == "autovscroll" || name == "vscrollbar" ||
        name == "hscrollbar" || name == "transparent" || name == "richtext" || name == "enabledragdrop") {
        return S_FALSE;
    }
    return SWindow::SetAttribute(n, v, loading);
}

void SRichEdit::SetWindowText(const std::wstring& text) {
    std::wstring t = text;
    if (maxBuf_ > 0 && static_cast<int>(t.size()) > maxBuf_) t.resize(maxBuf_);
    SWindow::SetWindowText(t);
    selStart_ = selEnd_ = static_cast<int>(text_.size());
    Notify(EN_CHANGE);
}

void SRichEdit::SetMaxBuf(int maxChars) {
    maxBuf_ = maxChars > 0 ? maxChars : -1;
    if (maxBuf_ > 0 && static_cast<int>(text_.size()) > maxBuf_) SetWindowText(text_);
}

std::wstring SRichEdit::DisplayText() const {
    if (password_) return std::wstring(text_.size(), passwordChar_);
    return text_;
}

void SRichEdit::OnPaint(IRenderTarget* rt) {
    if (text_.empty()) return;
    BeforePaint(rt);
    DrawText(rt, DisplayText(), GetChildrenLayoutRect(), style_.TextFormat());
    AfterPaint(rt);
}

void SRichEdit::Notify(int code) {
    EventRENotify evt(this, code);
    FireEvent(evt);
}

bool SRichEdit::InsertText(const std::wstring& raw) {
    if (readOnly_) return false;
    std::wstring text;
    for (wchar_t c : raw) {
        if (number_ && (c < L'0' || c > L'9')) continue;
        if ((c == L'\r' || c == L'\n') && !style_.multiLines) continue;
        text.push_back(c == L'\r' ? L'\n' : c);
    }
    int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
    size_t after = text_.size() - (b - a);
    bool overflow = false;
    if (maxBuf_ > 0 && after + text.size() > static_cast<size_t>(maxBuf_)) {
        size_t room = static_cast<size_t>(maxBuf_) > after ? maxBuf_ - after : 0;
        text.resize(room);
        overflow = true;
    }
    if (overflow) Notify(EN_MAXTEXT);
    if (text.empty() && a == b) return false;
    text_.replace(a, b - a, text);
    selStart_ = selEnd_ = a + static_cast<int>(text.size());
    Notify(EN_UPDATE);
    Notify(EN_CHANGE);
    Invalidate();
    return true;
}

void SRichEdit::OnChar(unsigned ch, unsigned, unsigned) {
    if (readOnly_) return;
    if (ch == VK_BACK) {
        if (selStart_ == selEnd_) {
            if (selStart_ == 0) return;
            selStart_--;
        }
        int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
        text_.erase(a, b - a);
        selStart_ = selEnd_ = a;
        Notify(EN_UPDATE);
        Notify(EN_CHANGE);
        Invalidate();
        return;
    }
    if (ch < 0x20 && !(ch == VK_RETURN && style_.multiLines)) return;
    InsertText(std::wstring(1, static_cast<wchar_t>(ch)));
}

void SRichEdit::OnKeyDown(unsigned vk, unsigned, unsigned) {
    int len = static_cast<int>(text_.size());
    switch (vk) {
        case VK_LEFT:
            selStart_ = selEnd_ = std::max(0, std::min(selStart_, selEnd_) - (selStart_ == selEnd_ ? 1 : 0));
            break;
        case VK_RIGHT:
            selStart_ = selEnd_ = std::min(len, std::max(selStart_, selEnd_) + (selStart_ == selEnd_ ? 1 : 0));
            break;
        case VK_HOME:
            selStart_ = selEnd_ = 0;
            break;
        case VK_END:
            selStart_ = selEnd_ = len;
            break;
        case VK_DELETE:
            if (readOnly_) return;
            if (selStart_ == selEnd_) {
                if (selEnd_ >= len) return;
                selEnd_++;
            }
            InsertText(L"");
            break;
        default:
            break;
    }
}

bool SRichEdit::OnWindowMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result) {
    if (msg == EM_SETSEL) {
        SetSel(static_cast<int>(static_cast<intptr_t>(wp)), static_cast<int>(lp));
        *result = 0;
        return true;
    }
    if (msg == EM_GETSEL) {
        int a = 0, b = 0;
        GetSel(&a, &b);
        *result = win::MAKELPARAM(a, b);
        return true;
    }
    return SWindow::OnWindowMessage(msg, wp, lp, result);
}

void SRichEdit::SetSel(int start, int end) {
    int len = static_cast<int>(text_.size());
    if (start < 0) {
        // (-1, x) removes the selection, leaving the caret at the end of the old one.
        selStart_ = selEnd_;
        return;
    }
    if (end < 0 || end > len) end = len;
    selStart_ = std::min(start, len);
    selEnd_ = end;
    Invalidate();
}

void SRichEdit::GetSel(int* start, int* end) const {
    if (start) *start = std::min(selStart_, selEnd_);
    if (end) *end = std::max(selStart_, selEnd_);
}

std::wstring SRichEdit::GetSelText() const {
    int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
    return text_.substr(a, b - a);
}

void SRichEdit::ReplaceSel(const std::wstring& text) { InsertText(text); }

void SRichEdit::OnSetFocus(SWND old) {
    SWindow::OnSetFocus(old);
    Notify(EN_SETFOCUS);
}

void SRichEdit::OnKillFocus(SWND next) {
    SWindow::OnKillFocus(next);
    Notify(EN_KILLFOCUS);
}

}  // namespace toolkit
