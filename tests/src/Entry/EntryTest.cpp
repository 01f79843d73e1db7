/*
 * Runs VkLiveMain inside the test process and checks its exit code, its order of steps, its
 * message boxes and what it would have spawned or ended. The fixture builds a throw-away program
 * folder, registers the modules and replaces process creation and termination with hooks that only
 * record. A test sets the static hooks of the probe and the browser double before calling the
 * entry, since they fire from within it, and compares the shared EntryTrace afterwards. The hang
 * tests put the entry on a second thread and drive it with a manual clock.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <thread>

#include "Entry/CrashHandler.h"
#include "Entry/Entry.h"
#include "Manager/WndManager.h"
#include "Module/ModuleManager.h"
#include "Service/App/AppService.h"
#include "Service/Config/ConfigService.h"
#include "UI/SoUILoader.h"
#include "base/TextConv.h"
#include "src/Entry/EntryDoubles.h"
#include "support/SourcePaths.h"
#include "support/TempDir.h"
#include "vk_sdk/AvSdkByVK.h"
#include "win/AudioRuntime.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/ExceptionFilter.h"
#include "win/MessageBox.h"
#include "win/Process.h"
#include "win/SingleInstanceLock.h"
#include "win/Window.h"

namespace {

// Registers a module under the type of its interface, not of its class, so a double takes the
// place of the real module for whoever asks for that interface.
template <class Impl>
void AddRow() {
    ModuleManager::Register(typeid(typename Impl::Interface), &Impl::InstanceRow, &Impl::ModuleRow, &Impl::ExistsRow);
}

// False for a missing path as well as for a plain file, so a negative check means that no folder
// was made there.
bool IsDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs the entry in-process: a program in a temporary folder, the real start-up modules in their row order, doubles
// for the browser and the session, and the process's spawn and termination recorded instead of done.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = tmp.Path() + "/P/vklive";
        std::filesystem::create_directories(tmp.Path() + "/P");
        std::filesystem::create_directories(tmp.Path() + "/rt");
        win::test::SetModuleFileName(program);
        win::test::SetCommandLineArgs({program});
        // The runtime and documents folders point into the temporary folder too, so a run neither
        // reads nor writes the user's own.
        setenv("XDG_RUNTIME_DIR", (tmp.Path() + "/rt").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (tmp.Path() + "/docs").c_str(), 1);
        // A value inherited from the shell could turn on LaunchOnce and change the outcome of the
        // instance check.
        unsetenv("VKLIVE");
        win::test::SetCreateProcessHook([this](const std::vector<std::string>& argv) {
            std::lock_guard<std::mutex> lock(mutex);
            spawned.push_back(argv);
            return true;
        });
        // The hook returns, unlike a real termination, so the entry runs on after it and can still
        // hand back its exit code. It may be called from the watchdog's thread, hence the lock and
        // the notification.
        win::test::SetTerminateHook([this](int code) {
            std::lock_guard<std::mutex> lock(mutex);
            EntryTrace::Add("Terminate" + std::to_string(code));
            terminations.push_back(code);
            changed.notify_all();
        });
        win::test::ResetAudioRuntime();
        win::test::ClearMessageBoxes();
        // The trace is static and outlives a test, so the steps of the one before must go.
        EntryTrace::Steps().clear();

        // The order of the rows matters: the window test relies on the main window being closed by
        // a row ahead of the probe's when the quit event fires.
        AddRow<WndManager>();
        AddRow<AppService>();
        AddRow<ConfigService>();
        AddRow<UserSessionDouble>();
        AddRow<CefLoaderDouble>();
        AddRow<EntryProbe>();
        AddRow<SoUILoader>();
    }
    void TearDown() override {
        ModuleManager::Free();
        win::test::ResetProcess();
        win::test::ResetAudioRuntime();
        // These hooks are static and often capture a test's locals by reference, so one left in
        // place would reach into a finished test. The default onStartUp has to come back as well,
        // because its Quit is what ends an ordinary run.
        CefLoaderDouble::subProcess = false;
        CefLoaderDouble::onExecuteProcess = nullptr;
        EntryProbe::onLoad = nullptr;
        EntryProbe::onStartUp = [](IApp* app) { app->Quit(); };
        EntryProbe::onQuit = nullptr;
    }
    // Counts terminations since SetUp, so one that came before the call is seen too. The ten
    // seconds are real time even under a manual clock; false means they ran out.
    bool WaitForTerminations(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return terminations.size() >= n; });
    }
    // A copy taken without the trace's lock, so call it once the entry has returned.
    std::vector<std::string> Steps() const { return EntryTrace::Steps(); }
    std::string LogDir() const { return tmp.Path() + "/P/log/"; }
    bool DebugLineContains(const std::string& text) const {
        for (const auto& line : capture.Strings())
            if (base::WideToUtf8(line).find(text) != std::string::npos) return true;
        return false;
    }

    vktest::TempDir tmp;
    std::string program;
    ModuleManager::TestScope scope;
    win::DebugOutputCapture capture;
    // Guards spawned and terminations, which the hooks fill while the test's thread may be reading
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> spawned;
    std::vector<int> terminations;
};

TEST_F(EntryTest, NormalRunFollowsTheStepOrderAndEndsWithExitZero) {
    bool lockHeldDuringLoad = false;
    bool foldersMadeBeforeLoad = false;
    // Load runs in the middle of the entry, so asking for the same named lock here and getting
    // AlreadyExists shows that the entry is holding it.
    EntryProbe::onLoad = [&] {
        win::SingleInstanceLock::Result r;
        auto other = win::SingleInstanceLock::Create("MutexQuibra", &r);
        lockHeldDuringLoad = r == win::SingleInstanceLock::Result::AlreadyExists;
        foldersMadeBeforeLoad = IsDir(LogDir());
    };
    bool logMissingAtBrowserCheck = false;
    CefLoaderDouble::onExecuteProcess = [&] { logMissingAtBrowserCheck = !IsDir(LogDir()); };

    EXPECT_EQ(VkLiveMain(), 0);

    EXPECT_EQ(win::test::AudioRuntimeLoads(), std::vector<std::string>{tmp.Path() + "/P/XAudio2_7.DLL"});
    EXPECT_TRUE(logMissingAtBrowserCheck);
    EXPECT_TRUE(foldersMadeBeforeLoad);
    EXPECT_TRUE(lockHeldDuringLoad);
    // Terminate0 comes last: a normal run also ends through process termination, after the modules
    // are released.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"ExecuteProcess", "Load", "InitCef", "StartUpEvent", "QuitEvent",
                                                 "UnLoad", "Release", "Terminate0"}));
    EXPECT_TRUE(spawned.empty());
    EXPECT_TRUE(win::test::MessageBoxes().empty());
    EXPECT_NE(NS_VelkanliveSdk::GetAvSdkByVK(), nullptr);
    EXPECT_FALSE(EnvLaunchOnce);
}

TEST_F(EntryTest, TheCrashFilterIsInstalledAndKeptAfterTheInstanceCheck) {
    bool filterKeptDuringLoad = false;
    // The second call tries to remove the filter. Getting CrashHandler back shows which filter was
    // in force, and it is tried only if the lock is already on.
    EntryProbe::onLoad = [&] {
        filterKeptDuringLoad =
            win::IsUnhandledExceptionFilterLocked() && win::SetUnhandledExceptionFilter(nullptr) == &CrashHandler;
    };
    EXPECT_EQ(VkLiveMain(), 0);
    EXPECT_TRUE(filterKeptDuringLoad);
}

TEST_F(EntryTest, QuitEventClosesTheWindowsBeforeTheModulesAreFreed) {
    // The program's UI resources beside it: the main window is built from its layouts.
    std::filesystem::create_directory_symlink(vktest::SourceRoot() + "/resources", tmp.Path() + "/P/uires");
    win::HWND main = nullptr;
    EntryProbe::onStartUp = [&](IApp* app) {
        main = app->GetMainWndHandle();
        app->Quit();
    };
    // Starts as true so that the test fails if the quit hook never runs.
    bool windowAliveAtQuitEvent = true;
    EntryProbe::onQuit = [&] { windowAliveAtQuitEvent = win::IsWindow(main); };
    EXPECT_EQ(VkLiveMain(), 0);
    ASSERT_NE(main, nullptr);
    // The registry (an earlier row) closed the main window in its quit handler, before the probe's ran.
    EXPECT_FALSE(windowAliveAtQuitEvent);
    EXPECT_FALSE(win::IsWindow(main));
    auto steps = Steps();
    auto quit = std::find(steps.begin(), steps.end(), "QuitEvent");
    auto unload = std::find(steps.begin(), steps.end(), "UnLoad");
    // Exactly one QuitEvent also means that the iterator compared below points at a real step.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "QuitEvent"), 1);
    EXPECT_LT(quit, unload);
}

TEST_F(EntryTest, AudioRuntimeOutcomes) {
    struct Case {
        win::AudioRuntime::Script script;
        uint32_t lastError;
        int exitCode;
    };
    const Case cases[] = {
        {win::AudioRuntime::Script::Missing, 0, 1},
        {win::AudioRuntime::Script::NoRegisterServer, 0, 1},
        {win::AudioRuntime::Script::RegisterFails, 5, 1},
    };
    // The cases can share one fixture because each run stops before the browser check and leaves
    // no step or folder behind; only the message boxes need clearing.
    for (const auto& c : cases) {
        win::test::ClearMessageBoxes();
        win::test::ScriptAudioRuntime(c.script, c.lastError);
        EXPECT_EQ(VkLiveMain(), c.exitCode);
        auto boxes = win::test::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "音频播放器没有安装，请检查后重试！");
        EXPECT_EQ(boxes[0].caption, "提示");
        EXPECT_EQ(boxes[0].type, win::MB_ICONERROR);
        EXPECT_FALSE(IsDir(LogDir()));
    }
    EXPECT_TRUE(Steps().empty());
}

// The same failed registration with last error 5 ends the program in the test above; with 0 it
// counts as no failure, and the library is still freed once.
TEST_F(EntryTest, RegistrationFailingWithLastErrorZeroGoesOn) {
    win::test::ScriptAudioRuntime(win::AudioRuntime::Script::RegisterFails, 0);
    EXPECT_EQ(VkLiveMain(), 0);
    EXPECT_TRUE(win::test::MessageBoxes().empty());
    EXPECT_EQ(win::test::AudioRuntimeFrees(), 1);
}

TEST_F(EntryTest, BrowserSubProcessExitsZeroBeforeAnyFolderIsMade) {
    CefLoaderDouble::subProcess = true;
    EXPECT_EQ(VkLiveMain(), 0);
    EXPECT_EQ(Steps(), std::vector<std::string>{"ExecuteProcess"});
    EXPECT_FALSE(IsDir(LogDir()));
    EXPECT_FALSE(IsDir(tmp.Path() + "/P/config/"));
}

struct InstanceCase {
    std::vector<std::string> args;
    const char* env;  // VKLIVE, or null
    int exitCode;
};

// Names go by position, so a case added to or moved in the list below needs the same change here;
// an index past the array's end would read outside it.
std::string InstanceCaseName(const ::testing::TestParamInfo<InstanceCase>& info) {
    static const char* const kNames[] = {"Plain",           "LaunchOnceSwitch", "LaunchOnceInsideAnArgument",
                                         "LowerCaseSwitch", "EnvLaunchOnce",    "EnvLowerCase",
                                         "EnvWithBlank"};
    return kNames[info.index];
}

class SecondInstanceTest : public EntryTest, public ::testing::WithParamInterface<InstanceCase> {};

TEST_P(SecondInstanceTest, SecondInstanceExitsUnlessLaunchOnce) {
    const InstanceCase& c = GetParam();
    win::SingleInstanceLock::Result r;
    // Held until the test ends, this lock plays the instance that is already running.
    auto first = win::SingleInstanceLock::Create("MutexQuibra", &r);
    ASSERT_NE(first, nullptr);
    std::vector<std::string> args = {program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    win::test::SetCommandLineArgs(args);
    if (c.env) setenv("VKLIVE", c.env, 1);

    EXPECT_EQ(VkLiveMain(), c.exitCode);

    auto boxes = win::test::MessageBoxes();
    if (c.exitCode == 1) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "应用程序已经在运行！");
        EXPECT_EQ(boxes[0].caption, "提示");
        EXPECT_EQ(boxes[0].type, win::MB_ICONERROR);
        EXPECT_TRUE(IsDir(LogDir()));  // the folders and the log come first
        EXPECT_EQ(Steps(), std::vector<std::string>{"ExecuteProcess"});
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    unsetenv("VKLIVE");
}

// The switch is found anywhere inside an argument, so a/LaunchOnceb counts, but its case must
// match. The variable must equal LaunchOnce as a whole: a trailing blank is enough to give exit
// code 1.
INSTANTIATE_TEST_SUITE_P(Cases, SecondInstanceTest,
                         ::testing::Values(InstanceCase{{}, nullptr, 1}, InstanceCase{{"/LaunchOnce"}, nullptr, 0},
                                           InstanceCase{{"-x", "a/LaunchOnceb"}, nullptr, 0},
                                           InstanceCase{{"/launchonce"}, nullptr, 1}, InstanceCase{{}, "LaunchOnce", 0},
                                           InstanceCase{{}, "launchonce", 1}, InstanceCase{{}, "LaunchOnce ", 1}),
                         InstanceCaseName);

TEST_F(EntryTest, EnvironmentLaunchOnceSetsTheProcessFlag) {
    setenv("VKLIVE", "LaunchOnce", 1);
    EXPECT_EQ(VkLiveMain(), 0);
    EXPECT_TRUE(EnvLaunchOnce);
    unsetenv("VKLIVE");
}

TEST_F(EntryTest, HungStartUpIsRelaunchedOnceWithLaunchOnceAndEnds) {
    win::ScopedManualClock clock(0);
    EntryProbe::onLoad = [] { win::SleepMs(9000); };
    int exitCode = -1;
    // The entry needs its own thread: its Load sleeps on the manual clock until this thread
    // advances it.
    std::thread ui([&] { exitCode = VkLiveMain(); });
    ASSERT_TRUE(clock->WaitForBlocked(2));  // the watchdog's wait and the hanging Load
    // One millisecond short of the watchdog's limit: at 7999 nothing may happen, and the next step
    // to 8000 sets it off while Load sleeps until 9000.
    clock->Advance(7999);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(terminations.empty());
    }
    clock->Advance(1);
    ASSERT_TRUE(WaitForTerminations(1));
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(spawned.size(), 1u);
        // The added switch lets the new process past the instance check even if the hung one still
        // holds the lock.
        EXPECT_EQ(spawned[0], (std::vector<std::string>{program, "/LaunchOnce"}));
        EXPECT_EQ(terminations, std::vector<int>{0});
    }
    clock->Advance(1000);  // the hang ends; in a real process nothing would run any more
    ui.join();
    EXPECT_EQ(exitCode, 0);
    // 0x102 is WAIT_TIMEOUT: the watchdog's wait ran out and was not ended by a finished start-up.
    EXPECT_TRUE(DebugLineContains("dwWaitResult = 0x102, passTimeMillSecs = 8000"));
}

// A process that already carries the switch is ended but starts no successor, which keeps a
// start-up that hangs each time from relaunching for ever.
TEST_F(EntryTest, HungStartUpOfARelaunchedProcessIsNotRelaunchedAgain) {
    win::test::SetCommandLineArgs({program, "/LaunchOnce"});
    win::ScopedManualClock clock(0);
    EntryProbe::onLoad = [] { win::SleepMs(9000); };
    std::thread ui([&] { VkLiveMain(); });
    ASSERT_TRUE(clock->WaitForBlocked(2));
    clock->Advance(8000);
    ASSERT_TRUE(WaitForTerminations(1));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(spawned.empty());
        EXPECT_EQ(terminations, std::vector<int>{0});
    }
    // Brings the clock to 9000 so that Load wakes; without it the join would never return.
    clock->Advance(1000);
    ui.join();
}

TEST_F(EntryTest, WatchdogThatCannotStartGivesExitOne) {
    // The watchdog's is the first thread the entry starts, so a single failure hits it, after the
    // browser check and before the modules load.
    win::test::FailNextThreadStarts(1);
    EXPECT_EQ(VkLiveMain(), 1);
    EXPECT_EQ(Steps(), std::vector<std::string>{"ExecuteProcess"});  // no module loaded
    EXPECT_TRUE(DebugLineContains("[ERROR]"));
    EXPECT_TRUE(DebugLineContains("watchdog thread cannot be created"));
}

// The first four characters after the scheme stay readable: -token/abcdef becomes -tok and three
// stars, whatever the length of the rest. A line without the scheme, or with nothing after it, is
// unchanged.
TEST(LaunchToken, CommandLineMasksEverythingAfterTheScheme) {
    EXPECT_EQ(MaskLaunchToken("/p/vklive vklive://-token/abcdef"), "/p/vklive vklive://-tok***");
    EXPECT_EQ(MaskLaunchToken("/p/vklive /LaunchOnce"), "/p/vklive /LaunchOnce");
    EXPECT_EQ(MaskLaunchToken("/p/vklive vklive://"), "/p/vklive vklive://");
}

}  // namespace
