// The extra CA file as the engine trusts it. WebKit verifies TLS against the system's trust and fails a load whose
// certificate it cannot verify; such a certificate is accepted (for its host only) when it chains to a certificate
// of the extra CA file and names the host. A file that cannot be read or holds no certificate is refused: every
// load then fails, and the refusal line (the same text as every HTTP user's) goes to the engine's log.
//
// Threads: Load on the pump thread; the rest from any thread once loaded.
#pragma once

#include <memory>
#include <string>

#include "net/CaBundle.h"

struct _GTlsCertificate;

namespace browser {

class TlsTrust {
public:
    // Reads `caFile` (empty: no extra trust).
    void Load(const std::string& caFile);
    bool Refused() const { return !refusal_.empty(); }
    // "extra CA file refused, ..." when refused, else empty.
    const std::string& RefusalLine() const { return refusal_; }
    // True when `certificate` (with the issuers the server sent) chains to the file's certificates and names `host`.
    bool Accepts(_GTlsCertificate* certificate, const std::string& host) const;

private:
    std::shared_ptr<const net::CaBundle> bundle_;
    std::string refusal_;
};

}  // namespace browser
