// Helpers of the media library's log lines.
#include "util/OnairLog.h"

namespace vklive {

namespace {
constexpr size_t kShownSecretChars = 4;
constexpr const char* kSecretMark = "***";
}  // namespace

std::string MaskSecret(const std::string& secret) {
    if (secret.empty()) return std::string();
    // Count characters, not bytes, so a multi-byte UTF-8 character is never cut in half.
    size_t end = 0;
    size_t shown = 0;
    while (end < secret.size() && shown < kShownSecretChars) {
        ++end;
        while (end < secret.size() && (static_cast<unsigned char>(secret[end]) & 0xC0) == 0x80) ++end;
        ++shown;
    }
    return secret.substr(0, end) + kSecretMark;
}

}  // namespace vklive
