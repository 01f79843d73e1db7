// Wide (UTF-32) file names of the GDI+ calls as the UTF-8 bytes Linux file calls take.
#pragma once

#include <string>

namespace gdi {

std::string WidePathToUtf8(const wchar_t* path);

}  // namespace gdi
