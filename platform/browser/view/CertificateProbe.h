// Asks a TLS server for its certificate outside WebKit: a handshake of the engine's own with the host and port of a
// secure address, verified against the system's trust, then closed with nothing sent. The engine asks where WebKit
// ended a secure load without saying why: WebKit's network process opens a connection ahead of every load the client
// starts, and a load that comes upon that connection just as WebKit refuses its certificate ends merely cancelled,
// the refused certificate unreported.
//
// Not provided: proxies other than the system's (none when `direct`), time limits (the load's own time-out ends the
// wait), client certificates.
//
// Threads: the pump thread. The answer comes once, from the main context in a later pump pass: with the certificate
// when the handshake reached it, without one when the server could not be reached or spoke no TLS.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct _GTlsCertificate;

namespace browser {

class CertificateProbe {
public:
    struct Answer {
        _GTlsCertificate* certificate =
            nullptr;                 // the server's certificate with the issuers it sent (valid in the call)
        bool systemTrusted = false;  // the system's trust verifies it for the host
    };
    using Done = std::function<void(const Answer&)>;

    // Starts the handshake with `host` (an IPv6 address without brackets) on `port`; `direct` bypasses proxies.
    static void Start(const std::string& host, uint16_t port, bool direct, Done done);
};

}  // namespace browser
