// The courseware page cache: storage.json, detail requests and polls, page downloads and opening by id.
#include "CoursewareFixture.h"

using vktest::ServerReply;

namespace wbss_test {
namespace {

// Checks the page cache from both sides: some tests write storage.json by hand and watch what the
// service reads from it, others let the loopback server answer and compare the files, reports and
// requests that result. A prepared cache has to be on disk before InitOk, because the record is
// expected to show its pages as soon as that returns. Retry and poll delays run on the manual
// clock, so a test waits until the service's threads are blocked and then moves the time itself.
class CoursewareCacheTest : public CoursewareFixture {
protected:
    // Writes a storage.json for `id` listing `names` with the given flags, and the pictures of the set flags.
    void WriteCache(const std::string& id, const std::vector<std::string>& names, const std::vector<int>& flags) {
        const std::string folder = CacheRoot() + "/" + id;
        std::filesystem::create_directories(folder);
        Json::Value root;
        root["Id"] = id;
        root["fileName"] = "cached";
        // Tests list the file with the same md5, "mc3" for "c3", so the cache agrees with the
        // server's list.
        root["md5"] = "m" + id;
        root["pages"] = static_cast<int>(names.size());
        Json::Value paths(Json::arrayValue);
        // The flags are read by the index of the names, so both lists need the same length.
        for (size_t i = 0; i < names.size(); ++i) {
            Json::Value p;
            p["isDownload"] = flags[i];
            p["path"] = names[i];  // relative to the file's folder
            p["url"] = server_.HttpUrl() + "/pics/" + names[i];
            paths.append(p);
            // A page with flag 0 gets no picture, which keeps the folder in step with what
            // storage.json says.
            if (flags[i]) WritePng(folder + "/" + names[i], 32, 24, 0xFF00FF00u);
        }
        root["paths"] = paths;
        std::ofstream(folder + "/storage.json") << root.toStyledString();
    }
    std::string ReadText(const std::string& path) {
        // Binary mode keeps each byte as written, which the exact comparison of storage.json
        // relies on.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(CoursewareCacheTest, ThreeCachedPagesOpenWithoutAnyRequest) {
    // A fatal failure inside a helper ends only the helper; the wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(WriteCache("c3", {"1.png", "2.png", "3.png"}, {1, 1, 1}));
    InitOk({{"c3", "mc3", "three"}});
    WbssDocData* r = Record("c3");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pageCount, 3);
    // With each page on disk the state is 3; the next test expects 1 when one of three is missing.
    EXPECT_EQ(r->loadState, 3);
    EXPECT_EQ(r->pagePaths[1], CacheRoot() + "/c3/2.png");
    // Taken after InitOk, so the list request it made is not charged to the opening.
    const size_t before = server_.RequestCount();
    Answers done;
    doc_->OpenDoc("c3", false, done.Done());
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(done.At(0).code, 0) << done.At(0).message;
    EXPECT_EQ(doc_->PageCount(), 3);
    EXPECT_EQ(server_.RequestCount(), before);
}

TEST_F(CoursewareCacheTest, OneMissingPageIsTheOnlyOneFetched) {
    ASSERT_NO_FATAL_FAILURE(WriteCache("c4", {"1.png", "2.png", "3.png"}, {1, 0, 1}));
    InitOk({{"c4", "mc4", "four"}});
    WbssDocData* r = Record("c4");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->loadState, 1);
    std::vector<std::string> urls;
    for (const char* n : {"1.png", "2.png", "3.png"}) urls.push_back(ServePicture(n));
    // The server offers all three pictures, so the request counts below show which ones the
    // service chose to fetch.
    server_.Route("GET", kDetailPath, DetailReply(20, urls));
    Answers report;
    net_->DownloadDoc(r, true, report.Progress());
    ASSERT_TRUE(report.WaitUntil([](const Answer& a) { return a.code == 0; }));
    EXPECT_EQ(report.All().back().message, "");
    EXPECT_EQ(server_.RequestsTo("/pics/2.png").size(), 1u);
    EXPECT_EQ(server_.RequestsTo("/pics/1.png").size(), 0u);
    EXPECT_EQ(server_.RequestsTo("/pics/3.png").size(), 0u);
    EXPECT_EQ(server_.RequestsTo(kDetailPath)[0].Query("isCache"), "1");
    // The state may change after the final report, so it is polled, and read inside WithRecords.
    EXPECT_TRUE(Eventually([&] {
        int state = 0;
        doc_->WithRecords([&] { state = r->loadState; });
        return state == 3;
    }));
    const std::string text = ReadText(CacheRoot() + "/c4/storage.json");
    // The text has the writer's spacing around the colon; with another spacing the search would
    // find nothing and the check would prove nothing.
    EXPECT_EQ(text.find("\"isDownload\" : 0"), std::string::npos) << text;
}

TEST_F(CoursewareCacheTest, PagePathUsesTheLastComponentOfTheAddress) {
    InitOk({});
    EXPECT_EQ(net_->PagePath("42", "http://cdn.example/a/b/7.png"), CacheRoot() + "/42/7.png");
    // Backslashes separate components too: the address ends in \a\7.png and only 7.png is kept.
    EXPECT_EQ(net_->PagePath("42", "http://cdn.example\\a\\7.png"), CacheRoot() + "/42/7.png");
    EXPECT_EQ(net_->StoragePath("42"), CacheRoot() + "/42/storage.json");
}

TEST_F(CoursewareCacheTest, StorageJsonBytes) {
    InitOk({{"42", "m42", "one"}});
    const std::string u1 = ServePicture("a1.png");
    // One page succeeds and one is refused, so the written file shows both values of isDownload.
    server_.Route("GET", kDetailPath, DetailReply(20, {u1, server_.HttpUrl() + "/pics/gone.png"}));
    server_.Route("GET", "/pics/gone.png", ServerReply::Status(404));
    Answers report;
    net_->DownloadDoc(Record("42"), false, report.Progress());
    ASSERT_TRUE(report.WaitUntil([](const Answer& a) { return a.code == 0; }));
    const std::string root = CacheRoot() + "/42/";
    // Compared byte for byte: line ends are \r\n, the indent is three spaces, the keys are in
    // alphabetical order, and "path" holds the bare file name while "url" keeps the full address.
    const std::string expected =
        "{\r\n   \"Id\" : \"42\",\r\n   \"fileName\" : \"one\",\r\n   \"md5\" : \"m42\",\r\n   \"pages\" : 2,\r\n"
        "   \"paths\" : \r\n   [\r\n      {\r\n         \"isDownload\" : 1,\r\n         \"path\" : \"a1.png\",\r\n"
        "         \"url\" : \"" +
        u1 +
        "\"\r\n      },\r\n      {\r\n         \"isDownload\" : 0,\r\n         \"path\" : \"gone.png\",\r\n"
        "         \"url\" : \"" +
        server_.HttpUrl() + "/pics/gone.png\"\r\n      }\r\n   ]\r\n}\r\n";
    EXPECT_EQ(ReadText(root + "storage.json"), expected);
}

TEST_F(CoursewareCacheTest, ATamperedCacheCannotPutALocalPictureOnTheBoard) {
    InitOk({});
    // A picture outside the cache, which a tampered storage.json names.
    const std::string outside = CacheRoot() + "/../private.png";
    // A real picture, so the absolute path cannot be turned down merely because nothing is there.
    WritePng(outside, 32, 24, 0xFFFF0000u);
    const std::string folder = CacheRoot() + "/t";
    std::filesystem::create_directories(folder);
    // The paths are absolute or climb with "..", except "./1.png", which stays inside the folder
    // and is still refused because it is not a plain file name.
    for (const std::string& path : {outside, std::string("../private.png"), std::string("x/../../private.png"),
                                    std::string("/etc/hostname"), std::string("./1.png")}) {
        Json::Value root;
        root["Id"] = "t";
        root["pages"] = 1;
        // The flag claims the page is already on disk, so a loader that relied on it alone would
        // accept the path.
        root["paths"][0]["isDownload"] = 1;
        root["paths"][0]["path"] = path;
        root["paths"][0]["url"] = "http://cdn.example/p.png";
        std::ofstream(folder + "/storage.json") << root.toStyledString();
        // A new record for each path, so nothing from an earlier round can affect the checks.
        WbssDocData record;
        record.id = "t";
        Answers done;
        net_->LoadCache(&record, done.Done());
        // Checked without waiting: LoadCache has to answer before it returns.
        ASSERT_EQ(done.Size(), 1u);
        EXPECT_TRUE(record.pagePaths.empty()) << path;
        EXPECT_EQ(record.pageCount, 0) << path;
        EXPECT_NE(record.loadState, 3) << path;
    }
}

TEST_F(CoursewareCacheTest, PagesThatAllFailAreTriedFourTimesEach) {
    InitOk({{"f", "mf", "fail"}});
    server_.Route("GET", "/pics/x1.png", ServerReply::Status(500));
    server_.Route("GET", "/pics/x2.png", ServerReply::Status(404));
    server_.Route("GET", kDetailPath,
                  DetailReply(20, {server_.HttpUrl() + "/pics/x1.png", server_.HttpUrl() + "/pics/x2.png"}));
    Answers report;
    WbssDocData* r = Record("f");
    net_->DownloadDoc(r, false, report.Progress());
    // Even with no page fetched the download ends with code 0 and 100 percent; only the message,
    // which says the download is incomplete, tells the difference. The manual clock is not
    // advanced here, so the tries must not wait on it.
    ASSERT_TRUE(report.WaitUntil([](const Answer& a) { return a.code == 0; }));
    const Answer last = report.All().back();
    EXPECT_EQ(last.message, "下载课件不完整");
    EXPECT_EQ(last.percent, 100);
    EXPECT_EQ(server_.RequestsTo("/pics/x1.png").size(), 4u);
    EXPECT_EQ(server_.RequestsTo("/pics/x2.png").size(), 4u);
    EXPECT_EQ(r->loadState, 1);
    // The body of an error reply must not be saved as the page's picture.
    EXPECT_FALSE(std::filesystem::exists(CacheRoot() + "/f/x1.png"));
}

TEST_F(CoursewareCacheTest, SecondDownloadOfTheSameFileIsRefusedWhileTheFirstRuns) {
    InitOk({{"s", "ms", "same"}});
    // Status 10 keeps the first download polling, so it is still running when the second is asked
    // for.
    server_.Route("GET", kDetailPath, DetailReply(10));
    Answers first, second;
    WbssDocData* r = Record("s");
    net_->DownloadDoc(r, false, first.Progress());
    net_->DownloadDoc(r, false, second.Progress());
    // The refusal arrives inside the call itself, hence no wait.
    ASSERT_EQ(second.Size(), 1u);
    EXPECT_EQ(second.At(0).code, 1);
    EXPECT_EQ(second.At(0).message, "正在处理中，无法操作下载");
    EXPECT_EQ(second.At(0).percent, 0);
    Answers done;
    // The first download would go on polling, so Uninit is what ends it, with code 1.
    net_->Uninit(done.Done());
    ASSERT_TRUE(first.WaitUntil([](const Answer& a) { return a.code == 1; }));
}

TEST_F(CoursewareCacheTest, TranscodingIsPolledEveryTwoSeconds) {
    InitOk({{"p", "mp", "poll"}});
    const std::string u = ServePicture("p1.png");
    server_.RouteSequence("GET", kDetailPath, {DetailReply(10), DetailReply(10), DetailReply(20, {u})});
    Answers report;
    net_->DownloadDoc(Record("p"), false, report.Progress());
    // In round i the server has seen i requests; 1999 ms later the number is unchanged, and the
    // last millisecond releases the next one. Two rounds use up both status 10 replies, and the
    // third request gets status 20.
    for (size_t i = 1; i <= 2; ++i) {
        ASSERT_TRUE(Eventually([&] { return server_.RequestsTo(kDetailPath).size() == i; }));
        // Advancing before both threads wait would move time that a later wait does not see, and
        // the test would hang.
        ASSERT_TRUE(clock_->WaitForBlocked(2));  // the poll and the ticker
        clock_->Advance(1999);
        EXPECT_EQ(server_.RequestsTo(kDetailPath).size(), i);
        clock_->Advance(1);
    }
    ASSERT_TRUE(report.WaitUntil([](const Answer& a) { return a.code == 0; }));
    EXPECT_EQ(server_.RequestsTo(kDetailPath).size(), 3u);
    // Progress may stand still but must not go back.
    int last = 0;
    for (const Answer& a : report.All()) {
        EXPECT_GE(a.percent, last);
        last = a.percent;
    }
}

TEST_F(CoursewareCacheTest, DetailAnswersForStatusThirtyAndMissingFile) {
    InitOk({{"t", "mt", "thirty"}});
    WbssDocData* r = Record("t");
    server_.Route("GET", kDetailPath, DetailReply(30));
    Answers a;
    net_->RequestDocDetail(3, r, true, a.Detail());
    ASSERT_TRUE(a.WaitFor(1));
    // Status 30 is a successful request without pages: the code is 0 and the record stays as it
    // was.
    EXPECT_EQ(a.At(0).code, 0);
    EXPECT_EQ(a.At(0).message, "detail ok");
    EXPECT_EQ(a.At(0).status, 30);
    EXPECT_TRUE(a.At(0).list.empty());
    EXPECT_EQ(r->pageCount, 0);
    EXPECT_EQ(r->loadState, 0);

    server_.Route("GET", kDetailPath, ServerReply::Json(Envelope(120100007, "no such file", Json::Value())));
    net_->RequestDocDetail(3, r, true, a.Detail());
    ASSERT_TRUE(a.WaitFor(2));
    EXPECT_EQ(a.At(1).code, 120100007);
    EXPECT_EQ(a.At(1).message, "no such file");
    // One request per call: an answer from the service is final, even an error code, and uses none
    // of the 3 retries.
    EXPECT_EQ(server_.RequestsTo(kDetailPath).size(), 2u);
}

TEST_F(CoursewareCacheTest, DetailRequestRetriesThreeTimesOneSecondApart) {
    InitOk({{"r", "mr", "retry"}});
    server_.Route("GET", kDetailPath, ServerReply::Status(500));
    Answers a;
    net_->RequestDocDetail(3, Record("r"), true, a.Detail());
    // The first argument counts retries, not tries: each of three failures is followed by a wait
    // of 1000 ms, which makes 1 + 3 = 4 requests.
    for (size_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(Eventually([&] { return server_.RequestsTo(kDetailPath).size() == i; }));
        ASSERT_TRUE(clock_->WaitForBlocked(1));
        clock_->Advance(999);
        EXPECT_EQ(server_.RequestsTo(kDetailPath).size(), i);
        clock_->Advance(1);
    }
    ASSERT_TRUE(a.WaitFor(1));
    EXPECT_EQ(a.At(0).code, 1);
    EXPECT_EQ(a.At(0).message, "网络异常，请稍后重试");
    EXPECT_EQ(server_.RequestsTo(kDetailPath).size(), 4u);
}

TEST_F(CoursewareCacheTest, UninitAndTheTimeLimitEndAPoll) {
    InitOk({{"u", "mu", "poll"}});
    server_.Route("GET", kDetailPath, DetailReply(10));
    // The polls go out at 0, 2000 and 4000 ms; the third advance brings the clock to 6000, beyond
    // the limit, and the download fails.
    net_->SetParam(VKLiveWbss::DocNetwork::kParamDetailLimitMs, "5000");
    Answers limited;
    net_->DownloadDoc(Record("u"), false, limited.Progress());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Eventually([&] { return server_.RequestsTo(kDetailPath).size() == size_t(i + 1); }));
        ASSERT_TRUE(clock_->WaitForBlocked(2));
        clock_->Advance(2000);
    }
    // Code 2 marks a progress report, so the first other code is the end of the run.
    ASSERT_TRUE(limited.WaitUntil([](const Answer& a) { return a.code != 2; }));
    EXPECT_EQ(limited.All().back().code, 1);
    EXPECT_EQ(limited.All().back().message, "课件转码失败");

    Answers stopped;
    WbssDocData* other = nullptr;
    doc_->WithRecords([&] { other = Record("u"); });
    other->md5 = "changed";  // a second run of the same file
    // Far longer than this run, so only Uninit can end the second poll.
    net_->SetParam(VKLiveWbss::DocNetwork::kParamDetailLimitMs, "1800000");
    const size_t before = server_.RequestsTo(kDetailPath).size();
    net_->DownloadDoc(other, false, stopped.Progress());
    ASSERT_TRUE(Eventually([&] { return server_.RequestsTo(kDetailPath).size() == before + 1; }));
    ASSERT_TRUE(clock_->WaitForBlocked(2));
    Answers done;
    // The clock is not moved again: Uninit itself has to wake the waiting poll.
    net_->Uninit(done.Done());
    ASSERT_TRUE(stopped.WaitUntil([](const Answer& a) { return a.code != 2; }));
    EXPECT_EQ(stopped.All().back().code, 1);
    EXPECT_EQ(stopped.All().back().message, "课件未初始化完成");
}

TEST_F(CoursewareCacheTest, OpenDocByIdFetchesDetailAndPicturesIntoFrames) {
    // The list is empty, so the file is known only by the id passed to OpenDocById.
    InitOk({});
    const std::string u1 = ServePicture("e1.png", 80, 60, 0xFFFF0000u);
    const std::string u2 = ServePicture("e2.png", 80, 60, 0xFF00FF00u);
    server_.Route("GET", kDetailPath, DetailReply(20, {u1, u2}));
    FrameRecorder frames;
    doc_->AddFrameCallback(frames.Callback());
    doc_->SetViewSize(80, 60);
    Answers done;
    doc_->OpenDocById("e2e", false, done.Done());
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(done.At(0).code, 0) << done.At(0).message;
    EXPECT_TRUE(Eventually([&] {
        return std::filesystem::exists(CacheRoot() + "/e2e/e1.png") &&
               std::filesystem::exists(CacheRoot() + "/e2e/e2.png");
    }));
    EXPECT_EQ(doc_->PageCount(), 2);
    // Each try renders again, since the picture may not be ready at first. The width is tested
    // before a pixel is read, and red at the centre means page one is shown; page two is green.
    EXPECT_TRUE(Eventually([&] {
        doc_->Render();
        auto last = frames.Last();
        return last.width > 0 && last.Pixel(last.width / 2, last.height / 2) == 0xFFFF0000u;
    }));
}

}  // namespace
}  // namespace wbss_test
