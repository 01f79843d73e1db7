// The problem report end to end over the real services on the loopback platform: the dialog scripted, the
// collection packed by the real crash-report sender, then the feedback post (eleven parameters in order, escaped),
// the zip upload and the record update; each failing step ends with the failure toast and the files cleaned up; a
// second start while one runs is refused, also through the main window's command; a hung sender is ended at the
// limit on the manual clock and the report fails at the upload.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/FeedbackReporter.h"
#include "Util/FileUtil.h"
#include "src/UI/FeedbackDialogScript.h"
#include "src/UI/MainWndPanelsFixture.h"
#include "support/ReplyGate.h"
#include "support/ScopedEnv.h"
#include "support/ZipEntries.h"

namespace fs = std::filesystem;

namespace {

using vktest::ServerReply;

// Drives whole reports through the main window fixture: a scripted dialog, the collection and zip,
// then three requests to the loopback server. SetUp prepares the program folder, TMPDIR and a set
// of succeeding routes; a test changes the route or the sender it wants to fail. Start returns
// once the dialog is over while the report goes on, so tests pump with WaitDone before they look
// at codes, toasts, requests and files. TearDown waits for a running report first, since it still
// uses the server and the folders.
class FeedbackReportTest : public MainWndPanelsTest {
protected:
    void SetUp() override {
        MainWndPanelsTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the fixture's members are used.
        if (HasFatalFailure()) return;
        fs::create_directories(tmp.Path() + "/T");
        tmpEnv_ = std::make_unique<vktest::ScopedEnv>("TMPDIR", tmp.Path() + "/T");
        prog_ = FeedbackReporter::ProgramFolder();
        // Asserted before anything is written: the sender is copied to prog_, and one test deletes
        // it there, so the path must lie in the test's own folder.
        ASSERT_EQ(prog_, tmp.Path() + "/P/");
        fs::copy_file(FAULTPOST_BIN, prog_ + "faultpost", fs::copy_options::overwrite_existing);
        tmp.Write("P/log/" + FeedbackReporter::Today() + "-1.log", "client log");
        Routes();
    }
    // The order is the reverse of SetUp: the report ends, then the TMPDIR override, then the base
    // fixture that owns the folder.
    void TearDown() override {
        // A report still under way ends before the services go.
        EXPECT_TRUE(PumpUntil([] { return !FeedbackReporter::Instance().IsBusy(); }));
        tmpEnv_.reset();
        MainWndPanelsTest::TearDown();
    }

    // Every step answers success.
    void Routes() {
        server.Route("*", FeedbackReporter::kPostPath, PostReply("0", "F-1"));
        server.Route("*", FeedbackReporter::kUploadPath, UploadReply("0", true, "/logs/x.zip"));
        server.Route("*", FeedbackReporter::kUpdatePath, chatroomtest::Reply("0", Success(true)));
    }
    // An empty path leaves the key out altogether instead of sending an empty string.
    static Json::Value Success(bool success, const std::string& path = "") {
        Json::Value body(Json::objectValue);
        body["isSuccess"] = success;
        if (!path.empty()) body["path"] = path;
        return body;
    }
    static ServerReply PostReply(const std::string& code, const std::string& id) {
        Json::Value value;
        value["code"] = code;
        value["message"] = "ok";
        value["id"] = id;
        return ServerReply::Json(value);
    }
    // Success is told twice, by the outer code and by isSuccess inside the body, so a test can
    // make either one fail alone.
    static ServerReply UploadReply(const std::string& code, bool success, const std::string& path) {
        Json::Value value;
        value["code"] = code;
        value["body"] = Success(success, path);
        return ServerReply::Json(value);
    }
    // Starts a report whose dialog sends `text` (closes it when empty); the completion's codes go to `codes`.
    void Start(const std::wstring& text) {
        auto script = uitest::ModalScript::Install();
        uitest::ScriptFeedbackDialog(*script, text, &owners);
        FeedbackReporter::Instance().Start(wnd->GetHwnd(), [this](int code, const std::string& t) {
            codes.push_back(code);
            EXPECT_EQ(t, "");
        });
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
    }
    // Both conditions are needed: the completion's code must have arrived and the reporter must be
    // free again, or a following Start could be refused. `count` is the total in codes, so a test
    // that loops clears codes first.
    bool WaitDone(size_t count) {
        return PumpUntil([&] { return codes.size() >= count && !FeedbackReporter::Instance().IsBusy(); });
    }
    size_t To(const char* path) const { return server.RequestsTo(path).size(); }
    // True when the report left no zip and an empty collection folder behind.
    bool CleanedUp() const {
        const std::string crash = tmp.Path() + "/T/Quibra/Crash/";
        for (const auto& entry : fs::directory_iterator(crash)) {
            if (entry.path().extension() == ".zip") return false;
        }
        return fs::is_empty(crash + "CrashRpt");
    }

    std::string prog_;
    std::vector<int> codes;
    std::vector<win::HWND> owners;
    std::unique_ptr<vktest::ScopedEnv> tmpEnv_;
};

TEST_F(FeedbackReportTest, AReportPostsTheRecordUploadsTheZipAndLinksThem) {
    // The room is entered first, because the posted roomId is expected to be R1.
    Room("3", "a1");
    Start(L"画面卡顿 & 声音断续,请看看");
    ASSERT_TRUE(WaitDone(1));
    EXPECT_EQ(codes, std::vector<int>{FeedbackReporter::kSent});
    EXPECT_EQ(owners, std::vector<win::HWND>{wnd->GetHwnd()});
    EXPECT_EQ(Toasts(), "故障反馈成功！|");

    const vktest::RecordedRequest post = server.RequestsTo(FeedbackReporter::kPostPath).at(0);
    // The expected order of the parameters. The loop below keeps just these names from the query,
    // so other parameters may stand between them without upsetting the comparison.
    std::vector<std::string> keys = {"phoneNum",      "clientVersion", "system",    "netEnvironment",
                                     "phoneModel",    "suggestModule", "roomId",    "uploadSpeed",
                                     "downloadSpeed", "delay",         "suggestion"};
    std::vector<std::string> sent;
    for (const auto& pair : post.rawQueryPairs) {
        if (std::find(keys.begin(), keys.end(), pair.first) != keys.end()) sent.push_back(pair.first);
    }
    // A parameter with an empty value ("netEnvironment") is left out, as every request's Url leaves it out.
    keys.erase(std::find(keys.begin(), keys.end(), "netEnvironment"));
    EXPECT_EQ(sent, keys) << post.rawQuery;
    EXPECT_EQ(post.Query("phoneNum"), "13800000000");
    EXPECT_EQ(post.Query("clientVersion"), "Quibra V" + GetAppVersion());
    EXPECT_EQ(post.Query("system"), FeedbackReporter::OsName());
    EXPECT_EQ(post.Query("phoneModel"), "PC");
    EXPECT_EQ(post.Query("suggestModule"), "系统问题");
    EXPECT_EQ(post.Query("roomId"), "R1");
    EXPECT_EQ(post.Query("delay"), "0");
    EXPECT_EQ(post.Query("suggestion"), "画面卡顿 & 声音断续,请看看");
    // The raw query is checked as well, since the decoded value cannot show the escaping: the
    // space must be %20 and the ampersand %26, otherwise the text would be cut at "&".
    EXPECT_NE(post.rawQuery.find("suggestion=%E7%94%BB%E9%9D%A2%E5%8D%A1%E9%A1%BF%20%26%20"), std::string::npos)
        << post.rawQuery;

    const vktest::RecordedRequest upload = server.RequestsTo(FeedbackReporter::kUploadPath).at(0);
    const std::string zipName = "CrashRpt_V" + GetAppVersion() + ".zip";
    EXPECT_EQ(upload.Query("fileId"), zipName);
    EXPECT_EQ(upload.Query("nonGzip"), "1");
    EXPECT_EQ(upload.Query("deviceId"), "pc");
    const vktest::RecordedPart* part = upload.Part("file");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->fileName, zipName);
    // ReadZip takes a path, so the uploaded bytes are written to a file outside the report's
    // folders; this proves that what reached the server is a whole zip.
    const std::string copy = tmp.Write("uploaded.zip", part->bytes);
    std::vector<vktest::ZipEntry> entries;
    ASSERT_TRUE(vktest::ReadZip(copy, &entries));
    const vktest::ZipEntry* log = vktest::FindEntry(entries, "QuibraCrash\\" + FeedbackReporter::Today() + "-1.log");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->data, "client log");

    const vktest::RecordedRequest update = server.RequestsTo(FeedbackReporter::kUpdatePath).at(0);
    // The update joins the two earlier answers: the id comes from the post's reply and the path
    // from the upload's.
    EXPECT_EQ(update.Query("id"), "F-1");
    EXPECT_EQ(update.Query("path"), "/logs/x.zip");
    EXPECT_TRUE(CleanedUp());
}

TEST_F(FeedbackReportTest, EachFailingStepEndsTheReportWithTheFailureToastAndCleansUp) {
    struct Case {
        const char* name;
        const char* path;
        ServerReply reply;
        size_t uploads;
        size_t updates;
    };
    // The two numbers are the uploads and updates expected. A failed post stops before the upload
    // (0, 0), a failed upload before the update (1, 0), and a failed update has made both requests
    // (1, 1). For the upload, code 3 with isSuccess true fails just as code 0 with false does.
    const std::vector<Case> cases = {
        {"post code", FeedbackReporter::kPostPath, PostReply("5", "F-2"), 0, 0},
        {"post fails", FeedbackReporter::kPostPath, ServerReply::Status(500), 0, 0},
        {"upload fails", FeedbackReporter::kUploadPath, ServerReply::Status(500), 1, 0},
        {"upload code", FeedbackReporter::kUploadPath, UploadReply("3", true, "/p"), 1, 0},
        {"upload not successful", FeedbackReporter::kUploadPath, UploadReply("0", false, "/p"), 1, 0},
        {"upload not JSON", FeedbackReporter::kUploadPath, ServerReply::Text("<html>"), 1, 0},
        {"update not successful", FeedbackReporter::kUpdatePath, chatroomtest::Reply("0", Json::Value()), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests, toasts and codes are emptied for each case, so the counts below start from
        // zero.
        server.ClearRequests();
        PopupTip::ClearShown();
        codes.clear();
        server.Route("*", c.path, c.reply);
        // Twelve characters, enough to enable the dialog's send button, which needs ten.
        Start(L"一个十个字以上的问题描述");
        ASSERT_TRUE(WaitDone(1));
        EXPECT_EQ(codes, std::vector<int>{FeedbackReporter::kFailed});
        EXPECT_EQ(Toasts(), "故障反馈失败，请重试！|");
        EXPECT_EQ(To(FeedbackReporter::kPostPath), 1u) << "the record is posted first";
        EXPECT_EQ(To(FeedbackReporter::kUploadPath), c.uploads);
        EXPECT_EQ(To(FeedbackReporter::kUpdatePath), c.updates);
        EXPECT_TRUE(CleanedUp());
        Routes();
    }
}

TEST_F(FeedbackReportTest, ASecondStartWhileOneRunsIsRefusedAlsoThroughTheMainWindowsCommand) {
    vktest::ReplyGate gate;
    // Holding the post's reply keeps the report under way for as long as the test needs; the route
    // must be set before Start.
    server.RouteHandler("*", FeedbackReporter::kPostPath, gate.Hold(PostReply("0", "F-1")));
    Start(L"一个十个字以上的问题描述");
    // The post starts on the UI thread once the collection is done.
    ASSERT_TRUE(PumpUntil([&] { return gate.Held() >= 1; }));
    EXPECT_TRUE(FeedbackReporter::Instance().IsBusy());

    std::vector<int> refused;
    // No script is installed, because a refused start shows no dialog. The completion runs before
    // Start returns, so the check can follow directly.
    FeedbackReporter::Instance().Start(wnd->GetHwnd(), [&](int code, const std::string&) { refused.push_back(code); });
    EXPECT_EQ(refused, std::vector<int>{FeedbackReporter::kFailed}) << "answered at once";
    Room("3", "a1");
    Click("btn_feedback_report");
    // One box from the direct call and one from the button; the first is the direct call's, and
    // its owner is checked next.
    EXPECT_EQ(Boxes(), "后台正在上传故障反馈,请稍后再试！|后台正在上传故障反馈,请稍后再试！|");
    EXPECT_EQ(boxes.shown[0].owner, wnd->GetHwnd());

    gate.Open();
    ASSERT_TRUE(WaitDone(1));
    EXPECT_EQ(codes, std::vector<int>{FeedbackReporter::kSent});
    // Neither refused start may have left a report of its own behind, so the post count stays at
    // one after the gate opens.
    EXPECT_EQ(To(FeedbackReporter::kPostPath), 1u);
}

TEST_F(FeedbackReportTest, AClosedDialogSendsNothing) {
    Start(L"");
    // Closing the dialog answers the same code as a failure but shows no toast; the wait below
    // gives a stray post time to appear.
    EXPECT_EQ(codes, std::vector<int>{FeedbackReporter::kFailed});
    EXPECT_FALSE(FeedbackReporter::Instance().IsBusy());
    Ms(100);
    EXPECT_EQ(To(FeedbackReporter::kPostPath), 0u);
    EXPECT_EQ(Toasts(), "");
}

TEST_F(FeedbackReportTest, AHungSenderIsEndedAtTheLimitAndTheReportFailsAtTheUpload) {
    // The limit is read from the settings, so it is lowered to 1000 ms before the report starts.
    Get<IConfig>()->GlobalStore()->SetString(FeedbackReporter::kZipWaitKey, "1000");
    fs::remove(prog_ + "faultpost");
    // The script leaves a mark once it runs, and exec turns the shell itself into the sleep, so
    // ending that one process leaves no child behind.
    tmp.Write("P/faultpost", "#!/bin/sh\necho started > '" + tmp.Path() + "/started.txt'\nexec sleep 60\n");
    ::chmod((prog_ + "faultpost").c_str(), 0755);
    Start(L"一个十个字以上的问题描述");
    ASSERT_TRUE(PumpUntil([&] { return !tmp.Read("started.txt").empty(); }));
    // One millisecond short of the limit of 1000: nothing may be posted yet. The Ms(1) below
    // completes it.
    Ms(999);
    EXPECT_EQ(To(FeedbackReporter::kPostPath), 0u) << "the sender is waited for until the limit";
    EXPECT_TRUE(FeedbackReporter::Instance().IsBusy());
    Ms(1);
    ASSERT_TRUE(WaitDone(1));
    EXPECT_EQ(codes, std::vector<int>{FeedbackReporter::kFailed});
    // A failed zip does not stop the post; the report fails later, when there is no file to
    // upload, so the server holds a record without a log.
    EXPECT_EQ(To(FeedbackReporter::kPostPath), 1u) << "the record still goes out";
    EXPECT_EQ(To(FeedbackReporter::kUploadPath), 0u) << "no zip to upload";
    EXPECT_EQ(Toasts(), "故障反馈失败，请重试！|");
}

}  // namespace
