// The chat input.
#include "UI/Controls/ChatInput.h"

#include <algorithm>

#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemText.h"
#include "base/TextConv.h"

namespace {
constexpr unsigned kVkReturn = 0x0D;
constexpr wchar_t kFirstEmoticon = 0xE000;
constexpr wchar_t kLastEmoticon = 0xF8FF;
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
    std::wstring run;
    auto endRun = [&] {
        if (!run.empty()) items.push_back(std::make_unique<Im::ItemText>(base::WideToUtf8(run)));
        run.clear();
    };
    for (wchar_t ch : text) {
        const size_t index = static_cast<size_t>(ch - kFirstEmoticon);
        if (ch >= kFirstEmoticon && ch <= kLastEmoticon && index < emoticons_.size()) {
            endRun();
            items.push_back(std::make_unique<Im::ItemEmoticon>(emoticons_[index]));
        } else {
            run += ch;
        }
    }
    endRun();
    return items;
}

void ChatInput::InsertEmoticon(const std::string& code) {
    auto it = std::find(emoticons_.begin(), emoticons_.end(), code);
    if (it == emoticons_.end()) {
        if (emoticons_.size() > static_cast<size_t>(kLastEmoticon - kFirstEmoticon)) return;
        it = emoticons_.insert(emoticons_.end(), code);
    }
    InsertText(std::wstring(1, static_cast<wchar_t>(kFirstEmoticon + (it - emoticons_.begin()))));
}
