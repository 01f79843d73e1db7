/*
 * Runs the application service inside a temporary program folder and checks its paths, log, idle
 * dispatch, start-up, quit and main window. The fixture points the module path, working directory
 * and environment at that folder before it fetches the service, and frees the modules before it
 * undoes this. Tests that start the program call PreLoad before OnStartUp, then read the outcome
 * from getters, counters and captured debug output. The environment and the module registry belong
 * to the whole process, so each test relies on the cleanup of the one before it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Entry/MainWndSource.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/App/AppService.h"
#include "Service/App/ISoUILoader.h"
#include "Service/Thread/DispWnd.h"
#include "UI/MainWnd.h"
#include "base/TextConv.h"
#include "support/SourcePaths.h"
#include "support/TempDir.h"
#include "toolkit/SApplication.h"
#include "win/DebugOutput.h"
#include "win/Process.h"

namespace {

// Symbolic links are followed, and a path that is missing or cannot be read counts as no folder.
bool IsDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A program placed in a temporary folder, with its own documents and temporary folders.
class AppServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = tmp.Path() + "/P/";
        std::filesystem::create_directories(program);
        win::test::SetModuleFileName(program + "vklive");
        win::test::SetCurrentDirectory(tmp.Path() + "/work");
        setenv("XDG_DOCUMENTS_DIR", (tmp.Path() + "/docs").c_str(), 1);
        // The old value is copied into a string because the setenv below may invalidate the
        // pointer getenv returned.
        if (const char* old = getenv("TMPDIR")) oldTmpDir = old;
        setenv("TMPDIR", (tmp.Path() + "/t").c_str(), 1);
        app = static_cast<AppService*>(Get<IApp>());
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override {
        ModuleManager::Free();
        win::test::ResetProcess();
        unsetenv("XDG_DOCUMENTS_DIR");
        // The next test's temporary folders go where this one's did not: TMPDIR names a folder removed with it.
        if (oldTmpDir.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", oldTmpDir.c_str(), 1);
        }
    }
    bool DebugLineContains(const std::string& text) const {
        for (const auto& line : capture.Strings())
            if (base::WideToUtf8(line).find(text) != std::string::npos) return true;
        return false;
    }
    // Counts lines rather than occurrences, so two matches within one line count once.
    int DebugLinesContaining(const std::string& text) const {
        auto lines = capture.Strings();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::wstring& l) {
            return base::WideToUtf8(l).find(text) != std::string::npos;
        }));
    }

    vktest::TempDir tmp;
    std::string oldTmpDir;
    std::string program;
    win::DebugOutputCapture capture;
    AppService* app = nullptr;
};

TEST_F(AppServiceTest, PreLoadBuildsTheFoldersAndStartsTheLog) {
    // The address of program merely stands for the instance; it is checked only by getting the
    // same pointer back from GetInstance.
    app->PreLoad(&program);
    const std::string t = tmp.Path();
    EXPECT_EQ(app->GetAppDir(), program);
    EXPECT_EQ(app->GetWorkDir(), t + "/work/");
    EXPECT_EQ(app->GetTempDir(), t + "/t/");
    EXPECT_EQ(app->GetDocumentDir(), t + "/docs/QuibraLive/");
    EXPECT_EQ(app->GetUiResDir(), program + "uires/");
    EXPECT_EQ(app->GetEmoticonDir(), program + "uires/emoticon/");
    EXPECT_EQ(app->GetGiftDir(), program + "uires/gift/");
    EXPECT_EQ(app->GetLogDir(), program + "log/");
    EXPECT_EQ(app->GetYtxLogDir(), program + "log/ytx_log/");
    EXPECT_EQ(app->GetWbssLogDir(), program + "log/wbsslog/");
    EXPECT_EQ(app->GetCefLogDir(), program + "log/cef/");
    EXPECT_EQ(app->GetConfigDir(), program + "config/");
    EXPECT_EQ(app->GetInstance(), &program);
    EXPECT_EQ(app->GetVersion(), "5.3.4.138");
    for (const std::string& dir : {app->GetLogDir(), app->GetYtxLogDir(), app->GetWbssLogDir(), app->GetCefLogDir(),
                                   app->GetConfigDir(), app->GetDocumentDir()}) {
        EXPECT_TRUE(IsDir(dir)) << dir;
    }
    // PreLoad creates the folders for logs, configuration and documents, but only names the
    // resource folder, which stays absent if the program came without it.
    EXPECT_FALSE(IsDir(app->GetUiResDir()));
    EXPECT_TRUE(DebugLineContains("[app][AppService::PreLoad] version:5.3.4.138 HASH:VER_HASH time:VER_TIME"));
    EXPECT_TRUE(DebugLineContains("environment info:\n log dir:" + program + "log/\n app dir:" + program +
                                  "\n work dir:" + t + "/work/\n temp dir:" + t + "/t/"));
    bool logFile = false;
    for (const auto& entry : std::filesystem::directory_iterator(app->GetLogDir()))
        if (entry.is_regular_file()) logFile = true;
    EXPECT_TRUE(logFile);
}

// The count goes up before the action runs, so an action can tell its first call from later ones.
// Returning true asks for another idle round.
class CountingIdle : public toolkit::IIdleHandler {
public:
    bool OnIdle() override {
        ++calls;
        if (action) action();
        return answer;
    }
    int calls = 0;
    bool answer = false;
    std::function<void()> action;
};

TEST_F(AppServiceTest, IdleSetKeepsOneEntryAndHandlersMayChangeItDuringADispatch) {
    CountingIdle a, b, c;
    // Adding the same handler twice and adding null leave one entry, hence one call, and the
    // removals return 1 and then 0.
    app->AddIdle(&a);
    app->AddIdle(&a);
    app->AddIdle(nullptr);
    EXPECT_FALSE(app->OnIdle());
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(app->RemoveIdle(&a), 1);
    EXPECT_EQ(app->RemoveIdle(&a), 0);

    app->AddIdle(&a);
    app->AddIdle(&b);
    b.answer = true;
    // The handler removes itself and adds another in the middle of a dispatch. That round must
    // still reach b, and the next one must run b and c but no longer a.
    a.action = [&] {
        app->RemoveIdle(&a);
        app->AddIdle(&c);
    };
    EXPECT_TRUE(app->OnIdle());  // b asked for more
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(c.calls, 0);  // added during the dispatch: runs from the next one on
    app->OnIdle();
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 2);
    EXPECT_EQ(c.calls, 1);
}

TEST_F(AppServiceTest, QuitTwiceLogsBothQuitsTheLoopOnceAndFreesDroppedTasks) {
    app->PreLoad(&program);
    app->OnStartUp();
    DispWnd* disp = DispWnd::Create();
    ASSERT_NE(disp, nullptr);
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> weak = witness;
    bool ran = false;
    // The task's lambda owns a share of witness. Once the local share is reset, the weak pointer
    // expires only when the task record itself is deleted.
    auto* task = new DispWnd::Task{[&ran, witness](void*) { ran = true; }, nullptr, std::source_location::current()};
    CountingIdle quitter;
    quitter.action = [&] {
        // A later idle round must not post the same task again, since the record may already have
        // been freed.
        if (quitter.calls > 1) return;
        // Posting before Quit leaves the task waiting in the queue when the loop is told to end,
        // which is the case where it must be freed without being run.
        win::PostMessage(disp->hwnd(), DispWnd::kTaskMessage, DispWnd::kPosted, reinterpret_cast<win::LPARAM>(task));
        EXPECT_FALSE(app->IsQuit());
        app->Quit();
        app->Quit();
    };
    witness.reset();
    app->AddIdle(&quitter);
    // Run returns only because the idle handler calls Quit from inside the loop.
    app->Run();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(weak.expired());  // the dropped task record was freed
    EXPECT_TRUE(app->IsQuit());
    // The first Quit logs shutdown:0 and the second shutdown:1, yet the message loop is told to
    // quit just once.
    EXPECT_EQ(DebugLinesContaining("app quit shutdown:0"), 1);
    EXPECT_EQ(DebugLinesContaining("app quit shutdown:1"), 1);
    EXPECT_EQ(DebugLinesContaining("app quit shutdown quit msg loop:"), 1);
    win::DestroyWindow(disp->hwnd());
}

TEST_F(AppServiceTest, StartUpFiresTheEventOnceAndQuitEventFiresOnce) {
    app->PreLoad(&program);
    int startUps = 0, quits = 0;
    app->StartUpEvent += [&] { ++startUps; };
    app->QuitEvent += [&] { ++quits; };
    app->OnStartUp();
    EXPECT_EQ(startUps, 1);
    EXPECT_TRUE(DebugLineContains("[app][AppService::OnStartUp] on start up"));
    EXPECT_TRUE(DebugLineContains("on start up success"));
    ASSERT_NE(Get<ISoUILoader>()->GetApp(), nullptr);
    app->OnQuit();
    app->OnQuit();
    EXPECT_EQ(quits, 1);
}

TEST_F(AppServiceTest, MainWindowHandleCreatesAndRegistersTheMainWindowOnce) {
    // The program's UI resources beside it: the main window is built from its layouts.
    std::filesystem::create_directory_symlink(vktest::SourceRoot() + "/resources", program + "uires");
    // The toolkit's components, as the module registry's load makes them.
    dynamic_cast<IModule*>(Get<ISoUILoader>())->Load();
    app->PreLoad(&program);
    // The source is set before the first request for the handle, because that request is what
    // creates the window.
    app->SetMainWndSource(&MainWndHandleFromRegistry);
    app->OnStartUp();
    win::HWND first = app->GetMainWndHandle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(app->GetMainWndHandle(), first);
    IWndManager* registry = Get<IWndManager>();
    const WndEntry* entry = registry->FindWnd(IWndManager::KeyOf<MainWnd>());
    ASSERT_NE(entry, nullptr);
    // Closing destroys the window and takes its entry out of the registry, so entry must not be
    // used after this.
    entry->wnd->Close();
    EXPECT_FALSE(win::IsWindow(first));
    EXPECT_EQ(registry->FindWnd(IWndManager::KeyOf<MainWnd>()), nullptr);
}

}  // namespace
