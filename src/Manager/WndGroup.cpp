// Named windows of one class.
#include "Manager/WndGroup.h"

#include "UI/IWnd.h"

// Maps names to windows it does not own, in a shared map that each added window's destroyed
// handler watches weakly.
WndGroup::WndGroup(WndKey classKey) : classKey_(classKey), windows_(std::make_shared<std::map<std::string, IWnd*>>()) {}

IWnd* WndGroup::Find(const std::string& name) const {
    auto it = windows_->find(name);
    return it == windows_->end() ? nullptr : it->second;
}

void WndGroup::Add(const std::string& name, IWnd* wnd) {
    if (!wnd) return;
    std::weak_ptr<std::map<std::string, IWnd*>> weak = windows_;
    wnd->destroyHandlers += [weak, name, wnd] {
        auto windows = weak.lock();
        if (!windows) return;
        auto it = windows->find(name);
        // The handler is attached even when the name was taken, so the pointer test keeps a
        // refused window from erasing the one listed.
        if (it != windows->end() && it->second == wnd) windows->erase(it);
    };
    windows_->emplace(name, wnd);
}

void WndGroup::Remove(const std::string& name) { windows_->erase(name); }
