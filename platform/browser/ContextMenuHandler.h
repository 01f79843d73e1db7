// The page's context menu: a handler sees the items before the menu opens; a menu opens only when items remain.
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
