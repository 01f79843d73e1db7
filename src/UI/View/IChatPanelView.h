// The room's chat panel as the room's controllers see it: the chat and gift lines, the questions-only switch and
// the mute-all state.
//
// Threads: UI thread only.
#pragma once

#include <string>

namespace Im {
class ImMsg;
}

class IChatPanelView {
public:
    // Shows `msg` as the line the controller decided it is (its message kind); the panel decides nothing.
    virtual void AppendChatMessage(Im::ImMsg* msg) = 0;
    virtual void AppendGiftMessage(Im::ImMsg* msg) = 0;
    virtual void SetQuestionCheckText(const std::string& text) = 0;
    virtual void SetQuestionChecked(bool checked) = 0;
    virtual void SetMuteAllState(bool muted) = 0;

protected:
    ~IChatPanelView() = default;
};
