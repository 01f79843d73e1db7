// The registry table and the start-up and shut-down passes over it.
#include "Module/ModuleManager.h"

#include "Module/IModule.h"
#include "Util/Log.h"

namespace {

// Keeps a fixed table of module rows and walks it in registration order. Rows hold functions
// rather than objects, so a module comes into being when LoadAll or Find first calls one. Free
// makes two passes, so that a module's UnLoad can still reach the others before any is released.
constexpr char kAllUnloaded[] = "<<<<<<<all modules unload>>>>>>>>";
constexpr char kAllFreed[] = "<<<<<<all modules free>>>>>>>>>";

struct ModuleTable {
    ModuleEntry rows[ModuleManager::kMaxModules];
    int count;
};

// Constant-initialised, so registrars in other files may run before this file's dynamic initialisation.
constinit ModuleTable g_table{};

constexpr char kSourceFile[] = "src/Module/ModuleManager";

void LogInfo(const char* function, const char* text) {
    WriteLogText(kLogInfo, kSourceFile, 0, function, nullptr, "", text);
}

}  // namespace

bool ModuleManager::Register(const std::type_info& type, void* (*instance)(), IModule* (*module)(), bool (*exists)()) {
    if (g_table.count >= kMaxModules) {
        return false;
    }
    g_table.rows[g_table.count] = ModuleEntry{&type, instance, module, exists};
    ++g_table.count;
    return true;
}

void ModuleManager::LoadAll() {
    for (int i = 0; i < g_table.count; ++i) {
        IModule* module = g_table.rows[i].module();
        if (module == nullptr) {
            continue;
        }
        module->P();
        // A module looked up by an earlier row's Load already exists here but has not been loaded;
        // its Load waits for its own row.
        module->Load();
    }
}

void ModuleManager::Free() {
    for (int i = 0; i < g_table.count; ++i) {
        const ModuleEntry& row = g_table.rows[i];
        // Asking first matters because module() would create a missing singleton just to unload
        // it.
        if (!row.exists()) {
            continue;
        }
        IModule* module = row.module();
        if (module == nullptr) {
            continue;
        }
        module->N();
        module->UnLoad();
    }
    LogInfo("ModuleManager::Free", kAllUnloaded);
    for (int i = 0; i < g_table.count; ++i) {
        const ModuleEntry& row = g_table.rows[i];
        // Checked again because two rows may name the same singleton, and the first Release has
        // already deleted it.
        if (!row.exists()) {
            continue;
        }
        if (IModule* module = row.module()) module->Release();
    }
    LogInfo("ModuleManager::Free", kAllFreed);
}

int ModuleManager::Count() { return g_table.count; }

const std::type_info* ModuleManager::TypeAt(int row) {
    if (row < 0 || row >= g_table.count) return nullptr;
    return g_table.rows[row].type;
}

void* ModuleManager::Find(const std::type_info& type) {
    for (int i = 0; i < g_table.count; ++i) {
        // Compares type identities by value, since one type's type_info may have several addresses
        // across shared libraries. With duplicate rows the first answers.
        if (*g_table.rows[i].type == type) {
            return g_table.rows[i].instance();
        }
    }
    return nullptr;
}

ModuleManager::TestScope::TestScope() : saved_(), savedCount_(g_table.count) {
    for (int i = 0; i < g_table.count; ++i) {
        saved_[i] = g_table.rows[i];
    }
    g_table = ModuleTable{};
}

ModuleManager::TestScope::~TestScope() {
    // Clearing first removes rows the test added beyond the saved ones: with 3 saved and 5
    // registered, rows 3 and 4 end up empty.
    g_table = ModuleTable{};
    for (int i = 0; i < savedCount_; ++i) {
        g_table.rows[i] = saved_[i];
    }
    g_table.count = savedCount_;
}
