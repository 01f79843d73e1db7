// The page's context menu: a handler sees (and may remove) the items on a right click; the off-screen layer shows no
// menu, and counts one for tests only when items remain.
// Pump thread only.
#pragma once

#include <memory>

#include "browser/MenuModel.h"

namespace browser {

class Browser;
class Frame;

class ContextMenuHandler {
public:
    virtual ~ContextMenuHandler() = default;
    virtual void OnBeforeContextMenu(std::shared_ptr<Browser>, std::shared_ptr<Frame>, MenuModel& /*model*/) {}
};

}  // namespace browser
