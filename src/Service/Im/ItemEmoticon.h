// An emoticon item of a chat message: the four-digit code of the emoticon list ("0007"). On the wire it travels as
// the emoticon's name in square brackets.
//
// Threads: belongs to the thread of the content that holds it.
#pragma once

#include <string>

#include "Service/Im/ImItem.h"

namespace Im {

class ItemEmoticon : public ImItem {
public:
    explicit ItemEmoticon(std::string code) : code_(std::move(code)) {}

    int GetType() const override { return kEmoticon; }
    const std::string& GetCode() const { return code_; }

private:
    std::string code_;
};

}  // namespace Im
