// The open-file dialog: the caller's request read, the chooser or the scripted answer asked, the buffer filled.
#include "win/FileDialog.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/TextConv.h"

namespace win {
namespace {

// Answers open-file requests from a script or a registered chooser. The caller's structure is
// copied into an OpenFileRequest, recorded, and answered by the oldest scripted entry or, with
// none queued, by the chooser. The answer must then pass the existence checks its flags ask for
// and the size check before it reaches the caller's buffer. The state is shared by the whole
// process and read or changed under its mutex.
struct State {
    std::mutex mutex;
    OpenFileChooser chooser;
    std::deque<std::optional<std::wstring>> scripted;
    std::vector<OpenFileRequest> calls;
    DWORD lastError = 0;
};

State& Shared() {
    static State state;
    return state;
}

// Each string is skipped with its ending L'\0', and an empty label ends the list:
// "Text\0*.txt\0\0" moves p by 5, then by 6, and gives one pair. A null pointer gives no pairs.
std::vector<std::pair<std::wstring, std::wstring>> ReadFilters(const wchar_t* p) {
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    while (p && *p) {
        std::wstring label = p;
        p += label.size() + 1;
        std::wstring patterns = p;
        p += patterns.size() + 1;
        pairs.emplace_back(std::move(label), std::move(patterns));
    }
    return pairs;
}

bool IsFile(const std::wstring& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(base::WideToUtf8(path)), ec);
}

bool ParentExists(const std::wstring& path) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(base::WideToUtf8(path)).parent_path();
    // A bare file name has no parent part and passes.
    return parent.empty() || std::filesystem::is_directory(parent, ec);
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
    State& s = Shared();
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return 0;
    OpenFileRequest request;
    request.owner = ofn->hwndOwner;
    request.filters = ReadFilters(ofn->lpstrFilter);
    request.filterIndex = ofn->nFilterIndex;
    request.maxFile = ofn->nMaxFile;
    request.flags = ofn->Flags;
    if (ofn->lpstrTitle) request.title = ofn->lpstrTitle;

    std::optional<std::wstring> answer;
    OpenFileChooser chooser;
    // Tells a scripted cancel, which is an empty answer, from an empty script, so that a cancel
    // does not fall through to the chooser.
    bool scripted = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.calls.push_back(request);
        s.lastError = 0;
        if (!s.scripted.empty()) {
            answer = std::move(s.scripted.front());
            s.scripted.pop_front();
            scripted = true;
        } else {
            chooser = s.chooser;
        }
    }
    // Called with the mutex released: a chooser that calls back into these functions would
    // otherwise block on the lock its own thread holds.
    if (!scripted && chooser) answer = chooser(request);
    if (!answer) return 0;
    if ((ofn->Flags & OFN_FILEMUSTEXIST) && !IsFile(*answer)) return 0;
    if ((ofn->Flags & OFN_PATHMUSTEXIST) && !ParentExists(*answer)) return 0;
    // The ending L'\0' needs a place too: with nMaxFile 10 a path of 9 characters fits and one of
    // 10 does not.
    if (answer->size() + 1 > ofn->nMaxFile) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.lastError = FNERR_BUFFERTOOSMALL;
        return 0;
    }
    answer->copy(ofn->lpstrFile, answer->size());
    ofn->lpstrFile[answer->size()] = L'\0';
    return 1;
}

DWORD CommDlgExtendedError() {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    return Shared().lastError;
}

void SetOpenFileChooser(OpenFileChooser chooser) {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    Shared().chooser = std::move(chooser);
}

namespace test {

void ScriptOpenFile(std::optional<std::wstring> path) {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    Shared().scripted.push_back(std::move(path));
}

std::vector<OpenFileRequest> OpenFileCalls() {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    return Shared().calls;
}

// The registered chooser stays in place.
void ResetOpenFile() {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    Shared().scripted.clear();
    Shared().calls.clear();
    Shared().lastError = 0;
}

}  // namespace test
}  // namespace win
