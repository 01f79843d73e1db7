// Browser start-up and the external message pump.
#include "UI/cef/CefLoader.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "UI/cef/CefAppHanler.h"
#include "Util/Log.h"
#include "browser/Api.h"
#include "net/CaFileSettings.h"
#include "win/Process.h"

namespace {

constexpr char kTag[] = "cef";
constexpr char kInitLine[] = "CefInitialize retVal:%d";
constexpr char kProductVersion[] = "VelkanQuibra Quibra Android Windows";
constexpr char kLogFile[] = "debug.log";
constexpr char kResourcesSub[] = "web/";
constexpr char kLocalesSub[] = "web/locales";
// Remote debugging lets any local program drive pages that hold the user's session: off unless configured.
constexpr char kKeyRemoteDebugPort[] = "browser.remoteDebugPort";
// The HTTP service's extra CA file, trusted by page loads too.
constexpr const char* kKeyCaFile = net::kClientCaFileKey;

}  // namespace

// What pump tasks and timers reach on thread 0; they hold it weakly, so none outlives the loader.
struct CefLoader::PumpState {
    ITimer* timer = nullptr;
    uint64_t timerId = 0;

    void Work(int64_t delayMs, const std::weak_ptr<PumpState>& self) {
        if (delayMs <= 0 || !timer) {
            browser::cef_do_message_loop_work();
            return;
        }
        if (timerId != 0) timer->KillTimer(timerId);
        timerId = timer->SetOnceTimer(static_cast<int>(delayMs), [self](uint64_t) {
            std::shared_ptr<PumpState> state = self.lock();
            if (!state) return;
            state->timerId = 0;
            browser::cef_do_message_loop_work();
        });
    }
};

CefLoader::CefLoader() : pump_(std::make_shared<PumpState>()) {}

CefLoader::~CefLoader() {
    if (appHandler_) appHandler_->SetLoader(nullptr);
    if (pump_->timer && pump_->timerId) pump_->timer->KillTimer(pump_->timerId);
}

void CefLoader::EnsureAppHandler() {
    if (appHandler_) return;
    appHandler_ = std::make_shared<CefAppHanler>();
    appHandler_->SetLoader(this);
}

bool CefLoader::ExecuteProcess() {
    EnsureAppHandler();
    IApp* app = Get<IApp>();
    mainArgs_.instance = app ? app->GetInstance() : nullptr;
    mainArgs_.argv = win::GetCommandLineArgs();
    return browser::cef_execute_process(mainArgs_, appHandler_, nullptr) >= 0;
}

void CefLoader::InitCef() {
    EnsureAppHandler();
    if (mainArgs_.argv.empty()) mainArgs_.argv = win::GetCommandLineArgs();
    app_ = Get<IApp>();
    if (app_) app_->AddIdle(this);
    trd_ = Get<ITrd>();
    uiThread_ = std::this_thread::get_id();
    pump_->timer = Get<ITimer>();

    settings_ = browser::Settings{};
    settings_.single_process = true;
    settings_.no_sandbox = true;
    settings_.external_message_pump = true;
    settings_.product_version = kProductVersion;
    if (app_) {
        settings_.log_file = app_->GetCefLogDir() + kLogFile;
        settings_.resources_dir_path = app_->GetUiResDir() + kResourcesSub;
        settings_.locales_dir_path = app_->GetUiResDir() + kLocalesSub;
    }
    if (IConfig* config = Get<IConfig>()) {
        ConfigStore* global = config->GlobalStore();
        settings_.remote_debugging_port = global->GetInt(kKeyRemoteDebugPort, 0);
        settings_.extra_ca_file = global->Find(kKeyCaFile, "");
    }
    int ok = browser::cef_initialize(mainArgs_, settings_, appHandler_, nullptr);
    VKLOG_INFO(kTag, kInitLine, ok ? 1 : 0);
}

int CefLoader::RunMessageLoop() {
    browser::cef_run_message_loop();
    return 0;
}

bool CefLoader::OnIdle() {
    browser::cef_do_message_loop_work();
    return false;
}

void CefLoader::SchedulePumpWork(int64_t delayMs) {
    if (!trd_) return;
    // A later pump asked for on thread 0 itself (the engine asks at the end of each pump, the idle pass's too) only
    // sets the timer: a posted task would end the loop's idleness, the idle pass would pump and ask again, and the
    // loop would never wait while the engine has a timeout pending.
    if (delayMs > 0 && pump_->timer && std::this_thread::get_id() == uiThread_) {
        pump_->Work(delayMs, pump_);
        return;
    }
    std::weak_ptr<PumpState> weak = pump_;
    trd_->Post(
        ITrd::kUiThread,
        [weak, delayMs](void*) {
            if (std::shared_ptr<PumpState> state = weak.lock()) state->Work(delayMs, weak);
        },
        nullptr);
}

uint64_t CefLoader::PendingTimerId() const { return pump_->timerId; }
