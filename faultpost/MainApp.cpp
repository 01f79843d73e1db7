// Toolkit set-up and tear-down around the crash report dialog.
#include "MainApp.h"

#include <unistd.h>

#include "CrashReportDlg.h"
#include "Trace.h"
#include "toolkit/SApplication.h"
#include "toolkit/SComponents.h"
#include "toolkit/SNotifyCenter.h"
#include "toolkit/SResProviderFiles.h"
#include "toolkit/SSkinScrollbar.h"
#include "widgets/SEditEx.h"
#include "win/Window.h"

namespace {

// Brings the toolkit up for one modal dialog and takes it down again. ShowCrashDialog drives it:
// SetUp builds the host window, the component factories, the application and the resources in that
// order and stops at the first required part that fails, then the dialog runs and its text is
// copied to userText_. TearDown follows on every way out, after a half-finished SetUp too.
// SetExePath has to come first, because the working folder and the resource folder both derive
// from exeDir_.
constexpr char kHostClass[] = "SOUIHOST";
constexpr char kRenderLib[] = "render-gdi.dll";
constexpr char kImgDecoderName[] = "imgdecoder-gdip";
constexpr char kSysResourceLib[] = "soui-sys-resource.dll";
constexpr char kUiDef[] = "uidef:xml_init";
constexpr char kEditEx[] = "editex";
constexpr char kVScrollbar[] = "vscrollbar";
constexpr char kSetUpFailed[] = "crash dialog set-up failed: %s";
constexpr int kSent = 1;

win::LRESULT HostProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; }

}  // namespace

MainApp& MainApp::Instance() {
    static MainApp app;
    return app;
}

void MainApp::SetExePath(const std::string& exePath) {
    std::string path = exePath.substr(0, 1024);
    // "/opt/app/faultpost" gives "/opt/app"; a bare "faultpost" gives an empty exeDir_, and SetUp
    // then leaves the working folder as it is.
    size_t cut = path.find_last_of("/\\");
    exeDir_ = cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool MainApp::SetUp(void* instance) {
    steps_.clear();
    // Initialising OLE has no meaning here; the step keeps its place.
    steps_.push_back("ole");
    if (!exeDir_.empty() && ::chdir(exeDir_.c_str()) == 0) steps_.push_back("chdir");
    host_ = win::CreateWindowEx(win::HWND_MESSAGE, HostProc);
    if (!host_) {
        Trace(kSetUpFailed, "host window");
        return false;
    }
    steps_.push_back("host window");
    toolkit::ComponentCreator makeRender = toolkit::SComponents::Find(kRenderLib);
    toolkit::ComponentCreator makeDecoder = toolkit::SComponents::Find(std::string(kImgDecoderName) + ".dll");
    if (makeRender) render_ = makeRender().render;
    if (makeDecoder) decoder_ = makeDecoder().decoder;
    if (!render_ || !decoder_) {
        Trace(kSetUpFailed, "components");
        return false;
    }
    // The render factory decodes pictures through the same drawing layer as the decoder.
    steps_.push_back("components");
    app_ = std::make_unique<toolkit::SApplication>(render_, instance, kHostClass);
    steps_.push_back("application");
    app_->RegisterWindowClass<SEditEx>(kEditEx);
    app_->RegisterSkinClass(kVScrollbar, [] { return std::make_shared<toolkit::SSkinVScrollbar>(); });
    steps_.push_back("classes");
    notifyCenter_ = std::make_unique<toolkit::SNotifyCenter>();
    steps_.push_back("notify center");
    // The system resources are the toolkit's built-in ones; without that component the toolkit's defaults serve.
    toolkit::ComponentCreator sysRes = toolkit::SComponents::Find(kSysResourceLib);
    // Optional, unlike the steps around it: a missing component or an empty load only leaves this
    // step out of steps_.
    if (sysRes && app_->LoadSystemNamedResource(sysRes().resources) > 0) steps_.push_back("system resources");
    auto provider = std::make_shared<toolkit::SResProviderFiles>();
    const std::string resDir = exeDir_ + "/" + kResourceFolder;
    if (!provider->Init(resDir) || !provider->HasResource("uidef", "xml_init")) {
        Trace(kSetUpFailed, resDir.c_str());
        return false;
    }
    resources_ = provider;
    app_->AddResProvider(provider, kUiDef);
    steps_.push_back("resources");
    return true;
}

// Each member may still be null here, since SetUp can stop halfway. The application goes before
// the render factory it was built with.
void MainApp::TearDown() {
    if (host_ && win::IsWindow(host_)) win::DestroyWindow(host_);
    host_ = nullptr;
    notifyCenter_.reset();
    app_.reset();
    resources_.reset();
    decoder_.reset();
    render_.reset();
}

bool MainApp::ShowCrashDialog() {
    // A destructor does the clean-up so that the early return and an exception from the dialog
    // also reach TearDown.
    struct CleanUp {
        MainApp* app;
        ~CleanUp() { app->TearDown(); }
    } cleanUp{this};
    if (!SetUp(nullptr)) return false;
    int code = 0;
    {
        CrashReportDlg dlg;
        if (observer_) observer_(dlg);
        code = dlg.DoModal(nullptr);
        // The text must be read before the block ends and destroys the dialog. On any other code
        // userText_ keeps its earlier value, so callers go by the returned bool.
        if (code == kSent) userText_ = dlg.GetText();
    }
    return code == kSent;
}
