// The layer's own user messages between the page side and the view side, apart from the programs' process
// messages: the page's answer to a message from the view, and a navigation the render-process handler cancelled.
//
// Threads: constants only; any thread.
#pragma once

namespace browser {

// Page to view, as the reply to each message from the view: a boolean, whether the page's handler took it.
inline constexpr char kReplyName[] = "handled";
// Page to view: OnBeforeNavigation cancelled the page's main document (argument 0: its address).
inline constexpr char kNavigationCancelled[] = "__browser.navigation-cancelled";

}  // namespace browser
