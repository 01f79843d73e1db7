// The start-up benchmark's bare program: the client's libraries, its log in the folder the first argument names,
// the toolkit application with its render factory, and one blank host window of the login window's size, shown. Its
// message loop draws the window's first frame (the toolkit's "first frame drawn" line) and runs until the process
// is ended.
#include <clocale>

#include "Util/Log.h"
#include "toolkit/SApplication.h"
#include "toolkit/SComponents.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/ToolkitLog.h"
#include "win/WindowState.h"

namespace {

constexpr char kTag[] = "soui";
constexpr char kRenderLib[] = "render-gdi.dll";
constexpr char kAppName[] = "bare";
constexpr int kWidth = 332;  // the login window's layout size
constexpr int kHeight = 454;

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (argc < 2) return 2;
    InitClientLog(argv[1]);
    toolkit::SetLogSink([](toolkit::LogLevel, const std::string& text) { VKLOG_TEXT(kLogInfo, kTag, text); });
    toolkit::ComponentCreator render = toolkit::SComponents::Find(kRenderLib);
    if (!render) return 1;
    toolkit::SApplication app(render().render, nullptr, kAppName);
    toolkit::SHostWnd wnd;
    if (!wnd.Create(nullptr, 0, 0, kWidth, kHeight)) return 1;
    wnd.ShowWindow(win::SW_SHOW);
    return app.Run();
}
