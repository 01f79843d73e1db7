// The base of a chat message's items (text, emoticon, gift, image). Items are not counted: the message content
// that holds them owns them and deletes them with itself.
//
// Threads: belongs to the thread of the content that holds it (the UI thread in practice).
#pragma once

namespace Im {

class ImItem {
public:
    enum Type { kText = 0, kEmoticon = 1, kGift = 2, kImage = 3 };

    virtual ~ImItem() = default;
    virtual int GetType() const = 0;
};

}  // namespace Im
