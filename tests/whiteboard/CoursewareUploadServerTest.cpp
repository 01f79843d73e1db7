// Courseware uploads: refusals, the progress bar through upload, transcoding and pictures, failures, and a mix of
// downloads, an upload and Uninit at once.
#include "CoursewareFixture.h"
#include "base/MD5.h"

using vktest::ServerReply;

namespace wbss_test {
namespace {

class CoursewareUploadTest : public CoursewareFixture {
protected:
    // Binary mode writes the bytes unchanged on every platform, so the file's MD5 equals the one
    // computed from the same string.
    std::string LocalFile(const std::string& name, const std::string& bytes) {
        const std::string path = tmp_.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void RouteUploadOk(const std::string& id) {
        Json::Value body;
        body["id"] = id;
        body["url"] = "http://files/" + id;
        server_.Route("POST", kUploadPath, ServerReply::Json(Envelope(0, "ok", body)));
    }
    // Code 2 marks a report of progress; any other code ends the upload.
    static bool IsFinal(const Answer& a) { return a.code != 2; }
};

TEST_F(CoursewareUploadTest, SuccessfulUploadReportsARisingBarAndListsTheRecordFirst) {
    InitOk({{"old", "mold", "old"}});
    const std::string file = LocalFile("lesson 1.pptx", std::string(300000, 'p'));
    RouteUploadOk("n1");
    const std::string u1 = ServePicture("n1a.png"), u2 = ServePicture("n1b.png");
    server_.Route("GET", kDetailPath, DetailReply(20, {u1, u2}));
    Answers report;
    int marker = 7;
    // Atomic because the callback may write it on a thread of the service while the test reads it.
    std::atomic<void*> seenUser{nullptr};
    net_->Upload(file, &marker, [&](int code, std::string message, int percent, void* user) {
        seenUser = user;
        report.Progress()(code, message, percent, user);
    });
    EXPECT_TRUE(net_->IsUploading());
    ASSERT_TRUE(report.WaitUntil(IsFinal));
    const auto all = report.All();
    int last = 0;
    // Equal neighbours are allowed, since the bar may rest, but a step back is not.
    for (const Answer& a : all) {
        EXPECT_GE(a.percent, last);
        last = a.percent;
    }
    ASSERT_GE(all.size(), 2u);
    // The bar reaches 100 in a progress report of its own before the closing report, which has
    // code 0 and repeats the 100.
    EXPECT_EQ(all[all.size() - 2].code, 2);
    EXPECT_EQ(all[all.size() - 2].percent, 100);
    EXPECT_EQ(all.back().code, 0);
    EXPECT_EQ(all.back().message, "");
    EXPECT_EQ(all.back().percent, 100);
    EXPECT_EQ(seenUser.load(), &marker);
    // The uploading state may end slightly after the final report, so it is polled instead of read
    // once.
    ASSERT_TRUE(Eventually([&] { return !net_->IsUploading(); }));
    std::vector<WbssDocData*> list;
    net_->GetDocList([&](int, std::string, std::vector<WbssDocData*> l) { list = l; });
    ASSERT_EQ(list.size(), 2u);
    // The new record goes in front of "old", and its name has lost the ".pptx".
    EXPECT_EQ(list[0]->id, "n1");
    EXPECT_EQ(list[0]->fileName, "lesson 1");
    EXPECT_EQ(list[0]->loadState, 3);
    EXPECT_EQ(list[0]->md5, base::MD5(std::string(300000, 'p')).ToHexString());
    const auto up = server_.RequestsTo(kUploadPath);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].Query("filename"), "lesson 1");
    // Query gives the name decoded; the raw text shows that the space travelled as %20.
    EXPECT_NE(up[0].rawQuery.find("filename=lesson%201"), std::string::npos);
    EXPECT_EQ(up[0].Query("version"), "1");
    EXPECT_EQ(up[0].Query("md5"), list[0]->md5);
    EXPECT_EQ(server_.RequestsTo(kDetailPath)[0].Query("isCache"), "0");
}

TEST_F(CoursewareUploadTest, RefusalsCarryNoUserData) {
    Answers report;
    int marker = 1;
    // Starts as the marker's address, so reading null later proves that the refusal passed null in
    // place of the caller's pointer.
    void* user = &marker;
    auto capture = [&](int code, std::string message, int percent, void* u) {
        user = u;
        report.Progress()(code, message, percent, u);
    };
    net_->Upload(LocalFile("a.pdf", "a"), &marker, capture);
    EXPECT_EQ(report.At(0).code, 1);
    EXPECT_EQ(report.At(0).message, "课件未初始化完成");
    EXPECT_EQ(user, nullptr);
    // The listed record has the MD5 of the bytes "same" but the name "x". The last upload,
    // same.pdf, is therefore recognised by its content, not its name.
    InitOk({{"x", base::MD5(std::string("same")).ToHexString(), "x"}});
    // A missing file and a folder are both refused as unreadable paths, with the same text.
    net_->Upload(tmp_.File("missing.pdf"), &marker, capture);
    net_->Upload(tmp_.Path().string(), &marker, capture);
    net_->Upload(LocalFile("same.pdf", "same"), &marker, capture);
    ASSERT_EQ(report.Size(), 4u);
    const std::string badPath = "上传失败，课件路径无法识别！尝试修改课件为英文名且放在英文路径下！";
    EXPECT_EQ(report.At(1).message, badPath);
    EXPECT_EQ(report.At(2).message, badPath);
    EXPECT_EQ(report.At(3).code, 3);
    EXPECT_EQ(report.At(3).message, "课件已上传");
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(server_.RequestsTo(kUploadPath).size(), 0u);
}

TEST_F(CoursewareUploadTest, SecondUploadWhileTranscodingIsRefusedThenAlreadyUploaded) {
    InitOk({});
    const std::string file = LocalFile("t.pptx", "transcoding");
    RouteUploadOk("t1");
    const std::string u = ServePicture("t1.png");
    server_.RouteSequence("GET", kDetailPath, {DetailReply(10), DetailReply(20, {u})});
    Answers first, second;
    net_->Upload(file, nullptr, first.Progress());
    // The first detail request shows that the file was sent and transcoding has begun, which is
    // the state the second upload has to meet.
    ASSERT_TRUE(Eventually([&] { return server_.RequestsTo(kDetailPath).size() == 1; }));
    net_->Upload(file, nullptr, second.Progress());
    ASSERT_EQ(second.Size(), 1u);
    EXPECT_EQ(second.At(0).code, 3);
    EXPECT_EQ(second.At(0).message, "正在处理中，无法操作课件上传");
    EXPECT_TRUE(net_->IsUploading());
    // The detail is polled every 2000 ms of clock time. The first reply says 10, still
    // transcoding; the next says 20 and lets the upload finish.
    Step(2000, 2);
    ASSERT_TRUE(first.WaitUntil(IsFinal));
    EXPECT_EQ(first.All().back().code, 0);
    // Without this wait the third call could still get the busy text. Both refusals use code 3, so
    // only the message tells them apart.
    ASSERT_TRUE(Eventually([&] { return !net_->IsUploading(); }));
    net_->Upload(file, nullptr, second.Progress());
    ASSERT_EQ(second.Size(), 2u);
    EXPECT_EQ(second.At(1).code, 3);
    EXPECT_EQ(second.At(1).message, "课件已上传");
}

// Status 20 with no pages counts as a failed conversion. The file that was just stored as z1 is
// then deleted on the service as well.
TEST_F(CoursewareUploadTest, ZeroPagesDeletesTheFileOnTheService) {
    InitOk({});
    RouteUploadOk("z1");
    server_.Route("GET", kDetailPath, DetailReply(20, {}));
    server_.Route("POST", kDeletePath, ServerReply::Json(Envelope(0, "deleted", Json::Value())));
    Answers report;
    net_->Upload(LocalFile("z.pdf", "zero"), nullptr, report.Progress());
    ASSERT_TRUE(report.WaitUntil(IsFinal));
    EXPECT_EQ(report.All().back().code, 1);
    EXPECT_EQ(report.All().back().message, "课件转换失败，转换页数为空");
    EXPECT_EQ(report.All().back().percent, 100);
    // The delete request may go out after the final report, so it is waited for.
    ASSERT_TRUE(Eventually([&] { return server_.RequestsTo(kDeletePath).size() == 1; }));
    EXPECT_EQ(server_.RequestsTo(kDeletePath)[0].Query("fileId"), "z1");
}

// An HTTP error becomes one general message with code 1. The percentage is 100 here too, so a
// client must judge the outcome by the code, not by the bar.
TEST_F(CoursewareUploadTest, FailedUploadRequestAnswersOne) {
    InitOk({});
    server_.Route("POST", kUploadPath, ServerReply::Status(500));
    Answers report;
    net_->Upload(LocalFile("f.pdf", "fail"), nullptr, report.Progress());
    ASSERT_TRUE(report.WaitUntil(IsFinal));
    EXPECT_EQ(report.All().back().code, 1);
    EXPECT_EQ(report.All().back().message, "网络异常，请稍后重试");
    EXPECT_EQ(report.All().back().percent, 100);
    ASSERT_TRUE(Eventually([&] { return !net_->IsUploading(); }));
}

TEST_F(CoursewareUploadTest, TwoMinutesOfTranscodingHoldTheBarAtEighty) {
    InitOk({});
    RouteUploadOk("h1");
    server_.Route("GET", kDetailPath, DetailReply(10));
    Answers report;
    net_->Upload(LocalFile("h.pdf", "hold"), nullptr, report.Progress());
    ASSERT_TRUE(Eventually([&] { return server_.RequestsTo(kDetailPath).size() == 1; }));
    // 60 rounds of 2000 ms make the two minutes, and each round must bring exactly one more poll.
    for (int s = 0; s < 60; ++s) {
        const size_t polls = server_.RequestsTo(kDetailPath).size();
        // Two waits on the clock are pending between polls. Advancing before both have started
        // would let one of them miss this step, and the rounds would drift apart.
        ASSERT_TRUE(clock_->WaitForBlocked(2));
        clock_->Advance(2000);
        ASSERT_TRUE(Eventually([&] { return server_.RequestsTo(kDetailPath).size() == polls + 1; }));
    }
    ASSERT_TRUE(clock_->WaitForBlocked(2));
    int top = 0;
    for (const Answer& a : report.All()) {
        EXPECT_EQ(a.code, 2);
        EXPECT_LE(a.percent, 80);
        top = std::max(top, a.percent);
    }
    // No report goes above 80 and the highest is exactly 80, so the bar climbs to that value and
    // rests there.
    EXPECT_EQ(top, 80);
    EXPECT_TRUE(net_->IsUploading());
    Answers done;
    // The service would go on answering 10, so Uninit is what ends this upload. The final report
    // is awaited because the callback writes to a local of this test.
    net_->Uninit(done.Done());
    ASSERT_TRUE(report.WaitUntil(IsFinal));
    EXPECT_EQ(report.All().back().message, "课件未初始化完成");
}

// How each job ends depends on timing, so no result is checked. What must hold is that Uninit
// answers before it returns and that each of the three jobs gets a final report, even when it is
// cut off.
TEST_F(CoursewareUploadTest, DownloadsAnUploadAndUninitAtOnce) {
    InitOk({{"d1", "md1", "one"}, {"d2", "md2", "two"}});
    RouteUploadOk("u9");
    const std::string u = ServePicture("mix.png");
    server_.Route("GET", kDetailPath, DetailReply(20, {u}));
    Answers a, b, c, done;
    net_->DownloadDoc(Record("d1"), false, a.Progress());
    net_->DownloadDoc(Record("d2"), false, b.Progress());
    net_->Upload(LocalFile("m.pdf", "mix"), nullptr, c.Progress());
    net_->Uninit(done.Done());
    EXPECT_EQ(done.At(0).code, 0);
    for (Answers* x : {&a, &b, &c}) ASSERT_TRUE(x->WaitUntil(IsFinal));
    // The document goes only after the last final report, while the recorders used by the
    // callbacks still exist.
    doc_.reset();
}

}  // namespace
}  // namespace wbss_test
