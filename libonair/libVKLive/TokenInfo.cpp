// Parsing of the room engine's init token and RTC token string.
#include "libVKLive/TokenInfo.h"

#include <vector>

#include "common/JsonUtil.h"
#include "liveapi/LiveSettings.h"
#include "util/CUtils.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"

namespace VKLIVE_INTER {

namespace {

constexpr const char* kFieldLabels[] = {"sdkToken:", "imAppId:", "imToken:", "bizNo:"};
constexpr char kNoBizNo[] = "the token carries no business number (bizNo).";
// Members of the signalling JSON that hold secrets: masked before the JSON reaches a log line.
constexpr struct {
    const char* object;
    const char* member;
} kSecretMembers[] = {{"trtc", "trtcToken"}, {"zego", "key"}};

// The signalling JSON as a log line may show it: the vendors' token and key masked; a text that is no JSON shows
// only its first characters.
std::string MaskedSignal(const std::string& jsonText, const json_t* root) {
    if (!json_is_object(root)) {
        return vklive::MaskSecret(jsonText);
    }
    // Masking works on a deep copy because readSignal still takes the real token and key from the
    // original tree after logging.
    VKLIVE_COMMON::JsonPtr copy(json_deep_copy(root));
    // Only the listed pairs are masked; a further secret member needs its own row to stay out of
    // the log.
    for (const auto& secret : kSecretMembers) {
        json_t* obj = json_object_get(copy.get(), secret.object);
        json_t* value = json_object_get(obj, secret.member);
        if (json_is_string(value)) {
            VKLIVE_COMMON::JsonSetString(obj, secret.member, vklive::MaskSecret(json_string_value(value)));
        }
    }
    return VKLIVE_COMMON::JsonDumpCompact(copy.get());
}

}  // namespace

// The init token's outer layer goes through the unscrambler; the texts nested inside it, and the
// separate token string, are plain base64.
std::string TokenInfo::decodeToken(const std::string& text, bool unscramble) {
    if (unscramble) {
        return liveapi::LiveSettings::UnscrambleInitToken(text);
    }
    return vklive::CUtils::base64_decode(text);
}

bool TokenInfo::parse(const std::string& token) {
    if (token.empty()) {
        ONAIR_LOGE("token parse token is empty");
        return false;
    }
    const std::vector<std::string> fields = vklive::StringSplit(decodeToken(token, true), ";");
    std::string summary = "token parse size:" + std::to_string(fields.size()) + " ";
    // Runs over all four labels even when fields are missing, recording presence and not values:
    // two fields give "sdkToken:1 imAppId:1 imToken:0 bizNo:0".
    for (size_t i = 0; i < 4; ++i) {
        summary += kFieldLabels[i];
        summary += i < fields.size() ? "1 " : "0 ";
    }
    if (fields.size() < 4) {
        ONAIR_LOGE("(%s) failed.", summary.c_str());
        return false;
    }
    if (fields[3].empty()) {
        // Without a business number no IM id could be told from a look-alike: such a token is refused.
        ONAIR_LOGE("(%s) failed: %s", summary.c_str(), kNoBizNo);
        return false;
    }
    // Assigned only after both checks, so a refused token leaves the record unchanged. This must
    // also come before readSignal, which uses imAppId and imToken as fallbacks.
    sdkToken = fields[0];
    imAppId = fields[1];
    imToken = fields[2];
    bizNo = fields[3];

    const std::string head = decodeToken(sdkToken, false);
    const size_t semi = head.find(';');
    // The signalling JSON is a second base64 text behind the first semicolon of the decoded
    // sdkToken. Without a semicolon it is skipped and the parse still succeeds.
    if (semi != std::string::npos) {
        readSignal(decodeToken(head.substr(semi + 1), false));
    }
    summary += " bizNo:'" + bizNo + "'";
    ONAIR_LOGI("%s", summary.c_str());
    return true;
}

// Changes only what readSignal sets; imAppId and imToken from an earlier parse serve as its
// fallbacks.
void TokenInfo::parseTokenStr(const std::string& text) { readSignal(decodeToken(text, false)); }

void TokenInfo::readSignal(const std::string& jsonText) {
    VKLIVE_COMMON::JsonPtr root = VKLIVE_COMMON::JsonLoad(jsonText);
    // Text that is no JSON object leaves a null here: the lookups below then find nothing, and the
    // trtc fields keep the fallback values.
    const json_t* obj = json_is_object(root.get()) ? root.get() : nullptr;
    ONAIR_LOGV("---parse.Token '%s'", MaskedSignal(jsonText, obj).c_str());

    at = VKLIVE_COMMON::JsonGetString(obj, "at");
    ONAIR_LOGV("signal.init info(%s/%d/%s)", imAppId.c_str(), static_cast<int>(imToken.size()), at.c_str());
    // Set on every read, so values from an earlier signal do not linger when the new one has no
    // usable trtc members.
    trtcAppId = imAppId;
    trtcToken = imToken;

    const json_t* trtc = json_object_get(obj, "trtc");
    if (json_is_object(trtc)) {
        const std::string appId = std::to_string(VKLIVE_COMMON::JsonGetInt64(trtc, "trtcAppId", -1));
        const std::string tok = VKLIVE_COMMON::JsonGetString(trtc, "trtcToken");
        // A missing id arrives as the default -1, turned into the text "-1"; this test keeps it
        // from replacing the fallback.
        if (!appId.empty() && appId != "-1") {
            trtcAppId = appId;
        }
        if (!tok.empty()) {
            trtcToken = tok;
        }
        // These two have no fallback: a missing number is stored as the text "-1".
        tlvbAppId = std::to_string(VKLIVE_COMMON::JsonGetInt64(trtc, "tlvbAppId", -1));
        tlvbBizId = std::to_string(VKLIVE_COMMON::JsonGetInt64(trtc, "tlvbBizId", -1));
        ONAIR_LOGV("trtc.init info(trtc:%s/%d  lvb:%s/%s)", trtcAppId.c_str(), static_cast<int>(trtcToken.size()),
                   tlvbAppId.c_str(), tlvbBizId.c_str());
    }
    const json_t* zego = json_object_get(obj, "zego");
    // Without a zego object the earlier zegoAppId and zegoKey are kept.
    if (json_is_object(zego)) {
        zegoAppId = VKLIVE_COMMON::JsonGetString(zego, "appId");
        zegoKey = VKLIVE_COMMON::JsonGetString(zego, "key");
    }
}

}  // namespace VKLIVE_INTER
