// The program's entry steps and the start-up watchdog.
#include "Entry/Entry.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "Entry/CrashHandler.h"
#include "Entry/MainWndSource.h"
#include "Module/ModuleManager.h"
#include "Service/App/AppService.h"
#include "Service/App/IApp.h"
#include "UI/cef/ICefLoader.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "toolkit/SFileChooser.h"
#include "vk_sdk/AvSdkByVK.h"
#include "win/AudioRuntime.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/Event.h"
#include "win/MessageBox.h"
#include "win/Process.h"
#include "win/SingleInstanceLock.h"

namespace {
// Runs the client from its first check to its exit, with a second thread guarding the start-up.
// The main thread clears the audio check, the browser sub-process check and the single-instance
// lock before it starts the watchdog, then loads the modules and runs the message loop. The two
// threads share only a pair of events: one says start-up is done, the other that shut-down is
// done. If the first comes too late, the watchdog relaunches the program at most once and ends
// this process; after the second it ends the process as well.
constexpr char kTag[] = "main";
constexpr char kAudioRuntimeFile[] = "XAudio2_7.DLL";
constexpr char kNoRegisterServerLine[] = "GetProcAddress DllRegisterServer Fail";
constexpr char kAudioMissingText[] = "音频播放器没有安装，请检查后重试！";
constexpr char kAlreadyRunningText[] = "应用程序已经在运行！";
constexpr char kCaption[] = "提示";
constexpr char kLaunchOnceSwitch[] = "/LaunchOnce";
constexpr char kEnvName[] = "VKLIVE";
constexpr char kEnvLaunchOnce[] = "LaunchOnce";
constexpr char kMutexName[] = "MutexQuibra";
constexpr char kLockFailedLine[] = "single-instance lock could not be taken; going on without it";
constexpr char kWatchdogFailedLine[] = "watchdog thread cannot be created; start-up abandoned";
constexpr char kWaitLine[] = "dwWaitResult = 0x%x, passTimeMillSecs = %d";
constexpr char kCmdLine[] = "GetCommandLineA. strCmdline = %s";
constexpr char kRelaunchLine[] = "CreateProcess. ret = %d, strCmdline = %s";
constexpr char kSyntheticDevicesEnv[] = "VKLIVE_SYNTHETIC_DEVICES";
constexpr char kSyntheticDevicesFunction[] = "VKL_AddSyntheticDevices";
constexpr char kSyntheticAddedLine[] = "synthetic devices added: %s";
constexpr char kSyntheticRefusedLine[] = "synthetic devices: the media library refused some of '%s'";
constexpr char kSyntheticMissingLine[] = "synthetic devices: the media library offers none; '%s' ignored";

// The process-wide single-instance lock: held until the process ends.
std::unique_ptr<win::SingleInstanceLock>& InstanceLock() {
    // Allocated and never deleted, so no static destructor gives the lock up while the process is
    // still ending.
    static auto* lock = new std::unique_ptr<win::SingleInstanceLock>;
    return *lock;
}

// An opaque program handle.
char g_instanceTag;

struct WatchdogEvents {
    win::EventHandle startUpDone = win::CreateEvent(true, false);
    win::EventHandle shutDownDone = win::CreateEvent(true, false);
};

// Turns a start-up of more than kStartUpTimeoutMs (8000 ms) into a relaunch, and otherwise sleeps
// until shut-down is over.
void ProtectThreadProc(const WatchdogEvents& events) {
    uint64_t start = win::timeGetTime();
    uint32_t result = win::WaitForSingleObject(events.startUpDone, kStartUpTimeoutMs);
    VKLOG_INFO(kTag, kWaitLine, result, static_cast<int>(win::timeGetTime() - start));
    if (result == win::WAIT_TIMEOUT) {
        std::string cmd = win::GetCommandLine();
        VKLOG_INFO(kTag, kCmdLine, MaskLaunchToken(cmd).c_str());
        // A process that was itself started with the switch does not relaunch, so a start-up that
        // hangs each time stops after the second try. The switch also lets the new process skip
        // the instance lock, which this one may still hold.
        if (cmd.find(kLaunchOnceSwitch) == std::string::npos) {
            std::vector<std::string> argv = {win::GetModuleFileName(), kLaunchOnceSwitch};
            bool ok = win::CreateProcess(argv, nullptr);
            VKLOG_INFO(kTag, kRelaunchLine, ok ? 1 : 0, ("\"" + argv[0] + "\" " + kLaunchOnceSwitch).c_str());
        }
        win::TerminateCurrentProcess(0);
        return;
    }
    win::WaitForSingleObject(events.shutDownDone, win::INFINITE);
    win::TerminateCurrentProcess(0);
}
}  // namespace

uint32_t TestXAudio() {
    std::string program = win::GetModuleFileName();
    // With no slash in the path, rfind gives npos and npos + 1 wraps to 0, leaving the bare file
    // name. "/opt/app/client" gives "/opt/app/XAudio2_7.DLL".
    std::string path = program.substr(0, program.rfind('/') + 1) + kAudioRuntimeFile;
    uint32_t lastError = 0;
    auto runtime = win::AudioRuntime::Load(path, &lastError);
    if (!runtime) return lastError;
    if (!runtime->FindRegisterServer(&lastError)) {
        VKLOG_INFO(kTag, "%s", kNoRegisterServerLine);
        return lastError;
    }
    // Zero and positive results both count as registered; only a negative one reports lastError.
    if (runtime->RegisterServer(&lastError) >= 0) return 0;
    return lastError;
}

int AddSyntheticDevicesFromEnvironment() {
    const std::string kinds = win::GetEnvironmentVariable(kSyntheticDevicesEnv).value_or("");
    if (kinds.empty()) return 0;
    // Looked up rather than linked: a program whose media library offers no synthetic devices still starts.
    using AddFn = int (*)(const char*);
    auto add = reinterpret_cast<AddFn>(dlsym(RTLD_DEFAULT, kSyntheticDevicesFunction));
    if (add == nullptr) {
        VKLOG_ERROR(kTag, kSyntheticMissingLine, kinds.c_str());
        return -1;
    }
    const int added = add(kinds.c_str());
    if (added < 0) {
        VKLOG_ERROR(kTag, kSyntheticRefusedLine, kinds.c_str());
        return -1;
    }
    VKLOG_INFO(kTag, kSyntheticAddedLine, kinds.c_str());
    return added;
}

// Answers 1 when the audio runtime fails, another instance runs or the watchdog cannot start, and
// 0 for a browser sub-process or a normal end.
int VkLiveMain() {
    (void)NS_VelkanliveSdk::GetAvSdkByVK();  // the process-wide adapter exists before this point
    srand(static_cast<unsigned>(win::WallMs()));

    if (TestXAudio() != 0) {
        win::MessageBox(0, kAudioMissingText, kCaption, win::MB_ICONERROR);
        return 1;
    }

    ICefLoader* cef = Get<ICefLoader>();
    // Must come before the instance lock: a sub-process reaching that step could be taken for a
    // second client.
    if (cef && cef->ExecuteProcess()) return 0;

    auto* app = dynamic_cast<AppService*>(Get<IApp>());
    if (app) {
        app->PreLoad(&g_instanceTag);
        app->SetMainWndSource(&MainWndHandleFromRegistry);
    }

    std::string cmd = win::GetCommandLine();
    EnvLaunchOnce = win::GetEnvironmentVariable(kEnvName).value_or("") == kEnvLaunchOnce;
    if (cmd.find(kLaunchOnceSwitch) == std::string::npos && !EnvLaunchOnce) {
        win::SingleInstanceLock::Result result;
        InstanceLock() = win::SingleInstanceLock::Create(kMutexName, &result);
        if (result == win::SingleInstanceLock::Result::AlreadyExists) {
            win::MessageBox(0, kAlreadyRunningText, kCaption, win::MB_ICONERROR);
            return 1;
        }
        if (result == win::SingleInstanceLock::Result::Failed) VKLOG_ERROR(kTag, "%s", kLockFailedLine);
    }

    win::OutputDebugStringA(MaskLaunchToken(cmd).c_str());

    // The crash filter stays the client's for the whole run.
    if (InstallCrashHandler()) DisableSetUnhandledExceptionFilter();

    // The thread's lambda holds its own reference, so the events live as long as either thread
    // uses them.
    auto events = std::make_shared<WatchdogEvents>();
    // Started after the message boxes above, so time a user spends on them does not count towards
    // the limit. From here on every path must reach the join, because destroying a joinable
    // std::thread ends the program.
    std::unique_ptr<std::thread> watchdog = win::StartThread([events] { ProtectThreadProc(*events); });
    if (!watchdog) {
        VKLOG_ERROR(kTag, "%s", kWatchdogFailedLine);
        return 1;
    }
    std::this_thread::yield();

    // SQLite accepts this setting only before it is initialised, so it precedes the module
    // loading.
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);

    AddSyntheticDevicesFromEnvironment();
    ModuleManager::LoadAll();
    // The open-file dialogs of the run show the toolkit's own chooser.
    toolkit::RegisterFileChooser();
    if (cef) cef->InitCef();
    if (app) app->OnStartUp();
    // Set before the message loop, which may run for hours; only the steps up to here are timed.
    win::SetEvent(events->startUpDone);

    if (app) {
        app->Run();
        app->OnQuit();
    }
    ModuleManager::Free();
    // Closed after the modules are freed, so that their teardown can still log.
    ShutdownClientLog();

    win::SetEvent(events->shutDownDone);
    std::this_thread::yield();
    watchdog->join();  // the watchdog ends the process; only a test's terminate hook lets it return
    return 0;
}
