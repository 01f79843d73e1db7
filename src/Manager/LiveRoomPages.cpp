// The platform's school and agreement pages in their named web windows, and the full-screen viewer of the room.
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Org/Employee.h"
#include "Service/Org/IOrg.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/QueMainWnd.h"
#include "UI/View/IRoomView.h"
#include "UI/cef/WebPageHosts.h"
#include "Util/Log.h"
#include "base/Url.h"
#include "whiteboard/IDoc.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogNoPageWnd = "page window %s could not be made";
constexpr const char* kLogNoPageHost = "page window %s opened without a page: no web host for the environment";
constexpr const char* kLogNoViewer = "the full-screen viewer could not be made";

// A page of the platform's application web host and the web window that shows it.
struct ProtoPage {
    // Name the window is created and found under, so each page has a window of its own.
    const char* window;
    const char* path;
};
constexpr ProtoPage kSchoolPage{"schoolProto", "/app/static/xuetang.html"};
constexpr ProtoPage kTesseraPage{"tesseraProto", "/app/static/userRules.html"};
constexpr ProtoPage kLivePage{"liveProto", "/app/static/index.html"};
// Already holds the question mark, since OpenProtoPage joins its parts without adding separators.
constexpr const char* kEmployeeQuery = "?umId=";

}  // namespace

// Finds or makes the named window and loads host, path and query into it. The query must arrive
// complete and escaped: "/app/static/xuetang.html" with "?umId=" and id "E12" becomes
// "/app/static/xuetang.html?umId=E12" after the host.
void LiveRoomManager::OpenProtoPage(const char* window, const char* path, const std::string& query) {
    const ConfigStore* global = svc_.config ? svc_.config->GlobalStore() : nullptr;
    const std::string base = WebPageBase(global);
    if (!svc_.wndManager) return;
    const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
    QueMainWnd* wnd = IWndManager::GetOrCreate<QueMainWnd>(svc_.wndManager, owner, window);
    if (!wnd) {
        VKLOG_ERROR(kTag, kLogNoPageWnd, window);
        return;
    }
    // Tested after the window exists, so a missing host leaves the window open without a page and
    // a warning in the log.
    if (base.empty()) {
        VKLOG_WARN(kTag, kLogNoPageHost, window);
        return;
    }
    wnd->OpenUrl(base + path + query);
}

void LiveRoomManager::OpenSchoolProtoPage() {
    thread_.Check();
    const Employee* employee = svc_.org ? svc_.org->GetCurEmployee() : nullptr;
    // Without a current employee the page still opens, with an empty umId.
    const std::string id = employee ? employee->empId : std::string();
    OpenProtoPage(kSchoolPage.window, kSchoolPage.path, kEmployeeQuery + base::Url::Escape(id));
}

void LiveRoomManager::OpenTesseraProtoPage() {
    thread_.Check();
    OpenProtoPage(kTesseraPage.window, kTesseraPage.path, "");
}

void LiveRoomManager::OpenLiveProtoPage() {
    thread_.Check();
    OpenProtoPage(kLivePage.window, kLivePage.path, "");
}

void LiveRoomManager::OpenFullScreenViewer() {
    ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.wndManager) return;
    // Looked up before creating, so the destroy handler below is added once per window and not at
    // each opening.
    FullScreenViewerWnd* viewer = IWndManager::Find<FullScreenViewerWnd>(svc_.wndManager);
    if (!viewer) {
        viewer = IWndManager::GetOrCreate<FullScreenViewerWnd>(svc_.wndManager);
        if (!viewer) {
            VKLOG_ERROR(kTag, "%s", kLogNoViewer);
            return;
        }
        // Once it is gone the shared page is drawn for the main window again.
        const base::WeakToken::Ref alive = alive_.Token();
        // The viewer can outlive the manager, so the token is tested before the document service
        // is used.
        viewer->destroyHandlers += [this, alive] {
            if (alive.IsValid() && svc_.doc) svc_.doc->Render();
        };
    }
    if (m_pMainWnd) {
        // Stays null when nobody presents; the seats are then updated with an empty list, which
        // leaves no old views behind.
        IChatRoom::VideoSeqs* seats = nullptr;
        if (!LiveAnchorId(*room).empty() && svc_.chatRoom) {
            seats = svc_.chatRoom->GetVideoSeqs(false);
            // The list asked for with true is only the fallback for a missing or empty first one.
            if (!seats || seats->empty()) seats = svc_.chatRoom->GetVideoSeqs(true);
        }
        m_pMainWnd->Seats().UpdateVideoViews(seats ? *seats : IChatRoom::VideoSeqs());
    }
    // Runs for a viewer already open as well, so it takes over the present room's caption and id.
    viewer->SetAppInfo(room->appCaption, room->roomId);
}
