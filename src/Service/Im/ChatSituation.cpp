// The chat-line situations and their wire codes.
#include "Service/Im/ChatSituation.h"

#include <array>
#include <utility>

namespace {

// Situations sent with a code; received lines also map "9" and "13" (mutes) to the administration's notices and "12"
// to system messages.
constexpr std::array<std::pair<int, const char*>, 9> kSent = {{
    {Im::kSituationViewer, "7"},
    {Im::kSituationQuestion, "8"},
    {Im::kSituationAnchor, "6"},
    {Im::kSituationAdmin, "5"},
    {Im::kSituationAssistant, "15"},
    {Im::kSituationEight, "18"},
    {Im::kSituationSixteen, "16"},
    {Im::kSituationAnchorNotice, "20"},
    {Im::kSituationAssistantNotice, "21"},
}};

// Keyed by code because these entries serve received lines only. The mapping is therefore not
// reversible: "9" is read as kSituationAdmin, which is sent as "5".
constexpr std::array<std::pair<const char*, int>, 3> kReceivedOnly = {{
    {"9", Im::kSituationAdmin},
    {"13", Im::kSituationAdmin},
    {"12", Im::kSituationSystem},
}};

}  // namespace

namespace Im {

// Situations missing from kSent, such as kSituationGift and kSituationSystem, give an empty code.
// Situation numbers and codes are separate: situation 3 is sent as "6", while situation 6 has no
// code.
std::string SituationCode(int situation) {
    for (const auto& [value, code] : kSent) {
        if (value == situation) return code;
    }
    return std::string();
}

int SituationOfCode(const std::string& code) {
    if (code.empty()) return kSituationNone;
    for (const auto& [value, sent] : kSent) {
        if (code == sent) return value;
    }
    // Searched second, so a code listed in both tables would take its meaning from kSent.
    for (const auto& [received, value] : kReceivedOnly) {
        if (code == received) return value;
    }
    return kSituationNone;
}

bool IsStaffSituation(int situation) {
    switch (situation) {
        case kSituationAnchor:
        case kSituationAdmin:
        case kSituationSystem:
        case kSituationAssistant:
        case kSituationAnchorNotice:
        case kSituationAssistantNotice:
            return true;
        // A new situation counts as non-staff until it is listed above.
        default:
            return false;
    }
}

}  // namespace Im
