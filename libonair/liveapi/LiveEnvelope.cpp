// The room engine's reading of the live back end's reply envelope.
#include "liveapi/LiveEnvelope.h"

#include <curl/curl.h>

#include <charconv>
#include <optional>

#include "base/SecretMask.h"
#include "util/OnairLog.h"

namespace liveapi {

namespace {

constexpr char kRequestFailedText[] = "request failed";
constexpr char kNameLookupText[] = "host name lookup failed";
constexpr char kJsonParseText[] = "json parse error";
constexpr char kRspCodeText[] = "rsp code error";
constexpr char kDataNoneText[] = "rsp data is none";
// These two codes are singled out only in the log line of Read; the outcome keeps the number the
// back end sent.
constexpr int kCodeRefused1 = 20003;
constexpr int kCodeRefused2 = 20004;

// The code text as the back end writes it: "0", or a non-zero decimal integer without leading zeros or a plus sign.
// Anything else (empty, "abc", "00", "--5", beyond the range of int) is no code at all.
std::optional<int> ParseCode(const std::string& text) {
    // Zero is accepted only in this exact form, because the first-digit test below rejects every
    // other text starting with 0, "-0" included.
    if (text == "0") return 0;
    // Index of the first digit: 1 after a minus sign, else 0. For "-12" the check looks at
    // text[1]; for "" and "-" the size equals the index, so the text is rejected before anything
    // is read there.
    const size_t digits = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text[digits] < '1' || text[digits] > '9') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // from_chars stops at the first character that is no digit, so "12a" converts to 12 without an
    // error; comparing the end pointer is what rejects it. A number beyond int is caught by the
    // error code.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// The checks run from the transport inwards: request, JSON, code, data. The first failure sets
// code and text and returns, so each later step can rely on the earlier ones. On success neither
// field is touched, and the Outcome keeps its initial values.
LiveEnvelope::Outcome LiveEnvelope::Read(int ec, int curlCode, const std::string& error, const std::string& body,
                                         const std::string& args) {
    Outcome out;
    if (ec != 0) {
        ONAIR_LOGE("httpJsonAsyn request(%s) failded ec:%d(%s)", args.c_str(), ec, error.c_str());
        // The curl code is consulted only once ec reports a failure, and serves just to tell a
        // failed name lookup from other failures.
        const bool lookup = curlCode == CURLE_COULDNT_RESOLVE_HOST;
        out.code = lookup ? kNameLookup : kRequestFailed;
        out.text = lookup ? kNameLookupText : kRequestFailedText;
        return out;
    }
    // The body goes through MaskSecrets before it reaches the log, here and in the data error
    // below; a new log line that prints the body needs the same.
    ONAIR_LOGV("httpJsonAsyn body:'%s'", base::MaskSecrets(body).c_str());
    // The parsed reply is stored in the outcome itself, so it travels to the caller together with
    // the data pointer taken from it.
    out.reply = VKLIVE_COMMON::BackendReply::Parse(body);
    if (!out.reply.root) {
        ONAIR_LOGE("httpJsonAsyn json parse error. line:%d info:'%s'/'%s'", out.reply.errorLine,
                   out.reply.errorSource.c_str(), out.reply.errorText.c_str());
        out.code = kJsonParse;
        out.text = kJsonParseText;
        return out;
    }
    const std::optional<int> parsed = ParseCode(out.reply.code);
    // An unreadable code shares kJsonParse with a broken body; only the text distinguishes the
    // two.
    if (!parsed) {
        ONAIR_LOGE("httpJsonAsyn rsp code '%s' is no number", out.reply.code.c_str());
        out.code = kJsonParse;
        out.text = kRspCodeText;
        return out;
    }
    const int code = *parsed;
    if (code != 0) {
        // The log shows the received and the mapped code: 20003 prints as 20003 followed by
        // kRefused, any other code prints twice. The caller receives the unmapped 20003.
        ONAIR_LOGE("httpJsonAsyn rsp code:%d/%d", code,
                   (code == kCodeRefused1 || code == kCodeRefused2) ? kRefused : code);
        out.code = code;
        out.text = kRspCodeText;
        return out;
    }
    const json_t* data = out.reply.data;
    // jansson's type checks are false for a null pointer, so absent data ends up here along with
    // strings, numbers and JSON null. An empty object or array passes.
    if (!json_is_object(data) && !json_is_array(data)) {
        ONAIR_LOGE("httpJsonAsyn data is none body:'%s'", base::MaskSecrets(body).c_str());
        // The value is handed over even though the outcome is a failure, so a caller can still
        // look at a plain string or number.
        out.data = data;
        out.code = kDataNone;
        out.text = kDataNoneText;
        return out;
    }
    out.data = data;
    return out;
}

}  // namespace liveapi
