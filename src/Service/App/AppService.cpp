// Folders, log start, toolkit start-up, message loop, quit and idle dispatch of the program.
#include "Service/App/AppService.h"

#include <json/json.h>

#include <vector>

#include "Module/ModuleManager.h"
#include "Service/App/ISoUILoader.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Thread/DispWnd.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "toolkit/SApplication.h"
#include "win/Message.h"
#include "win/Process.h"

namespace {
constexpr char kTag[] = "app";
constexpr char kVersionLine[] = "version:%s HASH:VER_HASH time:VER_TIME";
constexpr char kEnvironmentLine[] = "environment info:\n log dir:%s\n app dir:%s\n work dir:%s\n temp dir:%s";
constexpr char kStartUpLine[] = "on start up";
constexpr char kStartUpSuccessLine[] = "on start up success";
constexpr char kQuitLine[] = "app quit shutdown:%d";
constexpr char kQuitLoopLine[] = "app quit shutdown quit msg loop:%d";
constexpr char kDocumentsSub[] = "QuibraLive/";
constexpr char kUiResSub[] = "uires/";
constexpr char kEmoticonSub[] = "emoticon/";
constexpr char kGiftSub[] = "gift/";
constexpr char kLogSub[] = "log/";
constexpr char kBodyKey[] = "body";
constexpr char kYtxLogSub[] = "ytx_log/";
constexpr char kWbssLogSub[] = "wbsslog/";
constexpr char kCefLogSub[] = "cef/";
constexpr char kConfigSub[] = "config/";
// Bounds the drain in Quit, so a queue that keeps refilling cannot hold it up.
constexpr int kMaxDroppedMessages = 51;
constexpr int kQuitPosts = 3;
constexpr char kPcVersionPath[] = "/learn/app/clientapi/live/queryPcverByMaxVerno.do";
constexpr int kPcVersionTimeoutSec = 15;

// Keeps the trailing slash: "C:/live/app.exe" gives "C:/live/". A path without a forward slash
// gives an empty string.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A message removed from the queue without running it: a posted task record is freed, not leaked.
void DiscardMessage(const win::MSG& msg) {
    // Only a task message marked kPosted has its lParam deleted as a Task; other messages are
    // dropped with their parameters untouched.
    if (msg.message == DispWnd::kTaskMessage && msg.wParam == DispWnd::kPosted) {
        delete reinterpret_cast<DispWnd::Task*>(msg.lParam);
    }
}

// "D:/work" becomes "D:/work/", "D:/" stays as it is and an empty string becomes "/".
std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}
}  // namespace

void AppService::Load() { http_ = Get<IHttpClient>(); }

std::string AppService::GetVersion() { return GetAppVersion(); }

void AppService::PreLoad(void* instance) {
    instance_ = instance;
    loader_ = Get<ISoUILoader>();

    tempDir_ = win::GetTempPath();
    appDir_ = FolderOf(win::GetModuleFileName());
    workDir_ = WithSlash(win::GetCurrentDirectory());
    // Later folders build on earlier ones, so the order counts: appDir_ "C:/live/" gives
    // "C:/live/uires/" here and "C:/live/uires/emoticon/" next. The resource folders are not
    // created, unlike the config, log and document folders.
    uiResDir_ = appDir_ + kUiResSub;
    emoticonDir_ = uiResDir_ + kEmoticonSub;
    giftDir_ = uiResDir_ + kGiftSub;
    configDir_ = appDir_ + kConfigSub;
    FileUtil::MakesureDirExist(configDir_);
    logDir_ = appDir_ + kLogSub;
    FileUtil::MakesureDirExist(logDir_);
    ytxLogDir_ = logDir_ + kYtxLogSub;
    FileUtil::MakesureDirExist(ytxLogDir_);
    wbssLogDir_ = logDir_ + kWbssLogSub;
    FileUtil::MakesureDirExist(wbssLogDir_);
    cefLogDir_ = logDir_ + kCefLogSub;
    FileUtil::MakesureDirExist(cefLogDir_);
    documentDir_ = WithSlash(win::GetDocumentsFolder()) + kDocumentsSub;
    FileUtil::MakesureDirExist(documentDir_);

    // Comes after the log folder has been ensured and before the first log lines, which report the
    // folders just built.
    InitClientLog(logDir_);
    VKLOG_INFO(kTag, kVersionLine, GetAppVersion().c_str());
    VKLOG_INFO(kTag, kEnvironmentLine, logDir_.c_str(), appDir_.c_str(), workDir_.c_str(), tempDir_.c_str());
}

void AppService::OnStartUp() {
    // The result is not used; GetApp is asked below, and again in Run, whether there is an
    // application. The start-up event fires either way.
    if (loader_) loader_->LoadApp(instance_);
    VKLOG_INFO(kTag, "%s", kStartUpLine);
    StartUpEvent();
    // Joined after the start-up event, so this object's idle dispatch begins once the event's
    // handlers have returned.
    if (loader_ && loader_->GetApp()) loader_->GetApp()->GetMsgLoop()->AddIdleHandler(this);
    VKLOG_INFO(kTag, "%s", kStartUpSuccessLine);
}

int AppService::Run() {
    // Without an application there is no loop to run, and the result is 0 at once.
    if (!loader_ || !loader_->GetApp()) return 0;
    return loader_->GetApp()->Run();
}

void AppService::OnQuit() {
    if (quitEventFired_) return;
    // Set before firing, so a handler that calls OnQuit again returns at once.
    quitEventFired_ = true;
    QuitEvent();
}

bool AppService::OnIdle() {
    // Walks a copy because a handler may call AddIdle or RemoveIdle, which change the set. A
    // handler added during a pass is first called in the next one.
    std::vector<toolkit::IIdleHandler*> handlers(idleHandlers_.begin(), idleHandlers_.end());
    bool more = false;
    for (toolkit::IIdleHandler* handler : handlers) {
        // No early exit: each handler gets its turn, and one true among them makes the whole
        // answer true.
        if (handler->OnIdle()) more = true;
    }
    return more;
}

void AppService::AddIdle(toolkit::IIdleHandler* handler) {
    // The set absorbs a second add of the same pointer, so one RemoveIdle is enough. The handler
    // stays owned by its caller.
    if (handler) idleHandlers_.insert(handler);
}

int AppService::RemoveIdle(toolkit::IIdleHandler* handler) { return static_cast<int>(idleHandlers_.erase(handler)); }

void AppService::SetMainWndSource(std::function<win::HWND()> source) { mainWndSource_ = std::move(source); }

win::HWND AppService::GetMainWndHandle() { return mainWndSource_ ? mainWndSource_() : nullptr; }

bool AppService::IsQuit() {
    // No application counts as quit, so the answer is also true before LoadApp has made one.
    if (!loader_ || !loader_->GetApp()) return true;
    return !loader_->GetApp()->GetMsgLoop()->IsRunning();
}

void AppService::Quit() {
    VKLOG_INFO(kTag, kQuitLine, quit_ ? 1 : 0);
    if (quit_) return;
    // Set before the queue is touched, so a repeated call only writes the log line, then with 1
    // instead of 0.
    quit_ = true;

    win::MSG msg;
    // PeekMessage and the thread id below both refer to the calling thread, so Quit must run on
    // the thread of the message loop. At most 51 messages are removed, and tasks among them are
    // freed without being run.
    for (int i = 0; i < kMaxDroppedMessages && win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE); ++i) {
        DiscardMessage(msg);
    }
    toolkit::SMessageLoop* loop = loader_ && loader_->GetApp() ? loader_->GetApp()->GetMsgLoop() : nullptr;
    if (loop) loop->Quit();
    // Posted after the drain, which would otherwise remove these messages too. A nested loop that
    // takes one still leaves two in the queue.
    for (int i = 0; i < kQuitPosts; ++i) win::PostThreadMessage(win::GetCurrentThreadId(), win::WM_QUIT, 0, 0);
    if (loop) loop->Quit();
    VKLOG_INFO(kTag, kQuitLoopLine, loop && loop->IsRunning() ? 1 : 0);
}

void AppService::QueryPcVersion(PcVersionCallback done) {
    // Falls back to a fresh lookup when Load has not found the client or has not run yet.
    IHttpClient* http = http_ ? http_ : Get<IHttpClient>();
    if (!http) {
        // Here the callback runs before QueryPcVersion returns, with code 1 and empty texts.
        if (done) done(1, "", "", "");
        return;
    }
    IUserSession* session = Get<IUserSession>();
    base::Url url;
    url.SetPath(kPcVersionPath);
    url.AddParam(base::UrlParam("platform", "2", false));
    // Holds its own copy of the callback and nothing of this object, so the reply does not depend
    // on either still being there.
    auto onReply = [done](int code, Json::Value& reply) {
        if (!done) return;
        if (code != 0) {
            done(code, "", "", "");
            return;
        }
        // The end pointer leaves out the terminating zero: sizeof is 5, the key has 4 characters.
        // The object test comes first because find accepts only an object or null.
        const Json::Value* body = reply.isObject() ? reply.find(kBodyKey, kBodyKey + sizeof(kBodyKey) - 1) : nullptr;
        // A missing key, null, an array or an object gives an empty string; a number is turned
        // into text, so 12 gives "12".
        auto text = [body](const char* key) {
            if (!body || !body->isObject()) return std::string();
            const Json::Value& v = (*body)[key];
            return v.isConvertibleTo(Json::stringValue) && !v.isNull() ? v.asString() : std::string();
        };
        // Code 0 tells only that the request succeeded; without a usable body the three texts are
        // empty.
        done(0, text("verNo"), text("verCaption"), text("downUrl"));
    };
    http->JsonApiPost(url, "", onReply, session ? session->GetAppContext(1) : nullptr, kPcVersionTimeoutSec,
                      IHttpClient::kBodyForm);
}
