// The IM cloud's rules for what a party sends.
#include "im/ImCloudRules.h"

#include <jansson.h>

#include "base/JsonRead.h"
#include "im/TimApi.h"

namespace im {
namespace {

// Decides whether a party's message may travel and answers with the first rule it breaks, or an
// empty string when it breaks none. The checks go from cheap to detailed: raw size, parsing,
// shape, element count, then the elements in order.
constexpr char kKeyElemArray[] = "message_elem_array";
constexpr char kKeyElemType[] = "elem_type";
constexpr char kTooLarge[] = "message larger than ";
constexpr char kNotObject[] = "message is not one JSON object";
constexpr char kNoElements[] = "message has no element array";
constexpr char kTooManyElements[] = "message has more elements than ";
constexpr char kBadElement[] = "an element is not an object with an element type";
constexpr char kCloudElement[] = "an element only the cloud makes (group tips or report)";

}  // namespace

std::string RefusalOf(const std::string& messageJson) {
    // Measured before parsing, so an oversized text costs no parse; exactly 65536 bytes still
    // passes.
    if (messageJson.size() > kMaxMessageBytes) {
        return kTooLarge + std::to_string(kMaxMessageBytes) + " bytes";
    }
    std::string error;
    const base::JanssonPtr message = base::ReadJansson(messageJson, JSON_REJECT_DUPLICATES, &error);
    if (!message) {
        return error;
    }
    if (!json_is_object(message.get())) {
        return kNotObject;
    }
    const json_t* elements = json_object_get(message.get(), kKeyElemArray);
    if (!json_is_array(elements)) {
        return kNoElements;
    }
    if (json_array_size(elements) > kMaxMessageElements) {
        return kTooManyElements + std::to_string(kMaxMessageElements);
    }
    // An empty array passes, since the loop then never runs.
    size_t index = 0;
    const json_t* element = nullptr;
    json_array_foreach(elements, index, element) {
        // Jansson answers null for a key looked up on a non-object, so this lookup may precede the
        // object check below.
        const json_t* type = json_object_get(element, kKeyElemType);
        if (!json_is_object(element) || !json_is_integer(type)) {
            return kBadElement;
        }
        const json_int_t kind = json_integer_value(type);
        if (kind == kTimElemGroupTips || kind == kTimElemGroupReport) {
            return kCloudElement;
        }
    }
    return {};
}

}  // namespace im
