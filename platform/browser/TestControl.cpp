// Test controls over the engine state.
#include "browser/TestControl.h"

#include "browser/Engine.h"

namespace browser::test {

void SetPageProgram(const std::string& url, PageProgram program) {
    Engine::Instance().SetPageProgram(url, std::move(program));
}

void ClearPagePrograms() { Engine::Instance().ClearPagePrograms(); }

bool RunInPage(int browserId, PageProgram program) {
    return Engine::Instance().RunInPage(browserId, std::move(program));
}

bool WaitForQuiet(uint64_t realTimeoutMs) { return Engine::Instance().WaitForQuiet(realTimeoutMs); }

size_t PendingBrowserWork() { return Engine::Instance().PendingBrowserWork(); }

void PaintWithSize(int browserId, int width, int height) {
    BrowserPtr b = Engine::Instance().FindBrowser(browserId);
    if (!b) return;
    b->SetPaintSizeOverride(width, height);
    b->Invalidate(PET_VIEW);
}

uint32_t PaintColor(int browserId) {
    BrowserPtr b = Engine::Instance().FindBrowser(browserId);
    return b ? b->GetPaintColor() : 0;
}

std::string Document(int browserId) {
    BrowserPtr b = Engine::Instance().FindBrowser(browserId);
    return b ? b->GetDocument() : std::string();
}

std::string Url(int browserId) {
    BrowserPtr b = Engine::Instance().FindBrowser(browserId);
    return b ? b->GetCommittedUrl() : std::string();
}

std::vector<int> BrowserIds() { return Engine::Instance().BrowserIds(); }

std::vector<Popup> Popups() { return Engine::Instance().Popups(); }

int ShownMenuCount() { return Engine::Instance().ShownMenuCount(); }

std::vector<MessageRecord> Messages() { return Engine::Instance().Messages(); }

std::vector<InputRecord> Inputs(int browserId) {
    BrowserPtr b = Engine::Instance().FindBrowser(browserId);
    return b ? b->Inputs() : std::vector<InputRecord>();
}

Settings EngineSettings() { return Engine::Instance().GetSettings(); }

CommandLine EngineCommandLine() { return Engine::Instance().GetCommandLine(); }

void Reset() {
    Engine::Instance().Shutdown();
    Engine::Instance().ResetRecords();
}

}  // namespace browser::test
