// Steps the class benchmarks drive: a chat line typed without its send, and the send alone, so that a driver in
// another process can take the time of the click.
#include "parties/PartySteps.h"

namespace party {
namespace {

// The words of the line typed into the room's chat input; done when the input holds them.
StepResult ChatType(Party& p, const Args& args) {
    std::string text;
    for (const std::string& word : args) text += (text.empty() ? "" : " ") + word;
    if (text.empty()) return Fail("no text to type");
    if (!p.Type("chat_input", text)) return Fail(p.Why());
    return Ok();
}

// The send button of the room's chat; answered once the click is under way (the line's way to the others is what a
// driver times).
StepResult ChatClick(Party& p, const Args&) {
    if (!p.Click("btn_send")) return Fail(p.Why());
    return Ok();
}

const StepRegistrar chatType("chat-type", ChatType);
const StepRegistrar chatClick("chat-click", ChatClick);

}  // namespace
}  // namespace party
