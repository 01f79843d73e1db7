// The room page's header and counters as the room's controllers see them: the presenter's and the guest's names
// and pictures, the room's figures and the badges on the room's buttons.
//
// Threads: UI thread only.
#pragma once

#include <string>

namespace toolkit {
class SWindow;
}

class IRoomHeaderView {
public:
    virtual void SetAnchorNameOnLive(const std::string& name) = 0;
    virtual void SetAnchorAvatarOnLive(const std::string& path) = 0;
    virtual void SetGuestAnchorName(const std::string& name) = 0;
    virtual void SetGuestAnchorAvatar(const std::string& path) = 0;
    virtual void SetMemberCount(const std::string& text) = 0;
    virtual void SetGiftCount(const std::string& text) = 0;
    virtual void SetLikeCount(const std::string& text) = 0;
    virtual void SetAppInfo(const std::string& appName, const std::string& roomId, const std::string& employee) = 0;
    // The badge of the raised hands; answers the badge control.
    virtual toolkit::SWindow* SetHandupCount(int n) = 0;
    virtual void SetExamCount(int n) = 0;
    virtual int GetExamCount() const = 0;
    virtual void SetQueCount(int n) = 0;
    virtual void SetAnchorApplyCount(int n) = 0;

protected:
    ~IRoomHeaderView() = default;
};
