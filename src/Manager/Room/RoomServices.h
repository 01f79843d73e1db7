// The services the live room's controller and its features drive, looked up once when the controller loads and
// cleared when it unloads. A feature keeps a reference to its controller's copy, never its own.
//
// Threads: UI thread only.
#pragma once

class IApp;
class IAVService;
class IChatRoom;
class IConfig;
class IExamService;
class IGift;
class IGroupDiscuss;
class IGroupManager;
class IHttpClient;
class ILiveAnswer;
class ILiveAnswerManager;
class IOrg;
class IQueService;
class IServerFile;
class ITimer;
class ITreasureBox;
class ITrd;
class IUserSession;
class IWndManager;
class IYuntx;
namespace Im {
class IImService;
}  // namespace Im
namespace VKLiveWbss {
class IDoc;
class IDocNetwork;
}  // namespace VKLiveWbss

struct RoomServices {
    IApp* app = nullptr;
    ITrd* trd = nullptr;
    ITimer* timer = nullptr;
    IConfig* config = nullptr;
    IGift* gift = nullptr;
    VKLiveWbss::IDoc* doc = nullptr;
    VKLiveWbss::IDocNetwork* docNetwork = nullptr;
    ITreasureBox* treasureBox = nullptr;
    IAVService* av = nullptr;
    Im::IImService* im = nullptr;
    IChatRoom* chatRoom = nullptr;
    IWndManager* wndManager = nullptr;
    ILiveAnswerManager* liveAnswerManager = nullptr;
    IUserSession* userSession = nullptr;
    IServerFile* userFiles = nullptr;
    IServerFile* globalFiles = nullptr;
    IQueService* queService = nullptr;
    IExamService* examService = nullptr;
    IGroupDiscuss* groupDiscuss = nullptr;
    ILiveAnswer* liveAnswer = nullptr;
    IOrg* org = nullptr;
    IYuntx* yuntx = nullptr;
    IGroupManager* groupManager = nullptr;
    IHttpClient* httpClient = nullptr;
};
