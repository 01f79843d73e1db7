// The exam page windows on real pages served by the loopback H5 host over HTTPS: the address the page was loaded
// with, the session kept out of the log, and the viewer's exam that keeps the paper: a close on the exam in progress
// asks "确认交卷？" and hands the paper in on OK, the window stays until the page closes it; other pages and forced
// closes close at once.
#include <gtest/gtest.h>

#include <string>

#include "../BoxAnswerer.h"
#include "CefTestEnv.h"
#include "Service/App/IApp.h"
#include "UI/ExamMainWnd.h"
#include "UI/ExamResultWnd.h"
#include "UI/cef/OsrWebCtrl.h"
#include "browser/Api.h"
#include "src/LogCapture.h"
#include "support/PlatformServer.h"
#include "win/WindowState.h"

namespace {

using namespace ceftest;

constexpr char kIndex[] = "/h5plugin/v2/exam/index.html";
constexpr char kExamining[] = "/h5plugin/v2/exam/examing.html";

class ExamPageWndsTest : public CefFixture {
protected:
    void SetUp() override {
        CefFixture::SetUp();
        ASSERT_TRUE(server_.Running());
        for (const char* path : {kIndex, kExamining}) {
            const std::string page = std::string(path) == kIndex ? "exam_index.html" : "examing.html";
            server_.Route("GET", path,
                          vktest::ServerReply::Text(PageText(page), 200, "text/html; charset=utf-8")
                              .WithHeader("Connection", "close"));
        }
        Global()->SetString("http.caFile", vktest::PlatformServer::CaFile());  // the run's CA signs the H5 host
        StartBrowser();
        host_ = "127.0.0.1:" + std::to_string(server_.HttpsPort());
        Global()->SetString("server.quibra.env", "stg5");
        Global()->SetString("server.quibra.h5Host.stg5", host_);
        User().userId = "U7";
        User().sid = "SIDSECRET77";
        Get<IApp>()->AddIdle(&boxes_);
    }
    void TearDown() override {
        Get<IApp>()->RemoveIdle(&boxes_);
        // The windows delete themselves when they are destroyed: only their handles are looked at here.
        for (win::HWND hwnd : {hwnd_, resultHwnd_}) {
            if (hwnd && win::IsWindow(hwnd)) win::DestroyWindow(hwnd);
        }
        CefFixture::TearDown();
    }
    // Opens the viewer's exam T1 of room R1 and waits for its start page.
    int OpenExam() {
        exam_ = ExamMainWnd::CreateWnd(nullptr, "T1");
        EXPECT_NE(exam_, nullptr);
        hwnd_ = exam_->GetHwnd();
        exam_->destroyHandlers += [this] { ++destroyed_; };
        exam_->OpenExam("T1", "期末考试", "R1");
        EXPECT_TRUE(PumpUntil([&] { return browser::test::BrowserIds().size() == 1; }));
        const int id = browser::test::BrowserIds().at(0);
        EXPECT_TRUE(PumpUntil([&] { return Script(id, "report.length") == "2"; }));
        return id;
    }
    // Moves the page on to the exam in progress.
    void StartTaking(int id) {
        Script(id, "next(); 1");
        ASSERT_TRUE(PumpUntil([&] { return exam_->GetWebCtrl()->GetUrl().find("examing.html") != std::string::npos; }));
        ASSERT_TRUE(PumpUntil([&] { return Script(id, "JSON.stringify(report)") == "[]"; }));
    }

    vktest::PlatformServer server_;
    BoxAnswerer boxes_;
    std::string host_;
    ExamMainWnd* exam_ = nullptr;
    ExamResultWnd* result_ = nullptr;
    win::HWND hwnd_ = nullptr;
    win::HWND resultHwnd_ = nullptr;
    int destroyed_ = 0;
};

TEST_F(ExamPageWndsTest, TheExamPageGetsTheSessionOnTheH5HostAndNoLogLineHoldsIt) {
    LogCapture log;
    const int id = OpenExam();
    EXPECT_TRUE(exam_->IsWindowVisible());
    EXPECT_EQ(exam_->GetClientSize(), toolkit::CSize(500, 600));
    EXPECT_EQ(exam_->GetWebCtrl()->GetUrl(),
              "https://" + host_ + kIndex + "?sid=SIDSECRET77&fromPage=live&roomId=R1&role=viewer#/examDetail/T1");
    EXPECT_EQ(Script(id, "JSON.stringify(report)"),
              R"(["?sid=SIDSECRET77&fromPage=live&roomId=R1&role=viewer","#/examDetail/T1"])");
    EXPECT_TRUE(log.Contains("exam page: ")) << log.All();
    EXPECT_EQ(log.Count("SIDSECRET77"), 0u) << log.All();
}

TEST_F(ExamPageWndsTest, AnotherPageClosesAtOnce) {
    OpenExam();
    exam_->SendMessage(win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(win::IsWindow(hwnd_));
    EXPECT_EQ(destroyed_, 1);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ExamPageWndsTest, ClosingDuringTheExamAsksAndHandsThePaperInButKeepsTheWindow) {
    const int id = OpenExam();
    StartTaking(id);
    boxes_.answers = {2, 1};
    exam_->SendMessage(win::WM_CLOSE, 0, 0);  // Cancel: nothing handed in
    exam_->SendMessage(win::WM_CLOSE, 0, 0);  // OK: the page is asked to hand the paper in
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].content, L"确认交卷？");
    EXPECT_EQ(boxes_.shown[0].type, 1u);
    EXPECT_TRUE(win::IsWindow(hwnd_));
    ASSERT_TRUE(PumpUntil([&] { return Script(id, "JSON.stringify(report)") == R"(["submit"])"; }));
    // The exam list's forced end hands the paper in too, and keeps the window.
    exam_->TrySubmitExam();
    ASSERT_TRUE(PumpUntil([&] { return Script(id, "JSON.stringify(report)") == R"(["submit","submit"])"; }));
    EXPECT_TRUE(win::IsWindow(hwnd_));
    // Once the paper is in the page closes the window.
    Script(id, "android.closeWebView(); 1");
    ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd_); }));
    EXPECT_EQ(destroyed_, 1);
}

TEST_F(ExamPageWndsTest, AForcedCloseAndTrySubmitOnAnotherPageClose) {
    const int id = OpenExam();
    StartTaking(id);
    exam_->Close();
    EXPECT_FALSE(win::IsWindow(hwnd_));
    EXPECT_TRUE(boxes_.shown.empty());
    OpenExam();
    exam_->TrySubmitExam();
    EXPECT_FALSE(win::IsWindow(hwnd_));
}

TEST_F(ExamPageWndsTest, TheResultsPageIsTheAnchorsView) {
    result_ = ExamResultWnd::CreateWnd(nullptr, "E9");
    ASSERT_NE(result_, nullptr);
    resultHwnd_ = result_->GetHwnd();
    result_->OpenExam("E9", "期末考试", "R1");
    ASSERT_TRUE(PumpUntil([&] { return !result_->GetWebCtrl()->GetUrl().empty(); }));  // the load has begun
    EXPECT_EQ(result_->GetWebCtrl()->GetUrl(),
              "https://" + host_ + kIndex + "?sid=SIDSECRET77&fromPage=live&roomId=R1&role=anchor#/examLive/E9");
    resultHwnd_ = result_->GetHwnd();
    result_->SendMessage(win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(win::IsWindow(resultHwnd_));
}

}  // namespace
