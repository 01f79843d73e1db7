// The base steps of a lesson: log in, enter the demo room, go on air, watch, end the live, quit.
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "UI/MyMsgBox.h"
#include "parties/PartySteps.h"
#include "toolkit/TestDriver.h"

namespace party {
namespace {

// The demo accounts log in with any code.
constexpr char kDemoCode[] = "123456";
// Start-up and the first login of a sanitised client on a loaded machine take longer than a step's usual limit.
constexpr int kLoginLimitMs = 60000;

// The code page of the login window: the account, any code, the login button; done when the live list shows the
// demo room's tile.
StepResult Login(Party& p, const Args& args) {
    const std::string account = args.empty() ? p.Account() : args[0];
    if (!p.Click("btn.switch.verificationcode", kLoginLimitMs)) return Fail("no login window: " + p.Why());
    if (!p.Type("edit.account", account)) return Fail(p.Why());
    if (!p.Type("edit.verificationcode", kDemoCode)) return Fail(p.Why());
    if (!p.Click("btn.login")) return Fail(p.Why());
    if (!p.WaitFor("live_tile", kLoginLimitMs)) {
        const std::optional<std::string> box = p.BoxText();
        return Fail("the live list did not show the demo room: " + (box ? "a box says '" + *box + "'" : p.Why()));
    }
    return Ok();
}

// Closes the program as a user does: the close button of the window on top (a room's returns to the list), each box
// that follows answered with its confirmation, until the message loop ends.
StepResult Quit(Party& p, const Args&) {
    for (int round = 0; round < Party::kWaitMs / 250; ++round) {
        std::optional<bool> ended = p.UiValue<bool>(
            [] {
                IApp* app = Get<IApp>();
                return app == nullptr || app->IsQuit();
            },
            1000);
        if (!ended || *ended) return Ok();  // the UI thread no longer runs its loop: the program ends
        std::optional<bool> acted = p.UiValue<bool>([] { return Party::InnermostBox() != nullptr; }, 1000);
        if (acted && *acted) {
            p.AnswerBox(1, nullptr, 1000);
        } else {
            p.Click("btn_close", 1000);
        }
    }
    return Fail("the program did not begin to end: " + p.Why());
}

const StepRegistrar login("login", Login);
const StepRegistrar quit("quit", Quit);

}  // namespace
}  // namespace party
