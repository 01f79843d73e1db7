// A frame of a view-side browser: the main frame (loading, the committed address) or the record of a sub-frame
// that sent a process message (its identifier and address at sending time; it loads nothing).
//
// Threads: the pump thread only.
#pragma once

#include <memory>
#include <string>

#include "browser/Frame.h"

namespace browser {

class ViewBrowser;

class ViewFrame : public Frame {
public:
    ViewFrame(std::weak_ptr<ViewBrowser> browser, bool main, int64_t id, std::string url)
        : browser_(std::move(browser)), main_(main), id_(id), url_(std::move(url)) {}

    bool IsMain() const override { return main_; }
    bool IsValid() const override;
    int64_t GetIdentifier() const override { return id_; }
    std::shared_ptr<Browser> GetBrowser() const override;
    void LoadURL(const std::string& url) override;
    void LoadString(const std::string& html, const std::string& url) override;
    std::string GetURL() const override;
    ScriptContextPtr GetV8Context() const override { return nullptr; }

private:
    std::weak_ptr<ViewBrowser> browser_;
    const bool main_;
    const int64_t id_;
    const std::string url_;  // sub-frames only
};

}  // namespace browser
