// View-side frames: the main frame loads through its browser.
#include "browser/view/ViewFrame.h"

#include "browser/view/ViewBrowser.h"

namespace browser {

// Passes a frame's calls to its browser through a weak reference locked on each call, so a frame
// never keeps its browser alive. Loads on a sub-frame, or after the browser is gone, do nothing.
bool ViewFrame::IsValid() const {
    std::shared_ptr<ViewBrowser> b = browser_.lock();
    return b && !b->IsClosed();
}

std::shared_ptr<Browser> ViewFrame::GetBrowser() const { return browser_.lock(); }

void ViewFrame::LoadURL(const std::string& url) {
    std::shared_ptr<ViewBrowser> b = browser_.lock();
    if (main_ && b) b->LoadUrl(url);
}

void ViewFrame::LoadString(const std::string& html, const std::string& url) {
    std::shared_ptr<ViewBrowser> b = browser_.lock();
    if (main_ && b) b->LoadHtml(html, url);
}

std::string ViewFrame::GetURL() const {
    // Sub-frames answer with the address stored at construction, even without a browser.
    if (!main_) return url_;
    std::shared_ptr<ViewBrowser> b = browser_.lock();
    return b ? b->CommittedUrl() : std::string();
}

}  // namespace browser
