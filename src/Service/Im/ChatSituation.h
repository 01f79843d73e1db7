// The kinds of chat line (a content's situation) and their wire codes: the actionParam of a chat line (userAction
// "7"). A situation without a code is sent with none; a code not in the table is received as situation 0.
//
// Threads: any thread; the functions keep no state.
#pragma once

#include <string>

namespace Im {

enum Situation {
    kSituationNone = 0,
    kSituationViewer = 1,     // a viewer's line (the default)
    kSituationQuestion = 2,   // a viewer's question to the anchor; kept in msg.db
    kSituationAnchor = 3,     // the anchor's line
    kSituationAdmin = 4,      // administration notices (mutes)
    kSituationGift = 5,       // a gift line built locally
    kSituationSystem = 6,     // a system message
    kSituationAssistant = 7,  // an assistant's line, also private to the anchor
    kSituationEight = 8,
    kSituationNine = 9,
    kSituationSixteen = 16,
    kSituationAnchorNotice = 20,     // the anchor's announcement
    kSituationAssistantNotice = 21,  // an assistant's announcement
};

// The code a line of `situation` is sent with ("" for none).
std::string SituationCode(int situation);
// The situation of a received line's code (0 for a code not in the table).
int SituationOfCode(const std::string& code);
// Whether lines of `situation` speak for the room's staff or the platform (anchor, administration, system, assistant,
// announcements): only such senders may send them.
bool IsStaffSituation(int situation);

}  // namespace Im
