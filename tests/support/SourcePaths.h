// Where the tests find the checkout (fixtures, resources, scripts) and the build folder (made media, built programs).
// The two paths are compiled into SourcePaths.cpp alone, so every other test source compiles the same in any checkout
// and build folder, and one compiler cache serves them all.
#pragma once

#include <string>

namespace vktest {

// The checkout's top folder, without a trailing '/'.
const std::string& SourceRoot();
// The build folder, without a trailing '/'.
const std::string& BuildRoot();

}  // namespace vktest
