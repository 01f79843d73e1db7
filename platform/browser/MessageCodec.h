// Process messages as the parameters of WebKit user messages, the same on both sides: the sending frame (its
// identifier, whether it is the main frame, its address; the page side fills it, the view side sends an empty one)
// and the argument list, one variant per entry (int32, string, or the empty tuple for an empty entry). The user
// message's name is the process message's name. Texts are UTF-8: bytes that are not arrive as U+FFFD, in their place.
//
// Threads: any thread (conversions only).
#pragma once

#include <cstdint>
#include <string>

#include "browser/ProcessMessage.h"

struct _GVariant;

namespace browser {

// The frame a message was sent from.
struct MessageSource {
    int64_t frameId = 0;
    bool isMain = true;
    std::string url;
};

class MessageCodec {
public:
    // A new floating variant "(xbsav)".
    static _GVariant* Encode(const ProcessMessage& message, const MessageSource& source);
    // The message named `name` with the arguments of `parameters`; null when they do not have the shape above.
    static ProcessMessagePtr Decode(const std::string& name, _GVariant* parameters, MessageSource* source);
};

}  // namespace browser
