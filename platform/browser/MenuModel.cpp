// Context-menu models.
#include "browser/MenuModel.h"

namespace browser {

// Erases the first item carrying the id and reports whether one was found; later duplicates stay.
bool MenuModel::Remove(int commandId) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->commandId == commandId) {
            items_.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace browser
