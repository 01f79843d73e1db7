// The client program's entry: creates and loads every registered module, then unloads and frees them.
#include "Module/ModuleManager.h"

int main() {
    ModuleManager::LoadAll();
    ModuleManager::Free();
    return 0;
}
