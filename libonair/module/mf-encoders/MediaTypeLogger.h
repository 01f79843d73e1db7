// Writes every attribute of a media type to the log, one info line per attribute, with the Media Foundation names
// of keys and GUID values where it knows them.
//
// Threads: any thread.
#pragma once

#include "mf/IMFAttributes.h"

namespace onair_modules {

class MediaTypeLogger {
public:
    // False when a read or naming step fails (the lines written so far stay).
    static bool LogMediaType(mf::IMFAttributes* type);
    // The known name of `guid`, else its braced registry text, in a task-allocator block the caller frees with
    // CoTaskMemFree; null when none could be made.
    static wchar_t* GetGuidName(const mf::GUID& guid);
};

}  // namespace onair_modules
