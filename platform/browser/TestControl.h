// Test controls of the browser layer: page programs by address, running a program in a live page, waiting until
// loads and the renderer are quiet, paint buffers of another size, and the records of what happened (pop-ups,
// context menus shown, process messages with their answers, input reaching pages, documents).
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/BrowserTypes.h"
#include "browser/CommandLine.h"
#include "browser/InputRecord.h"
#include "browser/Page.h"

namespace browser::test {

// The program run for pages at `url` (matched exactly, else without the query); null removes it.
void SetPageProgram(const std::string& url, PageProgram program);
void ClearPagePrograms();
// Runs `program` in browser `browserId`'s current page on the renderer thread; false when it has no page.
bool RunInPage(int browserId, PageProgram program);
// Waits (real time, bounded) until no page load is fetching and the renderer has nothing to do.
bool WaitForQuiet(uint64_t realTimeoutMs = 10'000);
// Browser-side work waiting for the next pump.
size_t PendingBrowserWork();

// From the next paint on, browser `browserId` delivers buffers of this size (0, 0: its view size again), and
// paints once now.
void PaintWithSize(int browserId, int width, int height);
// The colour the page of browser `browserId` paints (0xAARRGGBB).
uint32_t PaintColor(int browserId);
// The document and committed address of browser `browserId`.
std::string Document(int browserId);
std::string Url(int browserId);
std::vector<int> BrowserIds();

struct Popup {
    int openerId = 0;
    std::string url;    // pages' pop-ups
    std::string title;  // developer tools' window name
    bool devTools = false;
};
std::vector<Popup> Popups();
// Context menus that opened (at least one item left by the handler).
int ShownMenuCount();

struct MessageRecord {
    ProcessId target;
    int browserId;
    std::string name;
    bool handled;
};
// Process messages delivered, with the receiving handler's answer (false when there was no handler).
std::vector<MessageRecord> Messages();
std::vector<InputRecord> Inputs(int browserId);

// The settings and command line of the running engine.
Settings EngineSettings();
CommandLine EngineCommandLine();
// Stops the engine and forgets programs and records.
void Reset();

}  // namespace browser::test
