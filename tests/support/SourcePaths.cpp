// The checkout and build folders, as the build configured them (VK_SOURCE_ROOT_PATH, VK_BUILD_ROOT_PATH).
#include "support/SourcePaths.h"

namespace vktest {

const std::string& SourceRoot() {
    static const std::string root = VK_SOURCE_ROOT_PATH;
    return root;
}

const std::string& BuildRoot() {
    static const std::string root = VK_BUILD_ROOT_PATH;
    return root;
}

}  // namespace vktest
