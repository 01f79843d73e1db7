// The client's web-process module: the application object whose render-side handler serves the client's pages in
// WebKit's web process (the `android` object and the client's answers).
#include "UI/cef/CefAppHanler.h"
#include "browser/RenderEntry.h"

namespace browser {

std::shared_ptr<App> CreateRenderApp() { return std::make_shared<CefAppHanler>(); }

}  // namespace browser
