// A browser as WebKit's web process sees it: the page of one web view, its identifier (the page id, equal to the
// view's), its frames' records and the messages it sends to the view. A message goes out from the frame whose
// script context is entered (the page's call into a native function), else from the main frame.
//
// Threads: the web process's main thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "browser/Browser.h"
#include "browser/page/PageFrame.h"

struct _WebKitWebPage;
struct _WebKitFrame;

namespace browser {

class PageBrowser : public Browser, public std::enable_shared_from_this<PageBrowser> {
public:
    // `page` is watched, not owned.
    explicit PageBrowser(_WebKitWebPage* page);
    ~PageBrowser() override;
    PageBrowser(const PageBrowser&) = delete;
    PageBrowser& operator=(const PageBrowser&) = delete;

    int GetIdentifier() const override { return id_; }
    std::shared_ptr<Frame> GetMainFrame() const override;
    BrowserHost* GetHost() override { return nullptr; }
    bool IsLoading() const override { return false; }
    void Reload() override {}
    bool SendProcessMessage(ProcessId target, ProcessMessagePtr message) override;

    // Layer: the record of `frame`, made on first use.
    std::shared_ptr<PageFrame> FrameFor(_WebKitFrame* frame);
    // Layer: the record of frame `id` (null when none), and forgetting it.
    std::shared_ptr<PageFrame> FindFrame(int64_t id) const;
    void ForgetFrame(int64_t id);
    std::vector<std::shared_ptr<PageFrame>> Frames() const;

private:
    _WebKitWebPage* page_;  // weak pointer: WebKit sets it to null when the page goes
    int id_;
    mutable std::map<int64_t, std::shared_ptr<PageFrame>> frames_;
};

}  // namespace browser
