/*
 * Checks how the configuration service loads, changes and saves key=value files on disk. The
 * fixture registers the modules, Start loads them, and a test then changes values through a store.
 * A change is saved by a delayed timer, so tests move the manual clock with Advance, which also
 * handles the messages queued by then, before they read the file. Login fills the session double
 * and fires its event, after which the user store holds that user's values. Whatever app.config
 * should be at start has to be in place before the modules load.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "Module/ModuleManager.h"
#include "Service/App/AppService.h"
#include "Service/Config/ConfigService.h"
#include "Service/Timer/TimerService.h"
#include "UI/SoUILoader.h"
#include "base/TextConv.h"
#include "src/Entry/EntryDoubles.h"
#include "support/TempDir.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/Message.h"
#include "win/Process.h"

namespace {

namespace fs = std::filesystem;

// The key is the type of the interface that Impl names, not of Impl itself, so a double registered
// here is what a request for its interface returns.
template <class Impl>
void AddRow() {
    ModuleManager::Register(typeid(typename Impl::Interface), &Impl::InstanceRow, &Impl::ModuleRow, &Impl::ExistsRow);
}

// The configuration service over real files of a program in a temporary folder, with the real timer service under
// the manual clock.
class ConfigServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes only the folder; whether app.config exists in it is left to each test.
        fs::create_directories(tmp.Path() + "/P/config");
        // Puts the program inside the temporary folder, so its config folder is found there and
        // not beside the test binary.
        win::test::SetModuleFileName(tmp.Path() + "/P/vklive");
        setenv("XDG_DOCUMENTS_DIR", (tmp.Path() + "/docs").c_str(), 1);
        AddRow<AppService>();
        AddRow<ConfigService>();
        AddRow<TimerService>();
        AddRow<UserSessionDouble>();
        AddRow<SoUILoader>();
    }
    void TearDown() override {
        // Runs while the temporary folder and the manual clock still exist, because unloading
        // writes a pending change. Some tests have already called Free themselves, so this can be
        // the second call.
        ModuleManager::Free();
        win::test::ResetProcess();
    }
    // Loads the modules; `globalText`, when given, is the app.config found at start.
    void Start(const char* globalText = nullptr) {
        // Null leaves the file missing, which is a different case from an empty text.
        if (globalText) tmp.Write("P/config/app.config", globalText);
        static_cast<AppService*>(Get<IApp>())->PreLoad(nullptr);
        ModuleManager::LoadAll();
        config = Get<IConfig>();
        session = static_cast<UserSessionDouble*>(Get<IUserSession>());
    }
    void Pump() {
        win::MSG msg;
        while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&msg);
    }
    // The messages are handled once, after the whole step, with the clock already at its end. A
    // test that cares about a moment in between must split the step, as 459 ms and then 1 ms
    // below.
    void Advance(uint64_t ms) {
        clock->Advance(ms);
        Pump();
    }
    // The id and the folder must be set before the event fires, since its handlers load the user's
    // file from them.
    void Login(const std::string& userId) {
        session->user.userId = userId;
        session->user.userDir = tmp.Path() + "/docs/QuibraLive/" + userId + "/";
        fs::create_directories(session->user.userDir);
        session->LoginEvent();
    }
    std::string GlobalFile() const { return tmp.Read("P/config/app.config"); }
    std::string UserFile(const std::string& id) const { return tmp.Read("docs/QuibraLive/" + id + "/user.config"); }
    // Counts lines, not occurrences: a line that holds the text twice counts once.
    int DebugLinesContaining(const std::string& text) const {
        auto lines = capture.Strings();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::wstring& l) {
            return base::WideToUtf8(l).find(text) != std::string::npos;
        }));
    }

    vktest::TempDir tmp;
    ModuleManager::TestScope scope;
    win::ScopedManualClock clock{0};
    win::DebugOutputCapture capture;
    IConfig* config = nullptr;
    UserSessionDouble* session = nullptr;
};

TEST_F(ConfigServiceTest, MissingFileIsCreatedEmptyWithOwnerOnlyMode) {
    Start();
    EXPECT_TRUE(config->GlobalStore()->Entries().empty());
    struct stat st {};
    ASSERT_EQ(stat(tmp.File("P/config/app.config").c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(DebugLinesContaining("start load global config from: " + tmp.Path() + "/P/config/app.config"), 1);
}

TEST_F(ConfigServiceTest, TenChangesWithin500MsMakeOneWrite500MsAfterTheLast) {
    Start("a=1\r\n# comment\r\nb=x=y\r\nno equals sign\r\na=2\r\n");
    EXPECT_EQ(DebugLinesContaining("config line 4 of "), 1);
    ConfigStore* store = config->GlobalStore();
    // The changes fall at 0, 40 and so on up to 360 ms, and the loop ends at 400. If each change
    // kept its own delay, the ninth, made at 320, would write at 820. The file is still untouched
    // at 859, so every change restarts the wait, and the write comes at 860.
    for (int i = 0; i < 10; ++i) {
        store->SetInt("n", i);
        Advance(40);
    }
    std::string before = GlobalFile();
    EXPECT_EQ(before, "a=1\r\n# comment\r\nb=x=y\r\nno equals sign\r\na=2\r\n");
    Advance(459);  // 499 ms after the last change
    EXPECT_EQ(GlobalFile(), before);
    Advance(1);
    EXPECT_EQ(GlobalFile(), "a=1\nb=x=y\nn=9\n# comment\n");
    EXPECT_EQ(DebugLinesContaining("config change: [n] 8 ==>9"), 1);
}

TEST_F(ConfigServiceTest, EqualValueStillFiresAndSchedulesASave) {
    Start("k=v");
    int fired = 0;
    config->GlobalStore()->changeEvent += [&](const std::string&, const std::string&, const std::string&) { ++fired; };
    config->GlobalStore()->SetString("k", "v");
    EXPECT_EQ(fired, 1);
    Advance(500);
    // The file began without a line end, so the added one proves that it was written again.
    EXPECT_EQ(GlobalFile(), "k=v\n");
}

TEST_F(ConfigServiceTest, PendingChangeIsWrittenAtUnload) {
    Start();
    config->GlobalStore()->SetString("k", "late");
    Advance(100);
    // Only 100 of the 500 ms have passed, so the write can come only from unloading.
    ModuleManager::Free();
    EXPECT_EQ(GlobalFile(), "k=late\n");
}

TEST_F(ConfigServiceTest, UnreadableExistingFileIsNeverSavedOver) {
    fs::create_directories(tmp.Path() + "/elsewhere");
    // A link to a folder exists under the file's name but cannot be read as a file, which sets
    // this case apart from a missing one.
    fs::create_directory_symlink(tmp.Path() + "/elsewhere", tmp.Path() + "/P/config/app.config");
    Start();
    EXPECT_EQ(DebugLinesContaining("cannot be read"), 1);
    config->GlobalStore()->SetString("k", "v");
    Advance(500);
    // Gives the second occasion to save, after the timer's. The link must survive both, and either
    // may log the skip, hence at least one line.
    ModuleManager::Free();
    EXPECT_TRUE(fs::is_symlink(tmp.Path() + "/P/config/app.config"));
    EXPECT_GE(DebugLinesContaining("skipped: the file was not read"), 1);
}

TEST_F(ConfigServiceTest, SecondLoginWithin500MsWritesEachUsersFileWithItsOwnValues) {
    Start();
    tmp.Write("docs/QuibraLive/B/user.config", "dev=camB0\n# b's comment\n");
    Login("A");
    config->UserStore()->SetString("dev", "camA");
    // Keeps A's change pending when B logs in.
    Advance(100);
    Login("B");
    EXPECT_EQ(UserFile("A"), "dev=camA\n");  // written to A's file before the store was refilled
    EXPECT_EQ(config->UserStore()->Find("dev", ""), "camB0");
    config->UserStore()->SetString("dev", "camB");
    // The longer text searched for next contains this one, so a count of 1 for both means a single
    // line, and no handler left from A's login.
    EXPECT_EQ(DebugLinesContaining("config change: [dev] camB0 ==>camB"), 1);  // one handler logs
    EXPECT_EQ(DebugLinesContaining("user B config change: [dev] camB0 ==>camB"), 1);
    Advance(500);
    EXPECT_EQ(UserFile("B"), "dev=camB\n# b's comment\n");
    EXPECT_EQ(UserFile("A"), "dev=camA\n");
    struct stat st {};
    ASSERT_EQ(stat(tmp.File("docs/QuibraLive/B/user.config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The first four characters stay and three stars follow, so secret123 is logged as secr***, while
// an empty old value stays empty. Only the log lines are masked; the file gets the value as set.
TEST_F(ConfigServiceTest, RememberedPasswordIsMaskedInChangeLines) {
    Start();
    config->GlobalStore()->SetString("login.curPwd", "secret123");
    config->GlobalStore()->SetString("login.curPwd", "other456");
    EXPECT_EQ(DebugLinesContaining("config change: [login.curPwd]  ==>secr***"), 1);
    EXPECT_EQ(DebugLinesContaining("config change: [login.curPwd] secr*** ==>othe***"), 1);
    EXPECT_EQ(DebugLinesContaining("secret123"), 0);
    EXPECT_EQ(DebugLinesContaining("other456"), 0);
    Advance(500);
    EXPECT_EQ(GlobalFile(), "login.curPwd=other456\n");
}

TEST_F(ConfigServiceTest, CodePageSettingReachesTheTextFunctions) {
    Start("ansiCodePage=GB18030\n");
    EXPECT_EQ(base::GetAnsiCodePage(), "GB18030");
    // The code page outlives the fixture, so it is set back for the tests that follow.
    base::SetAnsiCodePage("CP936");
}

TEST_F(ConfigServiceTest, MemoryStoreIsNeverSaved) {
    Start();
    config->MemoryStore()->SetString("green.screen.id", "7");
    // Twice the save delay, so a scheduled save would have happened by now.
    Advance(1000);
    EXPECT_EQ(config->MemoryStore()->Find("green.screen.id", ""), "7");
    EXPECT_EQ(GlobalFile(), "");
}

}  // namespace
