// The application object given to ExecuteProcess and Initialize (and made by the program's web-process module for
// the render side): command-line processing and the two process handlers. OnBeforeCommandLineProcessing runs on
// the thread that calls ExecuteProcess or Initialize.
#pragma once

#include <string>

#include "browser/CommandLine.h"

namespace browser {

class BrowserProcessHandler;
class RenderProcessHandler;

class App {
public:
    virtual ~App() = default;
    // `processType` is empty for the main process.
    virtual void OnBeforeCommandLineProcessing(const std::string& /*processType*/, CommandLine& /*commandLine*/) {}
    virtual BrowserProcessHandler* GetBrowserProcessHandler() { return nullptr; }
    virtual RenderProcessHandler* GetRenderProcessHandler() { return nullptr; }
};

}  // namespace browser
