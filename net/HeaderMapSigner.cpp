// The "headerMap" request signature.
#include "net/HeaderMapSigner.h"

#include <json/value.h>
#include <json/writer.h>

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
    Json::Value header(Json::objectValue);
    header[kFieldTimestamp] = timestamp;
    header[kFieldNonce] = nonce;
    header[kFieldPlatform] = platformKey_;
    header[kFieldSign] = sign;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, header);
}

}  // namespace net
