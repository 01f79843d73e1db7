// The program's own module registry, as its registrars build it before the entry point: the rows of the modules
// that exist stand in the system's row order, each found by its interface, the toolkit loader last.
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "Manager/IAutoUpdateManager.h"
#include "Manager/IGroupManager.h"
#include "Manager/IImQueManager.h"
#include "Manager/ILiveAnswerManager.h"
#include "Manager/ILiveRoomManager.h"
#include "Manager/ILoginManager.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/App/ISoUILoader.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/IConfig.h"
#include "Service/Exam/IExamService.h"
#include "Service/Gift/IGift.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Im/IImService.h"
#include "Service/ImQue/IImQue.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "Service/Org/IOrg.h"
#include "Service/ProcDetect/IProcDetect.h"
#include "Service/Que/IQueService.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/Ytx/IYuntx.h"
#include "UI/cef/ICefLoader.h"

namespace {

// The rows in use once static initialisation is over and before any test runs (tests register rows of their own
// later, some outside a test scope).
int g_programRows = -1;

class ProgramRows : public ::testing::Environment {
public:
    void SetUp() override { g_programRows = ModuleManager::Count(); }
};
const ::testing::Environment* const g_programRowsEnvironment = ::testing::AddGlobalTestEnvironment(new ProgramRows);

struct Row {
    int number;  // the row in the system's table of 29
    const std::type_info* type;
};

TEST(ModuleRegistrars, TheProgramsRowsStandInTheRegistryTablesOrderWithTheLoaderLast) {
    // The rows of the table whose modules exist; the others are absent until their modules land.
    const std::vector<Row> expected = {
        {1, &typeid(IAutoUpdateManager)},
        {2, &typeid(IGroupManager)},
        {3, &typeid(IImQueManager)},
        {4, &typeid(ILiveAnswerManager)},
        {5, &typeid(ILiveRoomManager)},
        {6, &typeid(ILoginManager)},
        {7, &typeid(IWndManager)},
        {8, &typeid(IApp)},
        {9, &typeid(IAVService)},
        {10, &typeid(IChatRoom)},
        {11, &typeid(IConfig)},
        {12, &typeid(IExamService)},
        {13, &typeid(IGift)},
        {14, &typeid(IGroupDiscuss)},
        {15, &typeid(IHttpClient)},
        {16, &typeid(IImQue)},
        {17, &typeid(Im::IImService)},
        {18, &typeid(ILiveAnswer)},
        {19, &typeid(IOrg)},
        {20, &typeid(IProcDetect)},
        {21, &typeid(IQueService)},
        {22, &typeid(IFileCache)},
        {23, &typeid(ITrd)},
        {24, &typeid(ITimer)},
        {25, &typeid(ITreasureBox)},
        {26, &typeid(IUserSession)},
        {27, &typeid(IYuntx)},
        {28, &typeid(ICefLoader)},
        {29, &typeid(ISoUILoader)},
    };
    ASSERT_EQ(g_programRows, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::type_info* actual = ModuleManager::TypeAt(static_cast<int>(i));
        ASSERT_NE(actual, nullptr) << i;
        EXPECT_EQ(*actual, *expected[i].type) << "registry row " << i << " should be table row " << expected[i].number
                                              << " (" << expected[i].type->name() << "), is " << actual->name();
    }
    EXPECT_EQ(*ModuleManager::TypeAt(g_programRows - 1), typeid(ISoUILoader));
    EXPECT_EQ(ModuleManager::TypeAt(-1), nullptr);
    EXPECT_EQ(ModuleManager::TypeAt(ModuleManager::Count()), nullptr);
}

}  // namespace
