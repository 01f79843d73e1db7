// The ask-wall manager as the main window and the ask-wall windows use it.
//
// Threads: UI thread only.
#pragma once

#include <string>

namespace Im {
class MsgContent;
}  // namespace Im

class IImQueManager {
public:
    virtual ~IImQueManager() = default;
    // Opens the ask wall and fills it: `staff` the staff's wall (on-wall and full lists), else the viewers' wall.
    virtual void QueryImQue(bool staff) = 0;
    // Confirms, then puts the question `askId` on the wall.
    virtual void PutOnWall(const std::string& askId) = 0;
    // Sends an answer to `askId` (the manager takes its own reference on `content`).
    virtual void ReplyQue(const std::string& askId, Im::MsgContent* content) = 0;
    // Switches automatic on-wall (confirming when switching on), after the caller's event handling returned.
    virtual void SetAutoOnWall(bool enable) = 0;
};
