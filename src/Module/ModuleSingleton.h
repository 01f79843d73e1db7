// The singleton shape every module shares: a private static pointer, the three registry-row functions and
// Release. A module class derives from ModuleSingleton<ItsClass, ItsInterface> (which derives from the interface
// and from IModule) and may derive from further callback interfaces.
//
// Threads: UI thread only, like the registry.
#pragma once

#include "Module/IModule.h"

template <class Impl, class IFace>
class ModuleSingleton : public IFace, public IModule {
public:
    using Interface = IFace;

    // Row function: the interface view, creating the module on first call.
    static void* InstanceRow() { return static_cast<void*>(static_cast<IFace*>(Create())); }
    // Row function: the IModule view, creating the module on first call.
    static IModule* ModuleRow() { return static_cast<IModule*>(Create()); }
    // Row function: whether the module exists now.
    static bool ExistsRow() { return instance_ != nullptr; }

    // The module object, creating it on first call.
    static Impl* Create() {
        if (instance_ == nullptr) {
            instance_ = new Impl;
        }
        return instance_;
    }

    // Deletes the module and forgets it, so a later lookup creates a new, never-loaded instance.
    void Release() override {
        Impl* doomed = instance_;
        instance_ = nullptr;
        delete doomed;
    }

private:
    static inline Impl* instance_ = nullptr;  // constant-initialised: safe before dynamic initialisation
};
