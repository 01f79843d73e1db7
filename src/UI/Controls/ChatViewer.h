// "chatviewer": the live room's read-only chat pane. It keeps the messages appended to it in order (each with a
// reference) and empties on Clear. How each line is drawn and coloured, and the flood limits, are the chat view's
// own work, which fills this control.
//
// Threads: UI thread only.
#pragma once

#include <vector>

#include "toolkit/SRichEdit.h"

namespace Im {
class ImMsg;
}

class ChatViewer : public toolkit::SRichEdit {
    TK_CLASS_NAME(ChatViewer, toolkit::SRichEdit, "chatviewer")
public:
    ChatViewer();
    ~ChatViewer() override;

    // Appends one message (a reference is taken).
    void AddMsg(Im::ImMsg* msg);
    void Clear();
    const std::vector<Im::ImMsg*>& GetMessages() const { return messages_; }

private:
    std::vector<Im::ImMsg*> messages_;
};
