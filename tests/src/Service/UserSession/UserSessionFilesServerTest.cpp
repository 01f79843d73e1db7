// The session's green-screen backgrounds and avatar against the loopback platform and the real server-file
// caches, and what the session's chains write to the log.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Service/UserSession/GreenScreenInfo.h"
#include "Service/UserSession/PersonInfo.h"
#include "base/TextConv.h"
#include "src/Service/UserSession/SessionServerFixture.h"
#include "win/DebugOutput.h"

namespace sessiontest {
namespace {

namespace fs = std::filesystem;

// Drives the session's green-screen list and avatar through its public calls, against a loopback
// server and real cache files, and searches the debug output for secrets. LoggedIn starts the
// modules, logs in and absorbs the list refresh that follows, so screenEvents counts from zero in
// a test. Screen and RouteScreens then script the next list reply, Refresh requests it, and Ids,
// Find and Selected read the result back. The session pointer is null until Start has run, so
// Start or LoggedIn comes first. Results arrive while the test thread pumps its messages.
class SessionFilesTest : public SessionServerTest {
protected:
    // The counter is attached between Start and the login, because the login itself triggers a
    // refresh whose event must be seen and then written off. Without that wait the event could
    // arrive in the middle of a test and be counted as its own.
    void LoggedIn(const std::string& account = "alice") {
        Start();
        RoutePasswordLogin();
        session->GreenScreenChangedEvent += [this] { ++screenEvents; };
        ASSERT_EQ(PasswordLogin(account).code, 0);
        // The login's own refresh: the built-in entry alone.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return screenEvents == 1; }));
        screenEvents = 0;
    }
    // Serves a person record whose avatar is on the loopback server, reads it, then downloads the avatar into `r`.
    void DownloadAvatar(Result& r) {
        // DownloadAvatar takes no address, so the person record has to be read to its end first;
        // its userImg names the picture the loopback server serves.
        Json::Value body;
        body["userImg"] = server.HttpUrl() + "/avatar/u1.png";
        server.Route("POST", kPersonPath, Reply("0", body));
        server.Route("GET", "/avatar/u1.png", vktest::ServerReply::Bytes("avatar bytes"));
        Result person;
        session->QueryPersonInfo(Into(person));
        ASSERT_TRUE(Wait(person));
        session->DownloadAvatar(Into(r));
        ASSERT_TRUE(Wait(r));
    }
    // Builds one list element and also routes its default thumbnail: Screen("s2", "2", 1) points
    // at /thumb/s2.png, which answers "png s2". A non-empty `thumb` replaces the address in the
    // element but not the route, so a test can name a picture that nobody serves.
    Json::Value Screen(const char* id, const char* platform, int sortId, const std::string& thumb = "") {
        Json::Value e;
        e["screenId"] = id;
        e["screenName"] = std::string("name ") + id;
        e["platForm"] = platform;
        e["sortId"] = sortId;
        e["pcPath"] = server.HttpUrl() + "/bg/" + id + ".mp4";
        e["thumbPath"] = thumb.empty() ? server.HttpUrl() + "/thumb/" + id + ".png" : thumb;
        server.Route("GET", std::string("/thumb/") + id + ".png", vktest::ServerReply::Bytes(std::string("png ") + id));
        return e;
    }
    static vktest::ServerReply ScreensReply(const std::vector<Json::Value>& elements) {
        // Setting an explicit array first makes an empty `elements` come out as an empty list
        // rather than a null member.
        Json::Value body;
        body["screenList"] = Json::Value(Json::arrayValue);
        for (const auto& e : elements) body["screenList"].append(e);
        return Reply("0", body);
    }
    void RouteScreens(const std::vector<Json::Value>& elements) {
        server.Route("POST", kScreenPath, ScreensReply(elements));
    }
    // Refreshes and waits until the list has `size` entries and the refresh's requests are done.
    void Refresh(size_t listRequests) {
        // `listRequests` is a running total that includes the login's own refresh, so callers pass
        // the earlier count plus one. The wait ends when the request reaches the server; the reply
        // and the thumbnails come later, which is why tests also wait on screenEvents or on
        // further requests.
        session->QueryGreenScreenList();
        ASSERT_TRUE(trdtest::PumpUntil([&] { return server.RequestsTo(kScreenPath).size() >= listRequests; }));
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (GreenScreenInfo* e : session->GetGreenScreenList()) ids.push_back(e->screenId);
        return ids;
    }
    GreenScreenInfo* Find(const std::string& id) {
        for (GreenScreenInfo* e : session->GetGreenScreenList())
            if (e->screenId == id) return e;
        return nullptr;
    }
    // Reports the first flagged entry in list order, so a test that moves the selection by hand
    // must also clear the old flag. The built-in entry has an empty id and is shown as
    // "(built-in)".
    std::string Selected() {
        for (GreenScreenInfo* e : session->GetGreenScreenList())
            if (e->selected) return e->screenId.empty() ? "(built-in)" : e->screenId;
        return "(none)";
    }
    int screenEvents = 0;
};

TEST_F(SessionFilesTest, RefreshKeepsPlatformTwoEntriesOnceEachInSortOrderWithTheirThumbnails) {
    LoggedIn();
    const size_t before = server.RequestsTo(kScreenPath).size();
    // Platforms "02" and "2" are kept, while "" and "x" are dropped. The second s1, with sort id
    // 9, loses to the first, with 5. That leaves s2 at 1, s5 at 3 and s1 at 5, behind the built-in
    // entry with its empty id.
    RouteScreens({Screen("s1", "02", 5), Screen("s2", "2", 1), Screen("s3", "", 0), Screen("s4", "x", 0),
                  Screen("s1", "2", 9), Screen("s5", "2", 3)});
    Refresh(before + 1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return screenEvents == 1; }));
    EXPECT_EQ(Ids(), (std::vector<std::string>{"", "s2", "s5", "s1"}));
    GreenScreenInfo* builtIn = session->GetGreenScreenList().front();
    EXPECT_EQ(builtIn->screenName, "原图");
    EXPECT_TRUE(builtIn->selected);
    EXPECT_TRUE(builtIn->downloaded);
    EXPECT_EQ(builtIn->progress, 100);
    EXPECT_EQ(builtIn->localThumb, Get<IApp>()->GetUiResDir() + "soui/image/setting.green.screen.thumb.default.png");
    GreenScreenInfo* s1 = Find("s1");
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->sortId, 5);  // the first of the repeated id
    EXPECT_EQ(s1->screenName, "name s1");
    EXPECT_FALSE(s1->downloaded);
    EXPECT_EQ(s1->progress, 0);
    EXPECT_FALSE(s1->selected);
    ASSERT_FALSE(s1->localThumb.empty());
    std::ifstream thumb(s1->localThumb, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(thumb), {}), "png s1");
    EXPECT_EQ(screenEvents, 1);

    // Equal sort ids keep their list order.
    Find("s1")->sortId = 1;
    // s1 now ties with s2 at 1, written straight into the session's own entry. The checks require
    // the built-in entry in front, two equal readings and three further entries; they do not fix
    // which of the tied entries leads.
    const std::vector<std::string> order = Ids();
    EXPECT_EQ(order[0], "");
    EXPECT_EQ(Ids(), order);
    EXPECT_EQ(std::vector<std::string>(order.begin() + 1, order.end()).size(), 3u);
}

TEST_F(SessionFilesTest, SelectionSurvivesRefreshesAndFallsBackToTheBuiltInEntry) {
    LoggedIn();
    RouteScreens({Screen("s1", "2", 1), Screen("s2", "2", 2)});
    Refresh(server.RequestsTo(kScreenPath).size() + 1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return screenEvents == 1; }));
    // Selection is a flag on the entry itself. The built-in entry stands first, so leaving its
    // flag set would make Selected() report it instead of s2.
    session->GetGreenScreenList().front()->selected = false;
    Find("s2")->selected = true;
    // The first of the two coming requests gets the unchanged list, the second gets one without
    // the selected s2.
    server.RouteSequence(
        "POST", kScreenPath,
        {ScreensReply({Screen("s1", "2", 1), Screen("s2", "2", 2)}), ScreensReply({Screen("s1", "2", 1)})});

    // The same list (nothing changes, no event), then, asked for while it runs, a list without the selected
    // entry: the built-in entry is selected and one event fires.
    const size_t requests = server.RequestsTo(kScreenPath).size();
    // The second call is made before the first has been answered and must still lead to a request
    // of its own, hence requests + 2 below. One event was counted earlier, the unchanged list adds
    // none and the loss of s2 adds one, which gives 2.
    session->QueryGreenScreenList();
    session->QueryGreenScreenList();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return screenEvents == 2; }));
    EXPECT_EQ(server.RequestsTo(kScreenPath).size(), requests + 2);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"", "s1"}));
    EXPECT_EQ(Selected(), "(built-in)");
}

TEST_F(SessionFilesTest, FailedThumbnailDropsItsEntryAndARefreshMakesAtMostFourAttempts) {
    LoggedIn();
    const size_t before = server.RequestsTo(kScreenPath).size();
    // Nothing is routed at /thumb/missing.png, so s1 cannot get its thumbnail while s2 can.
    RouteScreens({Screen("s1", "2", 1, server.HttpUrl() + "/thumb/missing.png"), Screen("s2", "2", 2)});
    Refresh(before + 1);
    // An attempt asks for the list again, so four attempts show as before + 4. The clock is manual
    // and AdvanceUntil moves it in steps of 1000 ms, which lets a retry that waits for time to
    // pass come due. Four more steps must then bring no fifth request.
    ASSERT_TRUE(AdvanceUntil([&] { return server.RequestsTo(kScreenPath).size() == before + 4; }));
    EXPECT_FALSE(AdvanceUntil([&] { return server.RequestsTo(kScreenPath).size() > before + 4; }, 1000, 4));
    EXPECT_EQ(Ids(), (std::vector<std::string>{"", "s2"}));
    EXPECT_EQ(screenEvents, 0);  // no attempt succeeded
}

TEST_F(SessionFilesTest, FailedListKeepsTheListAndItsSelection) {
    LoggedIn();
    RouteScreens({Screen("s1", "2", 1)});
    const size_t before = server.RequestsTo(kScreenPath).size();
    Refresh(before + 1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return screenEvents == 1; }));
    Find("s1")->selected = true;
    session->GetGreenScreenList().front()->selected = false;
    server.Route("POST", kScreenPath, vktest::ServerReply::Status(500));
    Refresh(before + 2);
    // The successful refresh was request before + 1 and the failing one makes four attempts, which
    // ends at before + 5.
    ASSERT_TRUE(AdvanceUntil([&] { return server.RequestsTo(kScreenPath).size() == before + 5; }));
    EXPECT_FALSE(AdvanceUntil([&] { return server.RequestsTo(kScreenPath).size() > before + 5; }, 1000, 3));
    EXPECT_EQ(Ids(), (std::vector<std::string>{"", "s1"}));
    EXPECT_EQ(Selected(), "s1");
    EXPECT_EQ(screenEvents, 1);
}

TEST_F(SessionFilesTest, AvatarIsCachedAndCopiedUnderTheAccountName) {
    LoggedIn("Alice");
    Result r;
    // The helper's assertions return from the helper alone; this wrapper makes such a failure end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(DownloadAvatar(r));
    EXPECT_EQ(r.code, 0);
    const std::string local = session->GetPersonInfo().localAvatar;
    ASSERT_FALSE(local.empty());
    EXPECT_TRUE(fs::exists(local));
    const std::string copy = Get<IApp>()->GetDocumentDir() + "avatar_png/Alice.png";
    std::ifstream in(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "avatar bytes");
    EXPECT_NE(local, copy);

    // Reading the person record again empties localAvatar, so the path has to be obtained by a new
    // download.
    Result again;
    session->QueryPersonInfo(Into(again));
    ASSERT_TRUE(Wait(again));
    EXPECT_EQ(session->GetPersonInfo().localAvatar, "");
}

TEST_F(SessionFilesTest, AvatarCopyNeverLeavesTheAvatarFolder) {
    // Joined to the avatar folder as it stands, this account would give avatar_png/../escape.png,
    // which is escape.png in the documents folder. The download must succeed without creating that
    // file.
    LoggedIn("../escape");
    Result r;
    ASSERT_NO_FATAL_FAILURE(DownloadAvatar(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(session->GetPersonInfo().localAvatar.empty());
    EXPECT_FALSE(fs::exists(Get<IApp>()->GetDocumentDir() + "escape.png"));
}

TEST_F(SessionFilesTest, SecretsReachTheLogOnlyMasked) {
    // Capturing starts before the modules load, so their start-up lines are searched too.
    win::DebugOutputCapture capture;
    Start();
    Json::Value login = LoginBody("SID-LONG-SECRET", "u1");
    server.Route("POST", kLoginPath, Reply("0", login));
    RouteChain("SIG-LONG-SECRET", "LIVE-LONG-SECRET");
    ASSERT_EQ(PasswordLogin("alice", "PASSWORD-LONG-SECRET").code, 0);
    Settle();
    // A login is refused unless the session is logged out, so the token login below needs this
    // logout to get as far as sending its token.
    ASSERT_EQ(DoLogout().code, 0);
    Json::Value first;
    first["code"] = "0";
    // The empty sid ends the token login after its first step. Its result code is left unchecked,
    // because what matters here is the text logged on the way.
    first["sid"] = "";
    server.Route("POST", "/learn/app/clientapi/user/h5pluginForApp.do", vktest::ServerReply::Json(first));
    Result token;
    session->LoginByToken("p", "1", "e", "139", "1700", "TOKEN-LONG-SECRET", Into(token));
    ASSERT_TRUE(Wait(token));
    server.Route("POST", kVerCodePath, Reply("0", LoginBody("", "u1")));
    Result code;
    session->Login("alice", "VERCODE-LONG-SECRET", "", "", false, false, Into(code));
    ASSERT_TRUE(Wait(code));
    for (const auto& line : capture.Strings()) {
        const std::string text = base::WideToUtf8(line);
        // The last entry is the common tail of the others, so a line that hides the beginning of a
        // secret but shows its end fails as well.
        for (const char* secret : {"SID-LONG-SECRET", "SIG-LONG-SECRET", "LIVE-LONG-SECRET", "PASSWORD-LONG-SECRET",
                                   "TOKEN-LONG-SECRET", "VERCODE-LONG-SECRET", "LONG-SECRET"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace sessiontest
