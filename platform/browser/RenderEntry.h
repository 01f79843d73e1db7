// What a program's web-process module supplies to the layer's page side: the application object whose render-
// process handler serves the program's pages in WebKit's web process. The module is built from the page side's
// sources and the program's render-side handler (cmake: vk_add_web_extension) and is loaded by every web process
// the engine starts.
//
// Threads: called once, on the web process's main thread, when the module starts.
#pragma once

#include <memory>

#include "browser/App.h"

namespace browser {

// Defined by the program's web-process module.
std::shared_ptr<App> CreateRenderApp();

}  // namespace browser
