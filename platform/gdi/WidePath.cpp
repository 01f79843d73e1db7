// The GDI+ calls take wide file names; the file system takes UTF-8 bytes.
#include "gdi/WidePath.h"

#include "win/Utf8.h"

namespace gdi {

std::string WidePathToUtf8(const wchar_t* path) { return win::WideToUtf8Bytes(path); }

}  // namespace gdi
