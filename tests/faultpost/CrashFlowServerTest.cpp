// Crash mode end to end: the dialog answered in-process or a failed set-up in the real program, the event signalled
// after the dialog, the client's end awaited, the crash zip handed to report mode through the pipe, and the client
// restarted with "-n".
#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "CrashReportDlg.h"
#include "FaultPost.h"
#include "FaultPostFixture.h"
#include "MainApp.h"
#include "support/PlatformServer.h"
#include "toolkit/IIdleHandler.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"
#include "win/InheritedEvent.h"

namespace fs = std::filesystem;

namespace fptest {
namespace {

// Runs the whole crash flow against a local server, with a forked child in the part of the crashed
// client. SetUp prepares the replies, the client's files and an event descriptor; StartClient then
// forks, and only after that can CrashArgs put a usable pid on the command line. All but one of
// the tests call RunFaultPost in this process, where an observer can answer the dialog and a
// manual clock can move the wait; the other starts the built program. Results are read from the
// child's exit code, the recorded requests and the client's argument record.
constexpr char kUpload[] = "/learn/app/clientapi/live/upload/uploadFile.do";
constexpr char kReport[] = "/learn/app/clientapi/live/savePcCrash.do";

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

struct OnceIdle : toolkit::IIdleHandler {
    std::function<void()> fn;
    bool done = false;
    bool OnIdle() override {
        if (done) return false;
        // Set before fn runs, because the callbacks pump idle work with RunUntilIdle and could
        // otherwise be entered a second time.
        done = true;
        fn();
        return false;
    }
};

class CrashFlowTest : public FaultPostTest {
protected:
    void SetUp() override {
        FaultPostTest::SetUp();
        Json::Value up;
        up["code"] = 0;
        up["body"]["url"] = "https://files.test/crash.zip";
        server_.Route("POST", kUpload, vktest::ServerReply::Json(up));
        Json::Value rep;
        rep["code"] = 0;
        server_.Route("POST", kReport, vktest::ServerReply::Json(rep));
        // The server's port is known only at run time, so the configuration is written here. The
        // password is a marker: a test searches the uploaded configuration for it.
        LayOutClientFiles(
            "server.quibra.app.host=127.0.0.1\nserver.quibra.app.port=" + std::to_string(server_.HttpsPort()) +
            "\nhttp.caFile=" + vktest::PlatformServer::CaFile() + "\nlogin.curPwd=Sup3rSecretValue\n");
        event_ = win::CreateInheritableEvent();
        ASSERT_GT(event_, 2);
    }
    void TearDown() override {
        // Only a positive pid may reach kill: 0 would signal this process group, and -1, from a
        // failed fork, every process it may signal. ClientEnded sets the pid to 0 once the child
        // is reaped, so a number already given back is not killed.
        if (client_ > 0) {
            ::kill(client_, SIGKILL);
            ::waitpid(client_, nullptr, 0);
        }
        win::CloseInheritableEvent(event_);
        FaultPostTest::TearDown();
    }
    // A crashed client: it ends a little after the event is signalled (exit 0), or after 20 s without it (exit 1).
    // `endOnEvent` false: it stays until killed.
    void StartClient(bool endOnEvent = true) {
        // The event must exist before the fork for the child to inherit its descriptor. The child
        // leaves by _exit or a signal and never returns into the test runner.
        client_ = fork();
        ASSERT_GE(client_, 0);
        if (client_ == 0) {
            if (!endOnEvent) {
                for (;;) ::pause();
            }
            pollfd p{event_, POLLIN, 0};
            // The child outlives the signal by 300 ms, so a flow that did not wait for its end
            // would be noticed by ClientEnded.
            int n = ::poll(&p, 1, 20'000);
            ::usleep(300'000);
            ::_exit(n > 0 ? 0 : 1);
        }
    }
    std::vector<std::string> CrashArgs() const {
        char sw[64];
        // Both numbers are hexadecimal: pid 6699 and descriptor 7 give "-sw:1a2b:7". Before
        // StartClient the pid is 0, and a zero there does not choose crash mode.
        std::snprintf(sw, sizeof(sw), "-sw:%x:%x", static_cast<unsigned>(client_), static_cast<unsigned>(event_));
        return {ExePath(), sw, "-v:5.3.4.138"};
    }
    // Waits (real time, for the other processes) until the stand-in client has recorded a run.
    std::vector<std::string> WaitForClientRun() const {
        for (int i = 0; i < 200; ++i) {
            auto runs = ClientRuns();
            // A trailing "--" marks a finished run, so a half-written record is not taken. 200
            // tries of 50 ms give about 10 s, after which whatever is there is returned for the
            // comparison to show.
            if (!runs.empty() && runs.back() == "--") return runs;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ClientRuns();
    }
    std::vector<ZipEntry> UploadedZip() const {
        auto uploads = server_.RequestsTo(kUpload);
        std::vector<ZipEntry> entries;
        // With no upload, or one without a file part, the list is empty; only the first upload is
        // read.
        if (uploads.empty() || !uploads[0].Part("file")) return entries;
        const std::string path = root_->Path() + "/uploaded.zip";
        WriteFile(path, uploads[0].Part("file")->bytes);
        ReadZip(path, &entries);
        return entries;
    }
    // Answers the dialog from inside its modal loop.
    void AnswerDialog(std::function<void(CrashReportDlg&)> drive) {
        MainApp::Instance().SetDialogObserver([this, drive](CrashReportDlg& dlg) {
            idle_.done = false;
            idle_.fn = [&dlg, drive] { drive(dlg); };
            dlg.GetMsgLoop()->AddIdleHandler(&idle_);
        });
    }
    // Whether the client has ended by now, and its exit code.
    bool ClientEnded(int* code) {
        int status = 0;
        // Does not wait: the result is false while the client still runs. An end by signal gives
        // -1, which no exit code can equal.
        if (::waitpid(client_, &status, WNOHANG) != client_) return false;
        client_ = 0;
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    vktest::PlatformServer server_;
    int event_ = -1;
    pid_t client_ = 0;
    OnceIdle idle_;
};

TEST_F(CrashFlowTest, SentDescriptionReachesTheZipThePipeAndTheReportAndTheClientRestarts) {
    InstallResources();
    StartClient();
    const std::string text = "打开摄像头时崩溃";
    // Starts as true, so the check after the run also fails if the callback was never called.
    bool eventBeforeClose = true;
    AnswerDialog([&](CrashReportDlg& dlg) {
        eventBeforeClose = Readable(event_);
        toolkit::test::Type(toolkit::test::Find(&dlg, "content"), L"打开摄像头时崩溃");
        toolkit::test::RunUntilIdle();
        toolkit::test::Click(toolkit::test::Find(&dlg, "btn.send"));
    });

    EXPECT_EQ(RunFaultPost(CrashArgs(), {ExePath()}), 0);

    EXPECT_FALSE(eventBeforeClose);
    // The client saw the event and had ended before crash mode finished.
    int code = -1;
    EXPECT_TRUE(ClientEnded(&code));
    EXPECT_EQ(code, 0);

    // One upload plus one report; they can still be on their way when RunFaultPost has returned.
    ASSERT_TRUE(server_.WaitForRequests(2, 20'000));
    std::vector<ZipEntry> entries = UploadedZip();
    ASSERT_FALSE(entries.empty());
    ASSERT_NE(FindEntry(entries, "QuibraCrash\\crash.dmp"), nullptr);
    const ZipEntry* config = FindEntry(entries, "QuibraCrash\\app.config");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->data.find("Sup3rSecretValue"), std::string::npos);
    const ZipEntry* desc = FindEntry(entries, "UserDesc.txt");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->data, text);
    for (const auto& e : entries) {
        if (e.name != "UserDesc.txt") {
            EXPECT_EQ(e.name.rfind("QuibraCrash\\", 0), 0u) << e.name;
        }
    }
    auto reports = server_.RequestsTo(kReport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Query("userMessage"), text);
    EXPECT_EQ(reports[0].Query("logUrl"), "https://files.test/crash.zip");
    EXPECT_EQ(WaitForClientRun(), (std::vector<std::string>{"-n", "--"}));
}

TEST_F(CrashFlowTest, ACancelledDialogLeavesNoUserDescAndSendsABlank) {
    InstallResources();
    StartClient();
    AnswerDialog([](CrashReportDlg& dlg) {
        toolkit::test::Type(toolkit::test::Find(&dlg, "content"), L"not sent");
        toolkit::test::RunUntilIdle();
        toolkit::test::Click(toolkit::test::Find(&dlg, "btn.cancel"));
    });
    RunFaultPost(CrashArgs(), {ExePath()});

    ASSERT_TRUE(server_.WaitForRequests(2, 20'000));
    std::vector<ZipEntry> entries = UploadedZip();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(FindEntry(entries, "UserDesc.txt"), nullptr);
    auto reports = server_.RequestsTo(kReport);
    ASSERT_EQ(reports.size(), 1u);
    // The raw query is searched because decoding would hide how the blank was sent: as %20 and not
    // as a plus sign.
    EXPECT_NE(reports[0].rawQuery.find("&userMessage=%20&logUrl="), std::string::npos);
    EXPECT_EQ(WaitForClientRun(), (std::vector<std::string>{"-n", "--"}));
}

TEST_F(CrashFlowTest, AZipThatCannotBeWrittenMeansNoUploadAndNoRestart) {
    StartClient();
    // The crash folder is a planted link: it is refused.
    fs::create_directories(TmpDir() + "/Quibra");
    fs::create_directories(TmpDir() + "/planted");
    // The link's target exists, so its staying empty shows that the link was refused and not that
    // the path was broken.
    ASSERT_EQ(::symlink((TmpDir() + "/planted").c_str(), CrashDir().c_str()), 0);

    RunFaultPost(CrashArgs(), {ExePath()});

    int code = -1;
    EXPECT_TRUE(ClientEnded(&code));
    EXPECT_EQ(code, 0);  // the event was still signalled
    EXPECT_TRUE(ListDir(TmpDir() + "/planted").empty());
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_FALSE(Exists(ClientRecordPath()));
}

TEST_F(CrashFlowTest, TheRealProgramGoesOnWithoutItsDialogAndHandsOverToReportMode) {
    // The program folder has no dialog resources: set-up fails and the flow goes on.
    StartClient();
    std::vector<std::string> args = CrashArgs();
    std::vector<char*> argv;
    // By reference, because argv points into the strings of args; these must stay alive and
    // unchanged until the child has started.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The event's number is part of "-sw", so the child needs that descriptor open under the same
    // number.
    const int keep[] = {event_};
    pid_t sender = win::StartChildSignalSafe(args[0].c_str(), argv.data(), keep, 1);
    ASSERT_GT(sender, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(sender, &status, 0), sender);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    int code = -1;
    EXPECT_TRUE(ClientEnded(&code));
    EXPECT_EQ(code, 0);

    ASSERT_TRUE(server_.WaitForRequests(2, 20'000));
    auto reports = server_.RequestsTo(kReport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Query("version"), "5.3.4.138");
    EXPECT_EQ(reports[0].Query("userMessage"), " ");
    EXPECT_EQ(FindEntry(UploadedZip(), "UserDesc.txt"), nullptr);
    EXPECT_FALSE(Exists(VersionZip("5.3.4.138")));
    EXPECT_EQ(WaitForClientRun(), (std::vector<std::string>{"-n", "--"}));
}

TEST_F(CrashFlowTest, AClientThatDoesNotEndIsWaitedForOnlyUpToTheLimit) {
    StartClient(false);
    win::ScopedManualClock clock;
    // RunFaultPost blocks on the manual clock, so it needs a thread of its own while this one
    // moves the time.
    std::thread flow([&] { RunFaultPost(CrashArgs(), {ExePath()}); });
    // Time is moved only once the flow is waiting; moved earlier, it would not count towards the
    // wait.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    EXPECT_EQ(server_.RequestCount(), 0u);
    clock->Advance(60'000);
    flow.join();
    // The flow went on: report mode uploaded and the client was started again.
    EXPECT_TRUE(server_.WaitForRequests(2, 20'000));
    EXPECT_EQ(WaitForClientRun(), (std::vector<std::string>{"-n", "--"}));
}

TEST_F(CrashFlowTest, TheWaitForTheClientIsASetting) {
    // WriteConfig replaces the file, so the old text is read back first to keep the server's
    // address and port.
    WriteConfig(ReadFile(ProgDir() + "/config/app.config") + "crash.clientEndWaitMs=5000\n");
    StartClient(false);
    win::ScopedManualClock clock;
    std::thread flow([&] { RunFaultPost(CrashArgs(), {ExePath()}); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // 4,999 + 1 = 5,000 ms: nothing has been sent one millisecond before the limit, and the last
    // step reaches it.
    clock->Advance(4'999);
    EXPECT_EQ(server_.RequestCount(), 0u);
    clock->Advance(1);
    flow.join();
    EXPECT_TRUE(server_.WaitForRequests(2, 20'000));
}

}  // namespace
}  // namespace fptest
