// "chatinput": the box in which a user writes a chat line. It holds text up to its limit, gives its content as
// message items (text runs as Im::ItemText), empties on ClearWindowText and calls the bound send function when the
// user presses Return. Emoticons, pictures and bold runs are the chat input's own work, which fills this control.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/SRichEdit.h"

namespace Im {
class ImItem;
}

class ChatInput : public toolkit::SRichEdit {
    TK_CLASS_NAME(ChatInput, toolkit::SRichEdit, "chatinput")
public:
    using SendFunc = std::function<void()>;

    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;

    // At most `chars` characters (the layout's maxBuf until set).
    void SetMaxText(int chars) { maxBuf_ = chars; }
    // The content as items in order: the text as one text run (none when empty).
    std::vector<std::unique_ptr<Im::ImItem>> GetContentItems() const;
    void ClearWindowText() { SetWindowText(L""); }
    // Called when the user presses Return.
    void SetSendFunc(SendFunc send) { send_ = std::move(send); }

private:
    SendFunc send_;
};
