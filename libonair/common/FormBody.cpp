// Form bodies with percent-encoded values.
#include "common/FormBody.h"

#include "util/CUtils.h"

namespace VKLIVE_COMMON {

// Appends one pair to the growing text; the separator goes in only when text exists, so a=1 then
// b=2 gives a=1&b=2.
FormBody& FormBody::Add(const std::string& key, const std::string& value) {
    if (!text_.empty()) {
        text_ += '&';
    }
    text_ += key;
    text_ += '=';
    text_ += vklive::CUtils::URLEncode(value);
    return *this;
}

FormBody& FormBody::Add(const std::string& key, long long value) { return Add(key, std::to_string(value)); }

}  // namespace VKLIVE_COMMON
