// The whiteboard's set-up and its page frames: the courseware service is configured from the platform settings and
// the signed-in user; every rendered page leaves the library's threads through one post to the UI thread, which
// draws the newest page into the room's view and, during a push-stream presentation, into the capture window.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/RoomCourseware.h"
#include "Manager/Room/RoomServices.h"
#include "Manager/WbssShareWnd.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/BitmapWnd.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/SecretMask.h"
#include "net/CaFileSettings.h"
#include "whiteboard/IDoc.h"
#include "whiteboard/IDocNetwork.h"

namespace {

const char kTag[] = "LiveRoomManager";
const char kEnvKey[] = "server.quibra.env";
const char kHostKey[] = "server.quibra.app.host";
const char kPortKey[] = "server.quibra.app.port";
const char kSchemeKey[] = "server.quibra.app.scheme";
const char kProxyKey[] = "server.quibra.app.proxy";
const char kHttpEnv[] = "stg5";
const char kHttp[] = "http";
const char kHttps[] = "https";
const char kPlatformCode[] = "66";
const char kLoadingImage[] = "soui/image/wbss_loading.png";
const char kLogStart[] = "wbss Start Initialize: url:%s, proxy:%s";
const char kLogEnd[] = "wbss Initialize  end";
const char kLogFailed[] = "wbss Initialize code:%d  error:%s";
const char kPostName[] = "WbssFrame";

// The courseware service's parameters.
enum WbssParam { kParamBaseUrl = 0, kParamProxy = 1, kParamSid = 3, kParamEnv = 4, kParamOs = 5 };

// The page buffers of the loaded courseware objects, by object. The library keeps a frame callback as long as it likes
// (a set-up that completes after the controller unloaded registers one late), so a callback finds its object's buffer
// here and never touches an object that is gone.
std::mutex gSinksMutex;
std::map<const void*, std::shared_ptr<void>> gSinks;

}  // namespace

// The page waiting for the UI thread: the buffer the library rendered it into, handed over on the library's threads
// and taken by the UI thread to draw; `pending` says one post is on its way.
struct RoomCourseware::WbssPages {
    std::mutex mutex;
    WbssPage page;
    int width = 0;
    int height = 0;
    bool pending = false;
    ITrd* trd = nullptr;  // null: pages are not posted (not loaded)
    base::WeakToken::Ref alive;
};

std::shared_ptr<RoomCourseware::WbssPages> RoomCourseware::MakeWbssPages() { return std::make_shared<WbssPages>(); }

RoomCourseware::RoomCourseware(IRoomHost& host) : host_(host), wbssPages_(MakeWbssPages()) {}

RoomCourseware::~RoomCourseware() = default;

void RoomCourseware::Load() { BindWbssFrames(true); }

void RoomCourseware::UnLoad() { BindWbssFrames(false); }

void RoomCourseware::BindWbssFrames(bool on) {
    thread_.Check();
    {
        std::lock_guard<std::mutex> lock(wbssPages_->mutex);
        wbssPages_->trd = on ? host_.Services().trd : nullptr;
        wbssPages_->alive = on ? alive_.Token() : base::WeakToken::Ref();
    }
    {
        std::lock_guard<std::mutex> lock(gSinksMutex);
        if (on) {
            gSinks[this] = wbssPages_;
        } else {
            gSinks.erase(this);
        }
    }
    if (on) return;
    // The library outlives the controller: no page may reach it once it is unloaded.
    if (host_.Services().doc) host_.Services().doc->RemoveFrameCallback(WbssFrameSink{this});
    m_pWbssShareWnd.reset();
}

void RoomCourseware::EnsureWbssShareWnd() {
    thread_.Check();
    if (!m_pWbssShareWnd) m_pWbssShareWnd = std::make_unique<WbssShareWnd>();
}

void RoomCourseware::InitializeWbss() {
    thread_.Check();
    if (!host_.Services().doc || !host_.Services().docNetwork) return;
    ConfigStore* settings = host_.Services().config ? host_.Services().config->GlobalStore() : nullptr;
    auto read = [settings](const char* key) { return settings ? settings->Find(key, "") : std::string(); };
    const std::string env = read(kEnvKey);
    const std::string host = read(kHostKey);
    const std::string port = read(kPortKey);
    std::string scheme = read(kSchemeKey);
    const std::string proxy = read(kProxyKey);
    if (scheme.empty()) scheme = env == kHttpEnv ? kHttp : kHttps;
    const std::string baseUrl = scheme + "://" + host + (port.empty() ? std::string() : ":" + port);
    const SessionUserInfo* user = host_.Services().userSession ? &host_.Services().userSession->GetUserInfo() : nullptr;

    host_.Services().docNetwork->SetParam(kParamBaseUrl, baseUrl);
    host_.Services().docNetwork->SetParam(kParamProxy, proxy);
    host_.Services().docNetwork->SetParam(kParamSid, user ? user->sid : std::string());
    host_.Services().docNetwork->SetServerTime(
        host_.Services().timer ? static_cast<int64_t>(host_.Services().timer->GetServerTimeStamp()) : 0);
    host_.Services().docNetwork->SetParam(kParamEnv, env);
    host_.Services().docNetwork->SetParam(kParamOs, kPlatformCode);
    // The extra CA file the client trusts (empty: the system's certificates only).
    host_.Services().docNetwork->SetParam(net::kCoursewareCaFileParam, read(net::kClientCaFileKey));
    VKLOG_INFO(kTag, kLogStart, baseUrl.c_str(), base::MaskProxy(proxy).c_str());

    // The completion runs on a library thread (or at once): it only calls the library and logs.
    VKLiveWbss::IDoc* doc = host_.Services().doc;
    std::string loadingImage;
    if (host_.Services().app) {
        loadingImage = host_.Services().app->GetUiResDir();
        if (!loadingImage.empty() && loadingImage.back() != '/') loadingImage += '/';
        loadingImage += kLoadingImage;
    }
    host_.Services().docNetwork->Init(user ? user->userDir : std::string(),
                                      [doc, loadingImage, sink = WbssFrameSink{this}](int code, std::string text) {
                                          VKLOG_INFO(kTag, "%s", kLogEnd);
                                          if (code != 0) {
                                              VKLOG_INFO(kTag, kLogFailed, code, text.c_str());
                                              return;
                                          }
                                          doc->SetLoadingImage(loadingImage);
                                          doc->AddFrameCallback(sink);
                                      });
}

void RoomCourseware::WbssFrameSink::operator()(int width, int height, void* pixels) const {
    // Pixels that live only for the call: the page is copied into a buffer of its own.
    if (!pixels || width <= 0 || height <= 0) return;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    std::shared_ptr<uint8_t[]> copy(new uint8_t[bytes]);
    std::memcpy(copy.get(), pixels, bytes);
    TakePage(width, height, std::move(copy));
}

void RoomCourseware::WbssFrameSink::TakePage(int width, int height, const WbssPage& page) const {
    // Any thread: the page replaces the one waiting, and one post at a time carries the newest to the UI.
    if (!page || width <= 0 || height <= 0) return;
    std::shared_ptr<WbssPages> pages;
    {
        std::lock_guard<std::mutex> lock(gSinksMutex);
        auto it = gSinks.find(self);
        if (it == gSinks.end()) return;  // unloaded: the object may be gone
        pages = std::static_pointer_cast<WbssPages>(it->second);
    }
    WbssPage replaced = page;  // the page no post took, let go outside the lock
    ITrd* trd = nullptr;
    base::WeakToken::Ref alive;
    {
        std::lock_guard<std::mutex> lock(pages->mutex);
        if (!pages->trd) return;
        pages->page.swap(replaced);
        pages->width = width;
        pages->height = height;
        if (pages->pending) return;
        pages->pending = true;
        trd = pages->trd;
        alive = pages->alive;
    }
    RoomCourseware* owner = self;
    const bool posted = trd->Post(
        ITrd::kUiThread,
        [owner, pages, alive](void*) {
            if (!alive.IsValid()) {
                std::lock_guard<std::mutex> lock(pages->mutex);
                pages->pending = false;
                return;
            }
            owner->DrawWbssPage();
        },
        nullptr);
    if (!posted) {
        VKLOG_ERROR(kTag, "%s: the UI thread took no task", kPostName);
        std::lock_guard<std::mutex> lock(pages->mutex);
        pages->pending = false;
    }
}

void RoomCourseware::DrawWbssPage() {
    thread_.Check();
    WbssPages& pages = *wbssPages_;
    WbssPage page;
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(pages.mutex);
        pages.pending = false;
        page.swap(pages.page);
        width = pages.width;
        height = pages.height;
    }
    if (!page || width <= 0 || height <= 0) return;
    BitmapWnd* big = host_.View() ? host_.View()->Seats().GetBigView() : nullptr;
    if (!big || !big->IsInputEnabled()) return;
    const uint8_t* pixels = page.get();
    if (FullScreenViewerWnd* viewer = IWndManager::Find<FullScreenViewerWnd>(host_.Services().wndManager)) {
        viewer->DrawFrame(1, width, height, pixels);
    } else {
        big->SetFrame(width, height, pixels);
    }
    const int share = host_.Services().av ? host_.Services().av->GetShareState(true) : AV_SHARE_EXIT_OK;
    if (m_pWbssShareWnd && (share == AV_SHARE_BOARD_OK || (share == AV_SHARE_DOC_OK && m_docShareMode == 0)))
        m_pWbssShareWnd->Draw(width, height, pixels);
}
