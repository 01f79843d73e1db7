// The chat input.
#include "UI/Controls/ChatInput.h"

#include "Service/Im/ItemText.h"
#include "base/TextConv.h"

namespace {
constexpr unsigned kVkReturn = 0x0D;
}  // namespace

void ChatInput::OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) {
    if (vk == kVkReturn) {
        if (send_) send_();
        return;
    }
    SRichEdit::OnKeyDown(vk, repeat, flags);
}

void ChatInput::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
    // Return sends; the input keeps no line breaks.
    if (ch == '\r' || ch == '\n') return;
    SRichEdit::OnChar(ch, repeat, flags);
}

std::vector<std::unique_ptr<Im::ImItem>> ChatInput::GetContentItems() const {
    std::vector<std::unique_ptr<Im::ImItem>> items;
    const std::wstring text = GetWindowText();
    if (!text.empty()) items.push_back(std::make_unique<Im::ItemText>(base::WideToUtf8(text)));
    return items;
}
