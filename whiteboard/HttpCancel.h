// The cancel handle of one whiteboard HTTP request, as the caller sees it.
//
// Threads: any thread.
#pragma once

namespace Http {

class HttpCancel {
public:
    virtual ~HttpCancel() = default;
    // Marks the request cancelled; a JSON request answers its callback at once with 2 (exactly once overall).
    virtual void Cancel() = 0;
    virtual bool IsCancelled() = 0;
};

}  // namespace Http
