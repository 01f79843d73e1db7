// The base of every module of the client: one process-wide object per interface, created by the module registry
// and brought up (P, Load) and down (N, UnLoad, Release) by it in registry order.
//
// Threads: UI thread only (modules are created, loaded, unloaded and released there).
#pragma once

class IModule {
public:
    // Deletes the module object and forgets it; the next lookup creates a new, never-loaded instance.
    virtual void Release() = 0;
    // Start-up hook: cache the modules this one uses and subscribe to their events.
    virtual void Load() {}
    // Shut-down hook: unsubscribe from the events of other modules.
    virtual void UnLoad() {}
    // Logs that the module is about to load.
    virtual void P();
    // Logs that the module is about to unload.
    virtual void N();
    virtual ~IModule() = default;
};
