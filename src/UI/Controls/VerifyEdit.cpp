// Verified edit: the change check on every update notification.
#include "UI/Controls/VerifyEdit.h"

#include "base/TextConv.h"

int VerifyEdit::OnCreate(void* params) {
    int r = SEdit::OnCreate(params);
    if (r != 0) return r;
    SubscribeEvent(toolkit::EVT_RE_NOTIFY, [this](toolkit::EventArgs* evt) { return OnNotify(evt); });
    return 0;
}

std::string VerifyEdit::GetText() const { return base::WideToUtf8(GetWindowText()); }

void VerifyEdit::SetText(const std::string& utf8) {
    SetWindowText(base::Utf8ToWide(utf8));
    // Start and end are equal, so nothing is selected and the caret sits behind the last
    // character. The length counts the window's wide characters, not UTF-8 bytes.
    SSendMessage(toolkit::EM_SETSEL, static_cast<win::WPARAM>(GetWindowText().size()),
                 static_cast<win::LPARAM>(GetWindowText().size()));
}

bool VerifyEdit::OnNotify(toolkit::EventArgs* evt) {
    auto* notify = static_cast<toolkit::EventRENotify*>(evt);
    if (notify->iNotify != toolkit::EN_UPDATE) return false;
    const std::string current = GetText();
    if (current == accepted_) return true;
    std::string next = current;
    TextChanging(accepted_, next);
    // With "12" accepted and "12a" typed, a handler that rewrites the text to "12" has it put back
    // here, and "12" stays the accepted text.
    if (next != current) SetText(next);
    accepted_ = next;
    return true;
}
