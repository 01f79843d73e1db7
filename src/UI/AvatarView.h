// Shows a member's avatar in a card or row: the local file loaded into the avatar control (a MyImageMaskWnd) and
// shown, or, when it does not load, the avatar control hidden and the default picture shown instead.
//
// Threads: UI thread only.
#pragma once

#include <string>

namespace toolkit {
class SWindow;
}

// Looks both controls up by name under `scope`; either may be missing. Answers whether the file loaded.
bool ShowAvatarOrDefault(toolkit::SWindow* scope, const std::string& localPath, const char* avatar = "user_avatar",
                         const char* fallback = "member_avatar_default");
