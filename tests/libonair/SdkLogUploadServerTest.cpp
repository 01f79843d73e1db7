// The SDK log uploads against the loopback server: the list of sent files, which files a forced and an automatic
// upload send, a failed upload sent again, and the gates of the status tick that runs the automatic upload.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>

#include "LiveServerFixture.h"
#include "LogCapture.h"
#include "SdkProbe.h"
#include "common/TimerClock.h"
#include "support/TempDir.h"
#include "win/Clock.h"

namespace {

using NS_VelkanliveSdk::AnalyticsConfig;
using onair_test::SdkProbe;
using onair_test::Waiter;

// The "/up" part is the base address set in SetUp; the SDK adds the rest. Automatic uploads go to
// this path and forced ones to the direct path below, so the path of a request tells which kind it
// was.
constexpr char kUpload[] = "/up/upload/uploadLog.do";
constexpr char kUploadDirect[] = "/up/upload/uploadLogDirect.do";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
constexpr char kOld[] = "vksdk_20261201_101010.log";
// Lies in the log folder and holds "logfilenames=" followed by the sent names, each with a
// semicolon before it.
constexpr char kList[] = "vksdk_upload.ini";

class SdkLogUploadServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        AnalyticsConfig a;
        a.uploadUrl = Url("/up");
        lr->setAnalyticsConfig(a);
        Reply(kUpload, kOk);
        Reply(kUploadDirect, kOk);
        sdk = std::make_unique<SdkProbe>();
        // Only the folder is set here. Until a test calls Install there is no current log, and
        // just the files written by the test can be sent.
        sdk->SetLogPath(dir.Path().c_str());
    }
    void TearDown() override {
        // The SDK object goes before the base fixture is torn down, so it does not outlive what
        // that fixture set up for it.
        sdk.reset();
        LiveServerFixture::TearDown();
    }
    // Opens the SDK log file in the folder: the current log.
    std::string Install() {
        sdk->installLogHandler();
        EXPECT_TRUE(sdk->m_logFile.installed());
        return sdk->m_logFile.currentName();
    }
    // The file names sent to `path`, in any order.
    std::multiset<std::string> Sent(const std::string& path) {
        // An upload may still be running when the call that started it returns; counting before
        // its end would give changing results.
        Waiter::WaitRequestsEnded();
        // A multiset keeps duplicates, so a file sent twice shows up as two entries.
        std::multiset<std::string> names;
        for (const auto& req : server.RequestsTo(path)) names.insert(req.Header("file"));
        return names;
    }
    std::string ListText() { return dir.Read(kList); }

    vktest::TempDir dir{"sdkupload"};
    std::unique_ptr<SdkProbe> sdk;
};

TEST_F(SdkLogUploadServerTest, MissingListFileIsCreatedWithItsFourteenBytes) {
    sdk->uploadLogFiles(false);
    // The 14 bytes are the 13 characters of "logfilenames=" and a closing zero byte. The explicit
    // length is needed because a string built from the literal alone would stop at that zero.
    EXPECT_EQ(std::string("logfilenames=\0", 14), ListText());
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(SdkLogUploadServerTest, ForcedUploadSendsListedAndCurrentFilesAndListsThemAgain) {
    const std::string current = Install();
    dir.Write(kOld, "old lines\n");
    dir.Write(kList, std::string("logfilenames=;") + kOld);
    sdk->UpLoadSDKLogs();
    // A forced upload ignores the list: the old file goes out although it is already named there.
    EXPECT_EQ((std::multiset<std::string>{kOld, current}), Sent(kUploadDirect));
    EXPECT_TRUE(server.RequestsTo(kUpload).empty());
    const std::string list = ListText();
    EXPECT_EQ(0u, list.find(std::string("logfilenames=;") + kOld + ";"));
    // One semicolon belongs to the entry that was there before and two to the files just sent. The
    // old name is added again, without a check for duplicates.
    EXPECT_EQ(3, std::count(list.begin(), list.end(), ';'));
    EXPECT_NE(std::string::npos, list.find(";" + current));
    EXPECT_EQ(std::string::npos, list.find('\0'));
}

TEST_F(SdkLogUploadServerTest, AutomaticUploadSkipsListedFilesButNotTheCurrentOne) {
    const std::string current = Install();
    dir.Write(kOld, "old lines\n");
    // Both names are listed, but only the old file is held back. The current log still takes new
    // lines, so an earlier upload does not cover it.
    dir.Write(kList, std::string("logfilenames=;") + kOld + ";" + current);
    sdk->uploadLogFiles(false);
    EXPECT_EQ((std::multiset<std::string>{current}), Sent(kUpload));
    EXPECT_TRUE(server.RequestsTo(kUploadDirect).empty());
}

TEST_F(SdkLogUploadServerTest, OnlyLogFilesNamedForTheSdkOrImAreSent) {
    // The name part may stand in the middle, as "imsdk" does here, and the next file shows that
    // the ending is matched without regard to case.
    dir.Write("old_imsdk_20261201.log", "im\n");
    dir.Write("vksdk_20261202.LOG", "upper\n");
    dir.Write("vksdk_20261203.txt", "text\n");
    dir.Write("other_20261204.log", "other\n");
    // A leading dot rules a file out even when the rest of its name fits, and so does being a
    // folder, as the next entry shows.
    dir.Write(".vksdk_hidden.log", "hidden\n");
    ASSERT_EQ(0, mkdir(dir.File("vksdk_folder.log").c_str(), 0700));
    sdk->uploadLogFiles(false);
    EXPECT_EQ((std::multiset<std::string>{"old_imsdk_20261201.log", "vksdk_20261202.LOG"}), Sent(kUpload));
}

TEST_F(SdkLogUploadServerTest, FailedUploadIsNotListedAndGoesAgain) {
    dir.Write(kOld, "old lines\n");
    // Replaces the reply from SetUp: the first upload gets a 500 and the next one is accepted.
    server.RouteSequence("POST", kUpload,
                         {vktest::ServerReply::Text("busy", 500, "text/plain"),
                          vktest::ServerReply::Text(kOk, 200, "application/json")});
    onair_test::LogCapture log;  // the failure's ERROR line
    sdk->uploadLogFiles(false);
    // Sent counts every request since the test began, so the three passes read 1, 2 and 2: failed,
    // sent again, then skipped as listed.
    EXPECT_EQ(1u, Sent(kUpload).size());
    EXPECT_EQ(std::string::npos, ListText().find(kOld));
    sdk->uploadLogFiles(false);
    EXPECT_EQ(2u, Sent(kUpload).size());
    EXPECT_NE(std::string::npos, ListText().find(kOld));
    sdk->uploadLogFiles(false);
    EXPECT_EQ(2u, Sent(kUpload).size());
}

// The status tick on the manual clock: each gate alone keeps the upload back.
TEST_F(SdkLogUploadServerTest, StatusTickUploadsOnlyPastEveryGate) {
    using NS_VelkanliveSdk::HADENTERLIVE_USERSTATE;
    win::ScopedManualClock clock;
    dir.Write(kOld, "old lines\n");
    enum Gate { kNone, kLargeLive, kNotInRoom, kGateOff, kGateNotDue, kSwitchOff, kNothingPending, kNotDue };
    const struct {
        Gate gate;
        const char* name;
    } cases[] = {{kLargeLive, "large live"},      {kNotInRoom, "not in a room"}, {kGateOff, "gate off"},
                 {kGateNotDue, "gate not due"},   {kSwitchOff, "switch off"},    {kNothingPending, "nothing pending"},
                 {kNotDue, "upload not due yet"}, {kNone, "every gate open"}};
    // Each case closes one gate and leaves the others open, so a missing upload can be put down to
    // that gate; kNone closes none and proves that the setup does upload.
    for (const auto& c : cases) {
        server.ClearRequests();
        // The kNotDue case does upload in the end and would leave the old file listed, so kNone,
        // which follows it, would find nothing to send without this reset.
        dir.Write(kList, "logfilenames=");  // nothing sent yet
        auto probe = std::make_unique<SdkProbe>();
        probe->SetLogPath(dir.Path().c_str());
        const uint32_t now = Timer::nowMs();
        probe->m_downFlag = c.gate == kLargeLive ? 1 : 0;
        if (c.gate != kNotInRoom) probe->sdkState.set(HADENTERLIVE_USERSTATE);
        {
            // The lock guards m_statusSchedule and is released at the end of the block, before
            // statusTick runs.
            std::lock_guard<std::mutex> lock(probe->m_scheduleLock);
            // Armed from now - 1000 with an interval of 1000, the gate is due exactly now. Arming
            // it again from now, as kGateNotDue does, puts it 1000 ms ahead.
            if (c.gate != kGateOff) probe->m_statusSchedule.arm(now - 1000, 1000);
            if (c.gate == kGateNotDue) probe->m_statusSchedule.arm(now, 1000);
        }
        probe->m_exceptionLog = c.gate != kSwitchOff;
        probe->m_logUploader.setInterval(c.gate == kNotDue ? 12000 : 0);
        // Takes the place of an ERROR line, since this object has no log handler installed that
        // could mark one.
        if (c.gate != kNothingPending) probe->m_logUploader.markErrorPending();
        probe->statusTick();
        EXPECT_EQ(c.gate == kNone ? 1u : 0u, Sent(kUpload).size()) << c.name;
        if (c.gate == kNone) {
            // The upload uses up the pending mark, so later ticks stay quiet until another error
            // is logged.
            EXPECT_FALSE(probe->m_logUploader.pending());
        }
        if (c.gate == kNotDue) {
            // Passes both waits at once: the 12000 ms of the upload and the status gate, whose
            // interval is only 1000 ms.
            clock->Advance(12000);
            probe->statusTick();
            EXPECT_EQ(1u, Sent(kUpload).size()) << "once due";
        }
    }
}

TEST_F(SdkLogUploadServerTest, StatusTickMovesItsGateByItsInterval) {
    using NS_VelkanliveSdk::HADENTERLIVE_USERSTATE;
    win::ScopedManualClock clock;
    sdk->sdkState.set(HADENTERLIVE_USERSTATE);
    const uint32_t now = Timer::nowMs();
    {
        std::lock_guard<std::mutex> lock(sdk->m_scheduleLock);
        sdk->m_statusSchedule.arm(now - 1000, 1000);
    }
    sdk->statusTick();
    std::lock_guard<std::mutex> lock(sdk->m_scheduleLock);
    // The gate was due at now and moves on by one interval. No error is pending here, so it moves
    // even when the tick has nothing to upload.
    EXPECT_EQ(now + 1000, sdk->m_statusSchedule.deadline);
}

}  // namespace
