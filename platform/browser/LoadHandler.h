// Page loading results of a browser.
// Pump thread only (called inside DoMessageLoopWork).
#pragma once

#include <memory>
#include <string>

namespace browser {

class Browser;
class Frame;

class LoadHandler {
public:
    virtual ~LoadHandler() = default;
    virtual void OnLoadStart(std::shared_ptr<Browser>, std::shared_ptr<Frame>) {}
    virtual void OnLoadEnd(std::shared_ptr<Browser>, std::shared_ptr<Frame>, int /*httpStatusCode*/) {}
    // `errorCode` is one of ErrorCode; `errorText` the engine's text for it.
    virtual void OnLoadError(std::shared_ptr<Browser>, std::shared_ptr<Frame>, int /*errorCode*/,
                             const std::string& /*errorText*/, const std::string& /*failedUrl*/) {}
};

}  // namespace browser
