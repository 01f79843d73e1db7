// WebKit's load errors as the engine's network error numbers (BrowserTypes.h): aborted, refused, name not
// resolved, timed out, insecure, unknown scheme, and the failure number for anything else.
//
// Threads: any thread (pure mapping).
#pragma once

struct _GError;

namespace browser {

class LoadErrors {
public:
    static int ToErrorCode(const _GError* error);
};

}  // namespace browser
