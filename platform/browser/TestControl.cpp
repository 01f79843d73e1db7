// Test controls over the engine state.
#include "browser/TestControl.h"

#include "browser/view/Engine.h"

namespace browser::test {

// Forwards each control to the single Engine instance and keeps no state of its own. Controls that
// take a browser's id either pass it on to the engine or look the browser up first, and in the
// second case an unknown id gives an empty result.
bool WaitForWork(uint64_t realTimeoutMs) { return Engine::Instance().WaitForWork(realTimeoutMs); }

size_t PendingBrowserWork() { return Engine::Instance().PendingBrowserWork(); }

std::optional<std::string> EvaluateScript(int browserId, const std::string& script, uint64_t realTimeoutMs) {
    return Engine::Instance().EvaluateScript(browserId, script, realTimeoutMs);
}

std::string Url(int browserId) {
    std::shared_ptr<ViewBrowser> b = Engine::Instance().Find(browserId);
    return b ? b->CommittedUrl() : std::string();
}

std::vector<int> BrowserIds() { return Engine::Instance().BrowserIds(); }

std::vector<Popup> Popups() { return Engine::Instance().Popups(); }

int ShownMenuCount() { return Engine::Instance().ShownMenuCount(); }

std::vector<MessageRecord> Messages() { return Engine::Instance().Messages(); }

std::vector<InputRecord> Inputs(int browserId) {
    std::shared_ptr<ViewBrowser> b = Engine::Instance().Find(browserId);
    return b ? b->Inputs() : std::vector<InputRecord>();
}

Picture WindowPicture(int browserId) {
    std::shared_ptr<ViewBrowser> b = Engine::Instance().Find(browserId);
    if (!b) return {};
    const ViewBrowser::Picture& p = b->WindowPicture();
    // The fields are copied into the test side's own Picture, so the answer does not change with
    // later paints.
    return Picture{p.width, p.height, p.bgra};
}

Settings EngineSettings() { return Engine::Instance().GetSettings(); }

CommandLine EngineCommandLine() { return Engine::Instance().GetCommandLine(); }

void Reset() {
    // The engine stops before the records are cleared, so that nothing recorded while it stops is
    // left for the next test.
    Engine::Instance().Shutdown(false);
    Engine::Instance().ResetRecords();
}

}  // namespace browser::test
