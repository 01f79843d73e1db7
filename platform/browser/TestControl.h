// Test controls of the browser layer: waiting for the engine's processes, running a script in a page and reading
// its result, and the records of what happened (pop-ups the engine would open and developer tools, context menus
// with items left, process messages with the receiving handler's answer, input sent to browsers, windowed
// browsers' pictures).
// Threads: WaitForWork, EvaluateScript, BrowserIds, Url, Inputs, WindowPicture and Reset on the pump thread; the
// rest from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/BrowserTypes.h"
#include "browser/CommandLine.h"
#include "browser/InputRecord.h"

namespace browser::test {

// Waits (real time, bounded) until the engine has work: a queued callback, a ready descriptor of the main context
// or a due timeout. Answers whether it has.
bool WaitForWork(uint64_t realTimeoutMs = 1'000);
// Browser-side work waiting for the next pump.
size_t PendingBrowserWork();
// Runs `script` in browser `browserId`'s page (pumping the engine meanwhile, at most `realTimeoutMs`) and answers
// its result: a string as it is, anything else as JSON; nothing when the script threw or the browser has no page.
std::optional<std::string> EvaluateScript(int browserId, const std::string& script, uint64_t realTimeoutMs = 10'000);
// The committed address of browser `browserId`.
std::string Url(int browserId);
std::vector<int> BrowserIds();

struct Popup {
    int openerId = 0;
    std::string url;    // pages' pop-ups the engine would have opened
    std::string title;  // developer tools' window name
    bool devTools = false;
};
std::vector<Popup> Popups();
// Context menus that kept at least one item after the handler.
int ShownMenuCount();

struct MessageRecord {
    ProcessId target;
    int browserId;
    std::string name;
    bool handled;
};
// Process messages delivered, with the receiving handler's answer (false when there was none). Messages to the page
// are recorded when the page's answer comes back.
std::vector<MessageRecord> Messages();
// What the browser's host was sent.
std::vector<InputRecord> Inputs(int browserId);
// A windowed browser's picture: width, height and BGRA rows (empty before its first paint).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};
Picture WindowPicture(int browserId);

// The settings and command line of the running engine.
Settings EngineSettings();
CommandLine EngineCommandLine();
// Closes every browser without callbacks, stops the engine and forgets the records; WebKit's context and its
// processes stay for the next start (cef_shutdown ends them).
void Reset();

}  // namespace browser::test
