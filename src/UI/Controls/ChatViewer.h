// "chatviewer": the live room's read-only chat pane. Each message is one line: the sender's name (or the notice
// prefix), then its text, emoticons and pictures, coloured by the content's situation. It takes at most 20 messages
// per burst of 500 ms and holds at most 300: once 301 are held, the oldest 200 are released and their lines removed.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/SRichEdit.h"

namespace Im {
class IImService;
class ImMsg;
}  // namespace Im
class IGift;

class ChatViewer : public toolkit::SChatEdit {
    TK_CLASS_NAME(ChatViewer, toolkit::SChatEdit, "chatviewer")
public:
    ChatViewer();
    ~ChatViewer() override;

    int OnCreate(void* params) override;
    void OnDestroy() override;

    // Shows the message unless the burst limit drops it (a reference is taken while it is held).
    void AddMsg(Im::ImMsg* msg);
    // Empties the text and releases every held message; the burst window and the trim mark stay.
    void Clear();
    // Writes one line; answers the position after it.
    int AppendMsg(Im::ImMsg* msg);
    // Inserts the picture at the caret at the requested size; answers the caret position (0 when it cannot load).
    int AppendPicture(const std::string& path, int width, int height);
    void SetRangeColor(int from, int to, toolkit::COLORREF color);
    const std::vector<Im::ImMsg*>& GetMessages() const { return messages_; }

private:
    void ReleaseDocument();

    Im::IImService* Im();
    IGift* Gift();

    Im::IImService* im_ = nullptr;
    IGift* gift_ = nullptr;
    std::vector<Im::ImMsg*> messages_;
    int trimMark_ = 0;
    bool burstStarted_ = false;
    uint64_t burstStart_ = 0;
    int burstCount_ = 0;
    toolkit::ITextDocument* document_ = nullptr;
};
