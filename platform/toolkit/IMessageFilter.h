// A message filter of a message loop: sees each message before it is dispatched.
// UI thread only.
#pragma once

#include <cstddef>

#include "win/Message.h"

namespace toolkit {

class IMessageFilter {
public:
    virtual ~IMessageFilter() = default;
    // Answers true when it handled the message, which is then not dispatched.
    virtual bool PreTranslateMessage(win::MSG* msg) = 0;
};

}  // namespace toolkit
