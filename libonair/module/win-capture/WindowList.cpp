// The capturable windows, walked from the desktop's first top-level window.
#include "module/win-capture/WindowList.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "base/TextConv.h"
#include "common/ObsExt.h"
#include "win/DesktopWindow.h"
#include "win/WindowState.h"

namespace win_capture {
namespace {

// Builds the list of windows a user can pick for capture. ListCaptureWindows walks the desktop's
// children, drops those that fail IsCandidate, swaps application frames for the foreign child they
// host, and passes the rest to AddWindowListItem. That function finds the owning executable,
// filters out this process and the system processes, and adds an item whose name joins three
// escaped parts with colons. No state is kept between calls.
constexpr char kFrameClass[] = "ApplicationFrameWindow";
constexpr char kUnknown[] = "unknown";
constexpr char kExeSuffix[] = ".exe";
const char* const kSystemProcesses[] = {"applicationframehost", "shellexperiencehost", "winstore.app", "searchui"};
constexpr int kClassNameSize = 256;

std::string ClassNameOf(win::HWND window) {
    char name[kClassNameSize] = {};
    return win::GetClassName(window, name, sizeof(name)) > 0 ? std::string(name) : std::string();
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 can be,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsSystemProcess(const std::string& executable) {
    for (const char* name : kSystemProcesses)
        if (EqualNoCase(std::string(name) + kExeSuffix, executable)) return true;
    return false;
}

// Accepts visible, unminimised windows that are neither tool windows nor children and have a
// client area; a zero width or height leaves nothing to capture.
bool IsCandidate(win::HWND window) {
    if (!win::IsWindowVisible(window) || win::IsIconic(window)) return false;
    if (win::GetWindowExStyle(window) & win::WS_EX_TOOLWINDOW) return false;
    if (win::GetWindowStyle(window) & win::WS_CHILD) return false;
    win::RECT client;
    if (!win::GetClientRect(window, &client)) return false;
    return client.right - client.left != 0 && client.bottom - client.top != 0;
}

win::DWORD ProcessOf(win::HWND window) {
    // Stays 0 if the call yields no process, which GetWindowProcessName reports as "unknown".
    win::DWORD pid = 0;
    win::GetWindowThreadProcessId(window, &pid);
    return pid;
}

// The first child of a frame that belongs to another process than the frame, or the frame itself.
win::HWND FrameStandIn(win::HWND frame) {
    const win::DWORD framePid = ProcessOf(frame);
    for (win::HWND child = win::GetWindow(frame, win::GW_CHILD); child != nullptr;
         child = win::GetWindow(child, win::GW_HWNDNEXT)) {
        if (ProcessOf(child) != framePid) return child;
    }
    return frame;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text; otherwise the "#" in "#22" would be found again
    // and the loop would never end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// The "#" pass must come first: "a#b:c" becomes "a#22b#3Ac", while the other order would escape
// the "#" of "#3A" as well and give "#223A".
std::string EncodeItemPart(const std::string& text) { return ReplaceAll(ReplaceAll(text, "#", "#22"), ":", "#3A"); }

bool GetWindowProcessName(win::HWND window, std::string* name) {
    const win::DWORD pid = ProcessOf(window);
    if (pid == static_cast<win::DWORD>(getpid())) return false;
    *name = kUnknown;
    if (pid == 0) return true;
    // Which executable owns the window: /proc answers on Linux.
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char target[PATH_MAX] = {};
    // readlink writes no terminator, so the string is built from the returned length. When the
    // link cannot be read, the name stays "unknown" and the window is still listed.
    const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    if (length <= 0) return true;
    std::string path(target, static_cast<size_t>(length));
    const size_t slash = path.find_last_of('/');
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

void AddWindowListItem(obs_property_t* list, win::HWND window) {
    std::string executable;
    if (!GetWindowProcessName(window, &executable) || IsSystemProcess(executable)) return;
    const std::string title = base::WideToUtf8(win::GetWindowText(window));
    const std::string item =
        EncodeItemPart(title) + ":" + EncodeItemPart(ClassNameOf(window)) + ":" + EncodeItemPart(executable);
    obs_property_list_add_void(list, item.c_str(), window);
}

void ListCaptureWindows(obs_property_t* list) {
    for (win::HWND window = win::GetWindow(win::GetDesktopWindow(), win::GW_CHILD); window != nullptr;
         window = win::GetWindow(window, win::GW_HWNDNEXT)) {
        if (!IsCandidate(window)) continue;
        // A frame window belongs to a host process, so listing it directly would show the host's
        // executable, not the application's. A frame without a foreign child is passed on as it is
        // and meets the system process filter.
        const win::HWND item = ClassNameOf(window) == kFrameClass ? FrameStandIn(window) : window;
        AddWindowListItem(list, item);
    }
}

}  // namespace win_capture
