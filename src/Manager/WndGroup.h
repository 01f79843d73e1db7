// The named windows of one window class (one window per name), kept by the window registry.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class IWnd;

// Pointer-sized window key: for single windows the address of the class's type identity.
using WndKey = uintptr_t;

class WndGroup {
public:
    explicit WndGroup(WndKey classKey = 0);

    WndKey classKey() const { return classKey_; }
    // The window of that name, or null.
    IWnd* Find(const std::string& name) const;
    // Adds a window under `name` unless the name is taken; the window's destroyed event erases the name again while
    // it still names that window.
    void Add(const std::string& name, IWnd* wnd);
    // Drops a name whatever window it names.
    void Remove(const std::string& name);
    // Names and windows in name order.
    const std::map<std::string, IWnd*>& Windows() const { return *windows_; }
    bool Empty() const { return windows_->empty(); }

private:
    WndKey classKey_;
    // Shared with the destroyed handlers (weakly), so a window outliving its group finds nothing to erase.
    std::shared_ptr<std::map<std::string, IWnd*>> windows_;
};
