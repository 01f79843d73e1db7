// "chatinput": the box in which a user writes a chat line. It holds text and emoticons up to its limit, gives its
// content as message items (text runs as Im::ItemText, emoticons as Im::ItemEmoticon, in order), empties on
// ClearWindowText and calls the bound send function when the user presses Return. An emoticon takes one character
// of the text: a private-use character that names its code. Pictures and bold runs are the chat input's own work.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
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
    // The content as items in order: each run of text as one text item, each emoticon as its own item.
    std::vector<std::unique_ptr<Im::ImItem>> GetContentItems() const;
    // Inserts the emoticon `code` at the caret (in place of the selection).
    void InsertEmoticon(const std::string& code);
    void ClearWindowText() { SetWindowText(L""); }
    // Called when the user presses Return.
    void SetSendFunc(SendFunc send) { send_ = std::move(send); }

private:
    SendFunc send_;
    std::vector<std::string> emoticons_;  // the codes named by the private-use characters, U+E000 first
};
