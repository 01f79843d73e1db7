// The base steps of a lesson: log in, enter the demo room, go on air, watch, end the live, quit.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "UI/MyMsgBox.h"
#include "base/TextConv.h"
#include "parties/PartySteps.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/TestDriver.h"

namespace party {
namespace {

// The demo accounts log in with any code.
constexpr char kDemoCode[] = "123456";
// Start-up and the first login of a sanitised client on a loaded machine take longer than a step's usual limit.
constexpr int kLoginLimitMs = 55000;
// The pre-live checks (devices, the speed test, the push) of a sanitised client: the speed test's upload alone takes
// its fixed 10 s window, which a user cannot skip, on top of a step's usual time.
constexpr int kOnAirLimitMs = 28000;
// A pixel counts as strongly coloured when its brightest and darkest channels differ by at least this much; a frame
// of colour bars colours at least this share of the view.
constexpr int kSaturatedSpread = 96;
constexpr int kColouredPercent = 20;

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

// A one-line account of the box shown now, for a failure's reason.
std::string BoxOrWhy(Party& p) {
    const std::optional<std::string> box = p.BoxText();
    return box ? "a box says '" + *box + "'" : p.Why();
}

// The demo room's tile in the live list; done when the room shows the anchor's start button or the viewer's video
// view. A box that comes instead (a refused entry) fails the step with its text.
StepResult Enter(Party& p, const Args&) {
    if (!p.Click("live_tile")) return Fail(p.Why());
    const std::string shown = p.GetRole() == Role::Anchor ? "btn_start2" : "video_view_big";
    bool refused = false;
    if (!p.WaitUntil(
            [&] {
                refused = Party::InnermostBox() != nullptr;
                return refused || Party::FindShown(shown) != nullptr;
            },
            Party::kWaitMs, "the room")) {
        return Fail(p.Why());
    }
    if (refused) return Fail("the room was not entered: " + BoxOrWhy(p));
    return Ok();
}

// The anchor's start: the start button, the preview's start, each pre-live check's box confirmed; done when the end
// button of the live shows.
StepResult OnAir(Party& p, const Args&) {
    if (!p.Click("btn_start2")) return Fail(p.Why());
    enum class Seen { Nothing, OnAir, Box, Start, ApplyOnly };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOnAirLimitMs);
    while (std::chrono::steady_clock::now() < end) {
        const Seen seen = p.UiValue<Seen>([] {
                               if (Party::InnermostBox()) return Seen::Box;
                               if (Party::FindShown("btn_anchor_end_liveing")) return Seen::OnAir;
                               if (Party::FindShown("start")) return Seen::Start;
                               if (Party::FindShown("apply")) return Seen::ApplyOnly;
                               return Seen::Nothing;
                           }).value_or(Seen::Nothing);
        if (seen == Seen::OnAir) return Ok();
        if (seen == Seen::ApplyOnly) return Fail("the preview offers only to apply for the microphone");
        if (seen == Seen::Box) {
            std::string text;
            if (p.AnswerBox(1, &text, 2000)) p.Log("pre-live check box answered: " + text);
        } else if (seen == Seen::Start) {
            p.Click("start", 2000);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(Party::kPollMs * 4));
    }
    return Fail("the live did not start within " + std::to_string(kOnAirLimitMs) + " ms: " + BoxOrWhy(p));
}

// The share of strongly coloured pixels of the control's rectangle in its host's picture (colour bars, not the
// dark canvas and its text), in percent, and a digest of the pixels; -1 when the control does not show.
struct Picture {
    int colouredPercent = -1;
    size_t digest = 0;
};
Picture LookAt(const std::string& name) {
    Picture picture;
    toolkit::SWindow* wnd = Party::FindShown(name);
    if (!wnd || !wnd->GetHostWnd()) return picture;
    std::shared_ptr<toolkit::IBitmap> shot = wnd->GetHostWnd()->Render();
    if (!shot) return picture;
    const toolkit::CRect rc = wnd->GetWindowRect();
    const int left = std::max<int>(rc.left, 0), top = std::max<int>(rc.top, 0);
    const int right = std::min<int>(rc.right, shot->Width()), bottom = std::min<int>(rc.bottom, shot->Height());
    if (right <= left || bottom <= top) return picture;
    const uint8_t* bits = shot->GetPixelBits();
    int64_t coloured = 0;
    size_t digest = 1469598103934665603ull;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* px = bits + (static_cast<size_t>(y) * shot->Width() + left) * 4;
        for (int x = left; x < right; ++x, px += 4) {
            const int hi = std::max({px[0], px[1], px[2]}), lo = std::min({px[0], px[1], px[2]});
            if (hi - lo >= kSaturatedSpread) ++coloured;
            digest = (digest ^ (px[0] | px[1] << 8 | px[2] << 16)) * 1099511628211ull;
        }
    }
    picture.colouredPercent = static_cast<int>(coloured * 100 / (int64_t(right - left) * (bottom - top)));
    picture.digest = digest;
    return picture;
}

// The viewer's video view shows the anchor's colour bars, and the picture changes (the frame number moves on).
StepResult Plays(Party& p, const Args&) {
    Picture first;
    if (!p.WaitUntil(
            [&] {
                first = LookAt("video_view_big");
                return first.colouredPercent >= kColouredPercent;
            },
            Party::kWaitMs, "a frame of the anchor's colour bars in the video view")) {
        return Fail(p.Why() + " (coloured " + std::to_string(first.colouredPercent) + "%)");
    }
    Picture next;
    if (!p.WaitUntil(
            [&] {
                next = LookAt("video_view_big");
                return next.colouredPercent >= kColouredPercent && next.digest != first.digest;
            },
            Party::kWaitMs, "a next frame in the video view")) {
        return Fail(p.Why());
    }
    return Ok();
}

std::string Joined(const Args& args) {
    std::string text;
    for (const std::string& word : args) text += (text.empty() ? "" : " ") + word;
    return text;
}

// One chat line typed into the room's chat input and sent with the send button; done when the input is empty again.
StepResult ChatSend(Party& p, const Args& args) {
    const std::string text = Joined(args);
    if (text.empty()) return Fail("no text to send");
    if (!p.Type("chat_input", text)) return Fail(p.Why());
    if (!p.Click("btn_send")) return Fail(p.Why());
    if (!p.WaitUntil(
            [] {
                toolkit::SWindow* input = Party::FindShown("chat_input");
                return input && toolkit::test::Text(input).empty();
            },
            Party::kWaitMs, "the chat input's clearing after the send")) {
        return Fail(p.Why() + ": " + BoxOrWhy(p));
    }
    return Ok();
}

// The chat panel shows a line holding the text.
StepResult ChatSee(Party& p, const Args& args) {
    const std::string text = Joined(args);
    if (text.empty()) return Fail("no text to look for");
    if (!p.WaitUntil(
            [&] {
                toolkit::SWindow* panel = Party::FindShown("chat_viewer_all");
                return panel && toolkit::test::TextUtf8(panel).find(text) != std::string::npos;
            },
            Party::kWaitMs, "the chat line '" + text + "'")) {
        const std::string panel = p.Text("chat_viewer_all").value_or("(no chat panel)");
        return Fail(p.Why() + "; the panel holds: " + panel.substr(0, 200));
    }
    return Ok();
}

// The anchor's end of the live: the end button, its confirmation; done when the end button is gone.
StepResult EndLive(Party& p, const Args&) {
    if (!p.Click("btn_anchor_end_liveing")) return Fail(p.Why());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Party::kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        const std::optional<int> state = p.UiValue<int>([] {
            if (Party::InnermostBox()) return 1;
            return Party::FindShown("btn_anchor_end_liveing") ? 0 : 2;
        });
        if (state && *state == 2) return Ok();
        if (state && *state == 1) {
            std::string text;
            if (p.AnswerBox(1, &text, 2000)) p.Log("end-of-live box answered: " + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(Party::kPollMs * 4));
    }
    return Fail("the live did not end: " + BoxOrWhy(p));
}

// The viewer's room says no anchor is live.
StepResult Ended(Party& p, const Args&) {
    if (!p.WaitFor("text_anchor_not_in")) return Fail(BoxOrWhy(p));
    return Ok();
}

// For a test's diagnosis: the shown host windows (layout and shown named controls) and any box, to the log.
void ListShown(toolkit::SWindow* wnd, std::string* out) {
    for (size_t i = 0; i < wnd->GetChildrenCount(); ++i) {
        toolkit::SWindow* child = wnd->GetChild(i);
        if (!child || !child->IsVisible(false)) continue;
        if (!child->GetName().empty()) *out += " " + child->GetName();
        ListShown(child, out);
    }
}
StepResult Look(Party& p, const Args&) {
    std::optional<std::string> shown = p.UiValue<std::string>([] {
        std::string text;
        for (toolkit::SHostWnd* host : Party::ShownHosts()) {
            text += "\n  " + host->GetLayoutResId() + ":";
            ListShown(host, &text);
        }
        if (MyMsgBox* box = Party::InnermostBox()) text += "\n  box: " + base::WideToUtf8(box->GetContent());
        return text;
    });
    if (!shown) return Fail(p.Why());
    p.Log("shown:" + *shown);
    return Ok();
}

// Closes the program as a user does: the close button of the window on top, each box that follows answered with its
// confirmation, until the message loop ends. A window's close is clicked once, and nothing more once a box was
// confirmed: a click while the client takes its windows down would start its end over. Each action waits for what
// it brings (a box, the clicked window gone, the end), within the step's limit.
StepResult Quit(Party& p, const Args&) {
    enum class Seen { Nothing, Ended, Box, Closable };
    const toolkit::SHostWnd* clicked = nullptr;  // the host whose close button was clicked last
    bool closed = false;
    bool confirmed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Party::kWaitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        Seen seen = Seen::Nothing;
        const toolkit::SHostWnd* host = nullptr;
        bool answered = false;  // the UI thread ran the look at least once
        p.WaitUntil(
            [&] {
                answered = true;
                host = nullptr;
                IApp* app = Get<IApp>();
                if (app == nullptr || app->IsQuit()) {
                    seen = Seen::Ended;
                } else if (Party::InnermostBox()) {
                    seen = Seen::Box;
                } else if (toolkit::SWindow* close = Party::FindShown("btn_close");
                           close && !confirmed && close->GetHostWnd() != clicked) {
                    seen = Seen::Closable;
                    host = close->GetHostWnd();
                } else {
                    seen = Seen::Nothing;
                }
                return seen != Seen::Nothing;
            },
            static_cast<int>(left), "the program's end");
        if (seen == Seen::Ended) return Ok();
        // A UI thread that no longer runs its loop after the close: the program ends (its end answers the step).
        if (!answered && closed) return Ok();
        if (seen == Seen::Box) {
            std::string text;
            if (p.AnswerBox(1, &text, 1000)) {
                p.Log("quit box answered: " + text);
                confirmed = closed;
            }
        } else if (seen == Seen::Closable) {
            if (p.Click("btn_close", 1000)) {
                clicked = host;
                closed = true;
            }
        }
    }
    return Fail("the program did not end its loop: " + p.Why());
}

const StepRegistrar login("login", Login);
const StepRegistrar enter("enter", Enter);
const StepRegistrar onair("onair", OnAir);
const StepRegistrar plays("plays", Plays);
const StepRegistrar chatSend("chat-send", ChatSend);
const StepRegistrar chatSee("chat-see", ChatSee);
const StepRegistrar endlive("endlive", EndLive);
const StepRegistrar ended("ended", Ended);
const StepRegistrar quit("quit", Quit);
const StepRegistrar look("look", Look);

}  // namespace
}  // namespace party
