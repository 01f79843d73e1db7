// A frame of a browser's page. View side: the main frame (loading, the committed address) and, for process
// messages that came from a sub-frame, a record of that frame (identifier and address). Page side: a frame of the
// page in WebKit's web process with its script context.
//
// Threads: as the frame's browser (Browser.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "browser/ScriptContext.h"

namespace browser {

class Browser;

class Frame {
public:
    virtual ~Frame() = default;

    virtual bool IsMain() const = 0;
    // False once the frame's browser or page is gone.
    virtual bool IsValid() const = 0;
    virtual int64_t GetIdentifier() const = 0;
    virtual std::shared_ptr<Browser> GetBrowser() const = 0;
    // View side, main frame: starts loading `url`; a load still running is aborted (ERR_ABORTED). Page side and
    // sub-frames: nothing.
    virtual void LoadURL(const std::string& url) = 0;
    // View side, main frame: shows `html` as the document of `url` (nothing is fetched). Otherwise nothing.
    virtual void LoadString(const std::string& html, const std::string& url) = 0;
    // The address of the document shown now ("" before the first commit).
    virtual std::string GetURL() const = 0;
    // Page side: the frame's current script context (null before the page's window exists). View side: null.
    virtual ScriptContextPtr GetV8Context() const = 0;
};

using FramePtr = std::shared_ptr<Frame>;

}  // namespace browser
