// The static object that puts one module's row into the registry before the entry point. All registrars stand
// in one source file of the program, in row order (static initialisers of different files run in no fixed order,
// and the linker drops unreferenced registrars from static libraries).
//
// Threads: runs during static initialisation on the main thread.
#pragma once

#include "Module/ModuleManager.h"

template <class Impl>
class ModuleRegistrar {
public:
    ModuleRegistrar() {
        ModuleManager::Register(typeid(typename Impl::Interface), &Impl::InstanceRow, &Impl::ModuleRow,
                                &Impl::ExistsRow);
    }
};
