// The engine's texts for its network error numbers.
#include "browser/BrowserTypes.h"

namespace browser {

// Turns an error number into its fixed text through one switch: -102 gives
// "net::ERR_CONNECTION_REFUSED". The engine hands this text to OnLoadError beside the number.
std::string ErrorText(int code) {
    switch (code) {
        // Zero is no error but still has a text, the one without the ERR_ prefix.
        case ERR_NONE:
            return "net::OK";
        case ERR_ABORTED:
            return "net::ERR_ABORTED";
        case ERR_INVALID_ARGUMENT:
            return "net::ERR_INVALID_ARGUMENT";
        case ERR_TIMED_OUT:
            return "net::ERR_TIMED_OUT";
        case ERR_CONNECTION_CLOSED:
            return "net::ERR_CONNECTION_CLOSED";
        case ERR_CONNECTION_RESET:
            return "net::ERR_CONNECTION_RESET";
        case ERR_CONNECTION_REFUSED:
            return "net::ERR_CONNECTION_REFUSED";
        case ERR_NAME_NOT_RESOLVED:
            return "net::ERR_NAME_NOT_RESOLVED";
        case ERR_SSL_PROTOCOL_ERROR:
            return "net::ERR_SSL_PROTOCOL_ERROR";
        case ERR_ADDRESS_UNREACHABLE:
            return "net::ERR_ADDRESS_UNREACHABLE";
        case ERR_CONNECTION_TIMED_OUT:
            return "net::ERR_CONNECTION_TIMED_OUT";
        case ERR_CERT_COMMON_NAME_INVALID:
            return "net::ERR_CERT_COMMON_NAME_INVALID";
        case ERR_CERT_AUTHORITY_INVALID:
            return "net::ERR_CERT_AUTHORITY_INVALID";
        case ERR_INVALID_URL:
            return "net::ERR_INVALID_URL";
        case ERR_DISALLOWED_URL_SCHEME:
            return "net::ERR_DISALLOWED_URL_SCHEME";
        case ERR_UNKNOWN_URL_SCHEME:
            return "net::ERR_UNKNOWN_URL_SCHEME";
        case ERR_TOO_MANY_REDIRECTS:
            return "net::ERR_TOO_MANY_REDIRECTS";
        case ERR_EMPTY_RESPONSE:
            return "net::ERR_EMPTY_RESPONSE";
        case ERR_HTTP_RESPONSE_CODE_FAILURE:
            return "net::ERR_HTTP_RESPONSE_CODE_FAILURE";
        case ERR_INSECURE_RESPONSE:
            return "net::ERR_INSECURE_RESPONSE";
        // ERR_FAILED (-2) has no case of its own and lands here together with numbers outside the
        // enum, such as 5 or -999. A value newly added to ErrorCode needs a case above, or it
        // reads as a general failure too; since `code` is a plain int, the compiler does not warn
        // about a missing one.
        default:
            return "net::ERR_FAILED";
    }
}

}  // namespace browser
