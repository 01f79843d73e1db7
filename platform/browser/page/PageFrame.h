// A frame of a page in WebKit's web process: identifier, main-frame flag, address and the frame's current script
// context. Loading does nothing on the page side.
//
// Threads: the web process's main thread only.
#pragma once

#include <memory>
#include <string>

#include "browser/Frame.h"

struct _WebKitFrame;

namespace browser {

class PageFrame : public Frame {
public:
    // `frame` is watched, not owned: once WebKit lets go of it the record is no longer valid.
    PageFrame(std::weak_ptr<Browser> browser, _WebKitFrame* frame);
    ~PageFrame() override;
    PageFrame(const PageFrame&) = delete;
    PageFrame& operator=(const PageFrame&) = delete;

    bool IsMain() const override { return main_; }
    bool IsValid() const override { return frame_ != nullptr && !browser_.expired(); }
    int64_t GetIdentifier() const override { return id_; }
    std::shared_ptr<Browser> GetBrowser() const override { return browser_.lock(); }
    void LoadURL(const std::string&) override {}
    void LoadString(const std::string&, const std::string&) override {}
    std::string GetURL() const override;
    ScriptContextPtr GetV8Context() const override { return context_; }

    // Layer: the frame's script context now (null: none); answers the one it replaces.
    ScriptContextPtr SwapContext(ScriptContextPtr context);
    _WebKitFrame* Raw() const { return frame_; }

private:
    std::weak_ptr<Browser> browser_;
    _WebKitFrame* frame_;  // weak pointer: WebKit sets it to null when the frame goes
    int64_t id_;
    bool main_;
    ScriptContextPtr context_;
};

}  // namespace browser
