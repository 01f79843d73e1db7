// The window registry module: keeps single and named windows until they are destroyed, broadcasts notices and
// closes every window when the application quits.
//
// Threads: UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Manager/IWndManager.h"
#include "Module/ModuleSingleton.h"
#include "base/ThreadChecker.h"

class IApp;

class WndManager : public ModuleSingleton<WndManager, IWndManager> {
public:
    WndManager();
    ~WndManager() override;

    void Broadcast(int flag, intptr_t arg) override;
    const WndEntry* FindWnd(WndKey key) override;
    WndGroup* AddGroup(WndKey key, WndGroup group) override;
    void RegisterWnd(WndKey key, const WndEntry& entry) override;
    WndGroup* FindGroup(WndKey key) override;

    void Load() override;
    void UnLoad() override;

    // Closes every registered window (the handler of the application's quit event).
    void CloseAll();

private:
    // Shared (weakly) with the windows' destroyed handlers, which may outlive the registry.
    struct State {
        std::map<WndKey, WndEntry> ids;
        std::map<WndKey, WndGroup> groups;
    };
    // Where a broadcast found a window: a single window's key, or a group's key and the window's name.
    struct Slot {
        bool grouped = false;
        WndKey key = 0;
        std::string name;
        IWnd* wnd = nullptr;
    };
    // Whether the slot still holds its window: a window's destroyed event empties its slot, so a window that an
    // earlier notice destroyed is found no more.
    static bool StillHolds(const State& state, const Slot& slot);

    struct StartUpHandler {
        WndManager* self;
        void operator()() const { self->OnStartUp(); }
    };
    struct QuitHandler {
        WndManager* self;
        void operator()() const { self->CloseAll(); }
    };

    void OnStartUp();
    static void OnWndDestroyed(const std::weak_ptr<State>& weak, WndKey key, IWnd* wnd);

    std::shared_ptr<State> state_;
    IApp* app_ = nullptr;
    // The UI thread, checked in debug builds by every operation the header limits to it.
    VK_THREAD_CHECKER(ownerThread_);
};
