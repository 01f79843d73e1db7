// The module registry: at most 100 rows, each naming one interface type and the three functions of its module's
// singleton. Modules are found by interface type through Get<IFace>, which creates the module on first use;
// LoadAll brings every row up in row order and Free takes them all down (every UnLoad before any Release).
//
// Threads: Register runs during static initialisation; LoadAll, Free and every creation run on the UI thread.
// Lookup takes no lock: after start-up the table is only read, so other threads may look up existing modules.
#pragma once

#include <typeinfo>

class IModule;

// One registry row.
struct ModuleEntry {
    const std::type_info* type;  // the interface's type identity
    void* (*instance)();         // answers the interface view of the singleton, creating it on first call
    IModule* (*module)();        // answers the IModule view of the singleton, creating it on first call
    bool (*exists)();            // answers whether the singleton exists now
};

class ModuleManager {
public:
    static constexpr int kMaxModules = 100;

    // Appends a row; answers false and changes nothing when all rows are used. Duplicates are not checked.
    static bool Register(const std::type_info& type, void* (*instance)(), IModule* (*module)(), bool (*exists)());
    // Creates (if needed) and loads every module in row order: the module function, then P, then Load.
    static void LoadAll();
    // Unloads every existing module in row order (N, UnLoad), then releases every existing module in row order.
    static void Free();
    // Rows in use.
    static int Count();
    // The interface type that row `row` (0-based) names, or null outside the rows in use.
    static const std::type_info* TypeAt(int row);
    // The interface view from the first row of `type` (created on demand), or null when no row names it.
    static void* Find(const std::type_info& type);

    // Tests: empties the table for the scope and puts the previous rows back at its end.
    class TestScope {
    public:
        TestScope();
        ~TestScope();
        TestScope(const TestScope&) = delete;
        TestScope& operator=(const TestScope&) = delete;

    private:
        ModuleEntry saved_[kMaxModules];
        int savedCount_;
    };
};

// The module implementing IFace, created on first use; null when no row names IFace.
template <class IFace>
IFace* Get() {
    return static_cast<IFace*>(ModuleManager::Find(typeid(IFace)));
}
