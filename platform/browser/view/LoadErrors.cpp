// Mapping WebKit's, GIO's and libsoup's load errors to the engine's error numbers.
#include "browser/view/LoadErrors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "browser/BrowserTypes.h"

namespace browser {
namespace {

// libsoup's session errors reach WebKit's load errors under this domain.
constexpr char kSoupSessionDomain[] = "soup-session-error-quark";
constexpr int kSoupTooManyRedirects = 4;

// Codes are only meaningful inside their own domain, so this must be called for G_IO_ERROR alone.
// An unreachable host and an unreachable network share one engine number.
int FromIo(int code) {
    switch (code) {
        case G_IO_ERROR_CANCELLED:
            return ERR_ABORTED;
        case G_IO_ERROR_CONNECTION_REFUSED:
            return ERR_CONNECTION_REFUSED;
        case G_IO_ERROR_TIMED_OUT:
            return ERR_TIMED_OUT;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return ERR_NAME_NOT_RESOLVED;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return ERR_ADDRESS_UNREACHABLE;
        case G_IO_ERROR_CONNECTION_CLOSED:  // the same number as a broken pipe
            return ERR_CONNECTION_CLOSED;
        default:
            return ERR_FAILED;
    }
}

int FromWebKitNetwork(int code) {
    switch (code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return ERR_ABORTED;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return ERR_UNKNOWN_URL_SCHEME;
        default:
            return ERR_FAILED;
    }
}

// A load interrupted by a policy decision counts as aborted, the same number a cancelled load
// gets.
int FromWebKitPolicy(int code) {
    switch (code) {
        case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
            return ERR_ABORTED;
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
            return ERR_INVALID_URL;
        case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
            return ERR_ADDRESS_UNREACHABLE;
        default:
            return ERR_FAILED;
    }
}

}  // namespace

// Chooses by error domain first, since the same code number means different things in different
// domains. Resolver and TLS errors map to one number each, whatever their code. A null error and
// an unlisted domain both give ERR_FAILED, so callers get an error number in each case.
int LoadErrors::ToErrorCode(const GError* error) {
    if (!error) return ERR_FAILED;
    if (error->domain == G_IO_ERROR) return FromIo(error->code);
    if (error->domain == G_RESOLVER_ERROR) return ERR_NAME_NOT_RESOLVED;
    if (error->domain == G_TLS_ERROR) return ERR_INSECURE_RESPONSE;
    if (error->domain == WEBKIT_NETWORK_ERROR) return FromWebKitNetwork(error->code);
    if (error->domain == WEBKIT_POLICY_ERROR) return FromWebKitPolicy(error->code);
    // The domain is compared by its text, which needs no libsoup header or symbol here. The code
    // is looked at only once the domain matches.
    const char* domain = g_quark_to_string(error->domain);
    if (domain && std::strcmp(domain, kSoupSessionDomain) == 0 && error->code == kSoupTooManyRedirects) {
        return ERR_TOO_MANY_REDIRECTS;
    }
    return ERR_FAILED;
}

}  // namespace browser
