// The "headerMap" request signature.
#include "net/HeaderMapSigner.h"

#include <json/writer.h>

#include <utility>
#include <vector>

#include "base/MD5.h"
#include "base/StrUtil.h"

namespace net {

namespace {

constexpr char kFieldTimestamp[] = "timestamp";
constexpr char kFieldNonce[] = "nonce";
constexpr char kFieldPlatform[] = "appDevicePlatform";
constexpr char kFieldSign[] = "sign";
constexpr char kPairSeparator[] = "&";
constexpr char kValueSeparator[] = "=";

}  // namespace

HeaderMapSigner::HeaderMapSigner(const std::string& env, const std::string& signKey, const std::string& signAppId)
    : platformKey_(env.empty() ? signKey : signAppId) {}

std::string HeaderMapSigner::Sign(base::Url url, const std::string& body, int64_t timestampMs,
                                  const std::string& nonce) const {
    const std::string timestamp = std::to_string(timestampMs);
    if (!body.empty()) {
        std::vector<std::string> pieces;
        base::SplitString(body, pieces, kPairSeparator);
        for (const auto& piece : pieces) {
            std::vector<std::string> pair;
            base::SplitString(piece, pair, kValueSeparator);
            if (pair.size() == 2) url.AddParam({pair[0], base::Url::Unescape(pair[1]), false});
        }
    }
    url.SortParams();
    const std::string sign = base::MD5(platformKey_ + nonce + timestamp + url.ConcatParams()).ToHexString();
    // The compact JSON object of the four fields, written as jsoncpp's compact writer writes it (members in key order,
    // values quoted and escaped by jsoncpp), without a writer and its stream per request.
    std::string header = "{";
    const std::pair<const char*, const std::string*> fields[] = {
        {kFieldPlatform, &platformKey_}, {kFieldNonce, &nonce}, {kFieldSign, &sign}, {kFieldTimestamp, &timestamp}};
    for (const auto& [name, value] : fields) {
        if (header.size() > 1) header += ',';
        header += Json::valueToQuotedString(name);
        header += ':';
        header += Json::valueToQuotedString(value->c_str());
    }
    header += '}';
    return header;
}

}  // namespace net
