// The benchmark's web-process module: an application object without render-side handlers, as a program whose pages
// need no bridge would have.
#include "browser/RenderEntry.h"

namespace browser {

std::shared_ptr<App> CreateRenderApp() { return std::make_shared<App>(); }

}  // namespace browser
