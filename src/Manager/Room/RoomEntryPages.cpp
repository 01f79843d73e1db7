// The platform's school and agreement pages in their named web windows, and the full-screen viewer of the room.
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/Room/RoomEntry.h"
#include "Manager/Room/RoomServices.h"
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
    const char* window;
    const char* path;
};
constexpr ProtoPage kSchoolPage{"schoolProto", "/app/static/xuetang.html"};
constexpr ProtoPage kTesseraPage{"tesseraProto", "/app/static/userRules.html"};
constexpr ProtoPage kLivePage{"liveProto", "/app/static/index.html"};
// The id is appended after this prefix, so with no current employee the query is still sent, as
// "?umId=" with an empty value.
constexpr const char* kEmployeeQuery = "?umId=";

}  // namespace

// The window is fetched by its name, so a second call for the same page reuses the open window and
// loads the address into it again. The host base is worked out first but tested only after the
// window exists.
void RoomEntry::OpenProtoPage(const char* window, const char* path, const std::string& query) {
    const ConfigStore* global = host_.Services().config ? host_.Services().config->GlobalStore() : nullptr;
    const std::string base = WebPageBase(global);
    if (!host_.Services().wndManager) return;
    IRoomView* view = host_.View();
    const win::HWND owner = view ? view->GetDialogOwner() : nullptr;
    QueMainWnd* wnd = IWndManager::GetOrCreate<QueMainWnd>(host_.Services().wndManager, owner, window);
    if (!wnd) {
        VKLOG_ERROR(kTag, kLogNoPageWnd, window);
        return;
    }
    // An environment without a web host leaves the user with a window but no page. The check
    // stands before the join below because path and query alone would make an address without a
    // host.
    if (base.empty()) {
        VKLOG_WARN(kTag, kLogNoPageHost, window);
        return;
    }
    // The parts are joined without separators: the path brings its leading slash and the query its
    // question mark, as in base, then "/app/static/xuetang.html", then "?umId=7".
    wnd->OpenUrl(base + path + query);
}

void RoomEntry::OpenSchoolProtoPage() {
    thread_.Check();
    const Employee* employee = host_.Services().org ? host_.Services().org->GetCurEmployee() : nullptr;
    const std::string id = employee ? employee->empId : std::string();
    // Only the id is escaped, not the prefix. An "&" or "=" inside an id would otherwise be read
    // as part of the query's structure.
    OpenProtoPage(kSchoolPage.window, kSchoolPage.path, kEmployeeQuery + base::Url::Escape(id));
}

void RoomEntry::OpenTesseraProtoPage() {
    thread_.Check();
    OpenProtoPage(kTesseraPage.window, kTesseraPage.path, "");
}

void RoomEntry::OpenLiveProtoPage() {
    thread_.Check();
    OpenProtoPage(kLivePage.window, kLivePage.path, "");
}

void RoomEntry::OpenFullScreenViewer() {
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().wndManager) return;
    // Looking for an open viewer first keeps the destroy handler below to one per window. A
    // repeated call skips that block and only refreshes the seats and the caption.
    FullScreenViewerWnd* viewer = IWndManager::Find<FullScreenViewerWnd>(host_.Services().wndManager);
    if (!viewer) {
        viewer = IWndManager::GetOrCreate<FullScreenViewerWnd>(host_.Services().wndManager);
        if (!viewer) {
            VKLOG_ERROR(kTag, "%s", kLogNoViewer);
            return;
        }
        // Once it is gone the shared page is drawn for the main window again.
        const base::WeakToken::Ref alive = alive_.Token();
        viewer->destroyHandlers += [this, alive] {
            if (alive.IsValid() && host_.Services().doc) host_.Services().doc->Render();
        };
    }
    if (IRoomView* view = host_.View()) {
        IChatRoom::VideoSeqs* seats = nullptr;
        // Without a live anchor the pointer stays null and the main window's seats are updated
        // with an empty set. With one, the second form of the query is tried when the first gives
        // null or nothing.
        if (!host_.LiveAnchorId(*room).empty() && host_.Services().chatRoom) {
            seats = host_.Services().chatRoom->GetVideoSeqs(false);
            if (!seats || seats->empty()) seats = host_.Services().chatRoom->GetVideoSeqs(true);
        }
        view->Seats().UpdateVideoViews(seats ? *seats : IChatRoom::VideoSeqs());
    }
    // Reached for a new viewer and for one already open, so both carry the caption and id of the
    // room that is current now.
    viewer->SetAppInfo(room->appCaption, room->roomId);
}
