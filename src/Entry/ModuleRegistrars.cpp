// The registrars of every client module, in registry row order. They stand in this one source file of the program
// (and of the client's test programs) because static initialisers of different files run in no fixed order and
// the linker drops unreferenced registrar objects from static libraries. Each module adds its line at its row;
// until then its row is absent and Get<IFace> answers null for it.
#include "Manager/AutoUpdateManager.h"
#include "Manager/GroupManager.h"
#include "Manager/ImQueManager.h"
#include "Manager/LiveAnswerManager.h"
#include "Manager/LiveRoomManager.h"
#include "Manager/LoginManager.h"
#include "Manager/WndManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/AV/AVService.h"
#include "Service/App/AppService.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Config/ConfigService.h"
#include "Service/Exam/ExamServiceImpl.h"
#include "Service/Gift/GiftService.h"
#include "Service/GroupDiscuss/GroupDiscussService.h"
#include "Service/Http/HttpClientService.h"
#include "Service/Im/ImService.h"
#include "Service/ImQue/ImQueService.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "Service/Org/OrgService.h"
#include "Service/ProcDetect/ProcDetectService.h"
#include "Service/Que/QueServiceImpl.h"
#include "Service/ServerFile/FileCacheService.h"
#include "Service/Thread/ThreadService.h"
#include "Service/Timer/TimerService.h"
#include "Service/TreasureBox/TreasureBoxService.h"
#include "Service/UserSession/UserSession.h"
#include "Service/Ytx/YuntxImpl.h"
#include "UI/SoUILoader.h"
#include "UI/cef/CefLoader.h"

namespace {

// Row 1: IAutoUpdateManager / AutoUpdateManager
ModuleRegistrar<AutoUpdateManager> g_row1;
// Row 2: IGroupManager / GroupManager
ModuleRegistrar<GroupManager> g_row2;
// Row 3: IImQueManager / ImQueManager
ModuleRegistrar<ImQueManager> g_row3;
// Row 4: ILiveAnswerManager / LiveAnswerManager
ModuleRegistrar<LiveAnswerManager> g_row4;
// Row 5: ILiveRoomManager / LiveRoomManager
ModuleRegistrar<LiveRoomManager> g_row5;
// Row 6: ILoginManager / LoginManager
ModuleRegistrar<LoginManager> g_row6;
// Row 7: IWndManager / WndManager
ModuleRegistrar<WndManager> g_row7;
// Row 8: IApp / AppService
ModuleRegistrar<AppService> g_row8;
// Row 9: IAVService / AVService
ModuleRegistrar<AVService> g_row9;
// Row 10: IChatRoom / ChatRoomService
ModuleRegistrar<ChatRoomService> g_row10;
// Row 11: IConfig / ConfigService
ModuleRegistrar<ConfigService> g_row11;
// Row 12: IExamService / ExamServiceImpl
ModuleRegistrar<ExamServiceImpl> g_row12;
// Row 13: IGift / GiftService
ModuleRegistrar<GiftService> g_row13;
// Row 14: IGroupDiscuss / GroupDiscussService
ModuleRegistrar<GroupDiscussService> g_row14;
// Row 15: IHttpClient / HttpClientService
ModuleRegistrar<HttpClientService> g_row15;
// Row 16: IImQue / ImQueService
ModuleRegistrar<ImQueService> g_row16;
// Row 17: Im::IImService / Im::ImService
ModuleRegistrar<Im::ImService> g_row17;
// Row 18: ILiveAnswer / LiveAnswerService
ModuleRegistrar<LiveAnswerService> g_row18;
// Row 19: IOrg / OrgService
ModuleRegistrar<OrgService> g_row19;
// Row 20: IProcDetect / ProcDetectService
ModuleRegistrar<ProcDetectService> g_row20;
// Row 21: IQueService / QueServiceImpl
ModuleRegistrar<QueServiceImpl> g_row21;
// Row 22: IFileCache / FileCacheService
ModuleRegistrar<FileCacheService> g_row22;
// Row 23: ITrd / ThreadService
ModuleRegistrar<ThreadService> g_row23;
// Row 24: ITimer / TimerService
ModuleRegistrar<TimerService> g_row24;
// Row 25: ITreasureBox / TreasureBoxService
ModuleRegistrar<TreasureBoxService> g_row25;
// Row 26: IUserSession / UserSession
ModuleRegistrar<UserSession> g_row26;
// Row 27: IYuntx / YtxImpl
ModuleRegistrar<YtxImpl> g_row27;
// Row 28: ICefLoader / CefLoader
ModuleRegistrar<CefLoader> g_row28;
// Row 29: ISoUILoader / SoUILoader
ModuleRegistrar<SoUILoader> g_row29;

}  // namespace
