// A text item of a chat message: UTF-8 text, optionally bold.
//
// Threads: belongs to the thread of the content that holds it.
#pragma once

#include <string>

#include "Service/Im/ImItem.h"

namespace Im {

class ItemText : public ImItem {
public:
    explicit ItemText(std::string text, bool bold = false) : text_(std::move(text)), bold_(bold) {}

    int GetType() const override { return kText; }
    const std::string& GetText() const { return text_; }
    void SetText(const std::string& text) { text_ = text; }
    bool IsBold() const { return bold_; }

private:
    std::string text_;
    bool bold_;
};

}  // namespace Im
