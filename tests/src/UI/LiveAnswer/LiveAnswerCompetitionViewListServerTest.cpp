// The competition list's avatars, fetched by the user's real file cache from the loopback platform server into a
// temporary documents folder: a cached avatar replaces the default picture, a failed one keeps it, and a completion
// that arrives after the list closed changes nothing.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <string>

#include "LiveAnswerTestEnv.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Http/HttpClientService.h"
#include "Service/LiveAnswer/LiveAnswerJson.h"
#include "Service/ServerFile/FileCacheService.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/Thread/ThreadService.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/LiveAnswer/LiveAnswerCompetitionViewList.h"
#include "Util/FileUtil.h"
#include "base/Url.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/ServerFile/CacheDoubles.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "src/UI/UiTestEnv.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"

namespace {

using liveanswertest::Parse;
using ViewList = LiveAnswerCompetitionViewList;

// One question without options is enough, since the tests look only at the rankings and the list
// just needs a quiz to show.
const char kQuiz[] = R"({"answerType":2,"questionCount":1,"questionList":[
  {"questionId":"c1","questionName":"谁最快","questionType":"1","sort":1,"answerTimes":10,"options":[]}]})";

// Real thread, HTTP and cache services run here beside doubles for the application, the
// configuration and the session. Downloads finish on their own time, so the tests pump until a
// result can be seen and do not call completions themselves.
class LiveAnswerCompetitionViewListServerTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        app_->RegisterWindowClass<toolkit::MyImageMaskWnd>();  // the program registers it at start-up
        // Every module is registered before LoadAll below loads them.
        Add<CacheTestApp>();
        Add<FakeConfig>();
        Add<HttpClientService>();
        Add<FileCacheService>();
        Add<ThreadService>();
        Add<CacheTestSession>();
        registry_ = liveanswertest::UseWndManager();
        // Set before the modules load and start, so files go to the temporary folder and never to
        // the user's own documents.
        CacheTestApp::Create()->SetDirs(tmp_.Path() + "/docs/", uitest::ResourcesDir() + "/");
        ModuleManager::LoadAll();
        ITrd* trd = Get<ITrd>();
        // The post carries no work. It is repeated until the thread service accepts it, which
        // shows that the database thread is running before anything depends on it.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
        // Written before the start-up event fires, so its handlers already find the setting.
        FakeConfig::Create()->GlobalStore()->SetString("http.caFile", vktest::PlatformServer::CaFile());
        CacheTestApp::Create()->StartUpEvent.Fire();
        CacheTestSession* session = CacheTestSession::Create();
        // The session's user and folder are complete before the login event, because its handlers
        // read them. The user's cache is asked for only after that event.
        session->info.userId = "u1";
        session->info.userDir = tmp_.Path() + "/docs/u1/";
        std::filesystem::create_directories(session->info.userDir);
        session->LoginEvent.Fire();
        files_ = Get<IFileCache>()->GetUserCache();
        ASSERT_NE(files_, nullptr);

        owner_ = new WndBase();
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 900, 700), nullptr);
        ASSERT_TRUE(owner_->CreateChildren(R"(<button name="btn_live_answer" pos="300,300,@80,@30"/>)"));
        parent_ = toolkit::test::Find(owner_, "btn_live_answer");
        quiz_ = LiveAnswerJson::ReadLiveQueInfo(Parse(kQuiz));
        // Real image bytes from the resources serve as the body of every avatar. An empty file
        // would leave nothing to show, so it stops the test here.
        picture_ = FileUtil::ReadToStr(uitest::ResourcesDir() + "/imgx/login_avatar_default.png");
        ASSERT_FALSE(picture_.empty());
    }
    // The window goes first and its queued messages run while the modules still exist. Only then
    // are the modules freed, so nothing left in the queue calls into a service that is gone.
    void TearDown() override {
        quiz_->Release();
        if (owner_->IsWindow()) owner_->DestroyWindow();
        toolkit::test::RunUntilIdle();
        ModuleManager::Free();
        uitest::UiFixture::TearDown();
    }
    // Registers Impl under the type of its interface. Impl must supply the Interface name and the
    // three static row functions, or this does not compile.
    template <class Impl>
    static void Add() {
        ModuleManager::Register(typeid(typename Impl::Interface), &Impl::InstanceRow, &Impl::ModuleRow,
                                &Impl::ExistsRow);
    }
    // The server's base address is known only at run time, so avatar addresses are put together
    // here. The path has to start with a slash.
    std::string Address(const std::string& path) const { return server_.HttpUrl() + path; }
    // Team ranking: "t1" with a served avatar, "t2" with one the server does not have, "t3" without.
    TeamRankInfo* Teams(const std::string& firstAvatar) {
        Json::Value body;
        const char* names[] = {"t1", "t2", "t3"};
        const std::string avatars[] = {firstAvatar, Address("/head/none.png"), ""};
        for (int i = 0; i < 3; ++i) {
            Json::Value team;
            team["rank"] = i + 1;
            team["teamId"] = names[i];
            team["teamName"] = names[i];
            team["teamHeadImg"] = avatars[i];
            team["isHaveMemberAnswer"] = 1;
            body["list"].append(team);
        }
        // The caller owns the returned reference and releases it once the list has taken the
        // ranking.
        return LiveAnswerJson::ReadTeamRankInfo(body);
    }
    // Takes the panel without scrolling, so it suits only rows already in view, which the short
    // rankings here are.
    static toolkit::SItemPanel* Row(ViewList* wnd, const char* list, int i) {
        return wnd->FindChildByName2<toolkit::SListView>(list)->GetItemPanel(i);
    }
    // Both pictures are checked, so a row that shows the two at once, or neither, does not count
    // as showing its avatar.
    static bool ShowsAvatar(toolkit::SItemPanel* row) {
        return row->FindChildByName("img_avatar")->IsVisible() &&
               !row->FindChildByName("img_avatar_default")->IsVisible();
    }

    // Members are destroyed after TearDown and in reverse order, so the folder outlasts both the
    // services and the server.
    vktest::TempDir tmp_{"vklistavatar"};
    vktest::PlatformServer server_;
    IWndManager* registry_ = nullptr;
    IServerFile* files_ = nullptr;
    WndBase* owner_ = nullptr;
    toolkit::SWindow* parent_ = nullptr;
    LiveQueInfo* quiz_ = nullptr;
    std::string picture_;
};

TEST_F(LiveAnswerCompetitionViewListServerTest, CachedAvatarsReplaceTheDefaultPictureAndFailuresKeepIt) {
    // The routes are in place before SetTeamRank, which is what sets the downloads off.
    server_.Route("GET", "/head/t1.png", vktest::ServerReply::Bytes(picture_, "image/png"));
    server_.Route("GET", "/head/p1.png", vktest::ServerReply::Bytes(picture_, "image/png"));
    server_.Route("GET", "/head/none.png", vktest::ServerReply::Status(404));
    ViewList* wnd = GetOrCreateBox<ViewList>(registry_, parent_);
    ASSERT_NE(wnd, nullptr);
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    TeamRankInfo* teams = Teams(Address("/head/t1.png"));
    wnd->SetTeamRank(teams);
    teams->Release();
    Json::Value persons;
    // Indexing a non-const JSON value creates the array and its first element on the way.
    persons["list"][0]["rank"] = 1;
    persons["list"][0]["name"] = "学员";
    persons["list"][0]["headImg"] = Address("/head/p1.png");
    SingleRankInfo* people = LiveAnswerJson::ReadSingleRankInfo(persons);
    wnd->SetPersonRank(people);
    people->Release();

    // Waits for both good avatars and for the one request that gets a 404. Without the third
    // condition the checks on the second row could run before its download had even been tried.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        return !wnd->TeamRows().GetItem(0)->avatarPath.empty() && !wnd->PersonRows().GetItem(0)->avatarPath.empty() &&
               server_.RequestsTo("/head/none.png").size() == 1;
    }));
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();  // the failed download's answer
    toolkit::test::RunUntilIdle();
    // The row holds the path under which the cache itself keeps that address, so the picture comes
    // from the cached file.
    EXPECT_EQ(wnd->TeamRows().GetItem(0)->avatarPath,
              files_->GetLocalPath("avatar", base::Url(Address("/head/t1.png"))));
    EXPECT_TRUE(ShowsAvatar(Row(wnd, "list_team_ranking", 0)));
    EXPECT_EQ(Row(wnd, "list_team_ranking", 0)->FindChildByName2<toolkit::MyImageMaskWnd>("img_avatar")->GetImagePath(),
              std::filesystem::path(wnd->TeamRows().GetItem(0)->avatarPath).wstring());
    EXPECT_TRUE(ShowsAvatar(Row(wnd, "list_person_ranking", 0)));
    EXPECT_TRUE(wnd->TeamRows().GetItem(1)->avatarPath.empty());
    EXPECT_FALSE(ShowsAvatar(Row(wnd, "list_team_ranking", 1)));
    EXPECT_FALSE(ShowsAvatar(Row(wnd, "list_team_ranking", 2)));
    EXPECT_TRUE(server_.RequestsTo("/head/t3.png").empty());
    // In a team competition page 1 is the team ranking. It has to be the shown page for the
    // picture to contain the avatars.
    wnd->FindChildByName2<toolkit::STabCtrl>("tab_ctrl")->SetCurSel(1);
    liveanswertest::ExpectRendered(wnd, "live_answer_competition_viewlist_avatars.png");
    wnd->Close();
}

// The delay on the route keeps the answer outstanding while the first list closes and a second one
// of the same type takes its place. An answer delivered by window type would reach the wrong list.
TEST_F(LiveAnswerCompetitionViewListServerTest, AnAvatarArrivingAfterTheListClosedChangesNothing) {
    // The answer starts after the list has closed (the close follows at once).
    server_.Route("GET", "/head/late.png", vktest::ServerReply::Bytes(picture_, "image/png").WithDelay(300));
    ViewList* wnd = GetOrCreateBox<ViewList>(registry_, parent_);
    ASSERT_NE(wnd, nullptr);
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    TeamRankInfo* teams = Teams(Address("/head/late.png"));
    wnd->SetTeamRank(teams);
    teams->Release();
    wnd->Close();
    ViewList* successor = GetOrCreateBox<ViewList>(registry_, parent_);
    successor->ShowTeamCompetition(quiz_, 1, 1001);
    // No ranking means no team rows, so any row found at the end could only have come from the
    // late answer.
    successor->SetTeamRank(nullptr);

    const base::Url late(Address("/head/late.png"));
    // The closed list can show nothing, so the cache is watched instead: its path for the address
    // stays empty until the file has arrived. This proves that the download did finish.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !files_->GetLocalPath("avatar", late).empty(); }));
    // The file can be stored before its completion is delivered, so a few more rounds give that
    // completion its chance to do harm.
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(successor->TeamRows().GetItem(0), nullptr);
    successor->Close();
}

}  // namespace
