// The empty exported PTIMManager and its instance, made when the library is loaded.
#include "libim/PTIMManager.h"

namespace imcore {

PTIMManager PTIMManager::instance;

PTIMManager::PTIMManager() = default;
PTIMManager::~PTIMManager() = default;

PTIMManager* PTIMManager::getInstance() { return &instance; }

}  // namespace imcore
