// A chat conversation: a chat room (type 1) or a one-to-one conversation (type 0). Counted (RefObj): a message
// that keeps one holds a reference.
//
// Threads: the count may change on any thread; the fields are fixed at construction.
#pragma once

#include <string>

#include "base/RefObj.h"

namespace Im {

class Conversation : public base::RefObj {
public:
    enum Type { kSingle = 0, kChatRoom = 1 };

    ~Conversation() override = default;
    virtual std::string GetId() const = 0;
    virtual int GetType() const = 0;
};

}  // namespace Im
