// Bounded inflation of gzip or zlib data, shared by the client's server contexts and the whiteboard's HTTP client.
// Output grows in bounded chunks (a gzip trailer's size is only a capped first guess), and inflation stops as
// damaged past a cap, so a forged size or a compression bomb cannot take the process's memory.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstddef>
#include <string>

namespace base {

// The largest output any reply may inflate to.
constexpr size_t kMaxInflatedBytes = 64u * 1024 * 1024;

enum class InflateStatus {
    kOk,        // `out` holds exactly the inflated bytes
    kDamaged,   // not zlib/gzip data, corrupt or truncated
    kTooLarge,  // the output would pass `maxOutput`
};

// Inflates `length` bytes at `data` (gzip or zlib header recognised automatically) into `out` (replaced). On any
// status but kOk, `out` is left empty. `zlibCode` (optional) receives zlib's last result code.
InflateStatus GzipInflate(const void* data, size_t length, std::string& out, size_t maxOutput = kMaxInflatedBytes,
                          int* zlibCode = nullptr);

}  // namespace base
