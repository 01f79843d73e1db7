// The SDK log file: its name, banner and line prefix, the folder it goes to, the handler that writes every line of
// the library with repeated lines folded, and the upload due time each ERROR line moves.
#include <gtest/gtest.h>
#include <util/base.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SdkProbe.h"
#include "common/ObsExt.h"
#include "common/TimerClock.h"
#include "support/TempDir.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "util/TextConv.h"
#include "win/Clock.h"

namespace {

using NS_VelkanliveSdk::SdkLogFile;
using onair_test::LogCapture;
using onair_test::SdkProbe;

// tm_year counts from 1900 and tm_mon from 0, so these fields mean 2026-12-15 08:30:05, the moment
// that the expected name, banner and prefix spell out. The one-digit hour and second make missing
// zero padding show.
std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 15;
    t.tm_hour = 8;
    t.tm_min = 30;
    t.tm_sec = 5;
    return t;
}

// getline drops each newline and gives no empty entry after a final one, so back() is the last
// line written to the log.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Counts lines, not occurrences: a line that holds the part twice still adds one.
size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    size_t n = 0;
    for (const auto& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

std::string ProgramFolder() { return vklive::WideToUtf8(vklive::GetExeDirectory()); }

// Each line of the library from one place: the same format text on every call.
void LogSameError() { ONAIR_LOGE("the same error %d", 1); }
// Must stay a call site of its own with the same text as LogSameError, since TwoCallSitesNeverFold
// compares the two.
void LogSameErrorElsewhere() { ONAIR_LOGE("the same error %d", 1); }
void LogInfo() { ONAIR_LOGI("an info line %d", 2); }
void LogOther() { ONAIR_LOGW("a different line"); }

class SdkLogFileTest : public ::testing::Test {
protected:
    // The level is process-wide and outlives the SDK object. Without this reset, the 200 set by
    // one test would keep info lines out of the log in later ones.
    void TearDown() override { _setLogLevel(300); }
    // The SDK object with its log file installed in the temporary folder.
    std::unique_ptr<SdkProbe> Installed() {
        auto sdk = std::make_unique<SdkProbe>();
        // The path has to be set before the install, which opens the file there; a path set later
        // does not move an open log.
        sdk->SetLogPath(dir.Path().c_str());
        sdk->installLogHandler();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(sdk->m_logFile.installed());
        return sdk;
    }
    // Reads the file while the handler still has it open, so the tests rely on each line having
    // reached the file when the log call returns.
    std::string FileText(const SdkProbe& sdk) { return dir.Read(sdk.m_logFile.currentName()); }

    vktest::TempDir dir{"sdklog"};
};

TEST_F(SdkLogFileTest, FileNameCarriesTheLocalTimeOrTheFallback) {
    const std::tm t = FixedTime();
    EXPECT_EQ("vksdk_20261215_083005.log", SdkLogFile::fileName(&t));
    EXPECT_EQ("vksdk_19700101_010101.001.log", SdkLogFile::fileName(nullptr));
}

TEST_F(SdkLogFileTest, BannerBytes) {
    const std::tm t = FixedTime();
    // The banner opens with two newlines, so a new log file begins with two empty lines before the
    // first rule.
    EXPECT_EQ(
        "\n\n---------------------------------------\n-------- velkan live log start --------\n"
        "20261215 083005.:4.4.1.9:zego4.4.1.2:a43530b1\n\n---------------------------------------\n",
        SdkLogFile::banner(&t));
}

TEST_F(SdkLogFileTest, LinePrefixIsTimeMillisecondsAndThreadInSixColumns) {
    const std::tm t = FixedTime();
    // The thread number is padded to six columns and then followed by one space: 1234 gets two
    // spaces of padding plus the separator. A longer number such as 12345678 is kept whole and
    // just pushes the text to the right.
    EXPECT_EQ("08:30:05.007 1234   ", SdkLogFile::linePrefix(t, 7, 1234));
    EXPECT_EQ("08:30:05.999 12345678 ", SdkLogFile::linePrefix(t, 999, 12345678));
}

TEST_F(SdkLogFileTest, LogPathKeepsAFinalSlash) {
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{"", ""}, {"a", "a/"}, {"a/", "a/"}, {"./x", "./x/"}};
    SdkProbe sdk;
    for (const auto& c : cases) {
        sdk.SetLogPath(c.given);
        EXPECT_STREQ(c.stored, sdk.GetLogPath()) << c.given;
    }
    // The loop leaves "./x/" stored, so the empty answer shows that null clears the path and does
    // not keep the previous one.
    sdk.SetLogPath(nullptr);
    EXPECT_STREQ("", sdk.GetLogPath());
}

TEST_F(SdkLogFileTest, FolderResolvesAgainstTheProgramFolder) {
    // An empty path means log/ under the program folder, a leading "./" is replaced by that
    // folder, and an absolute path stays as it is.
    EXPECT_EQ("/p/log/", SdkLogFile::resolveFolder("", "/p/"));
    EXPECT_EQ("/p/x/", SdkLogFile::resolveFolder("./x/", "/p/"));
    EXPECT_EQ("/var/a/", SdkLogFile::resolveFolder("/var/a/", "/p/"));
    ASSERT_FALSE(ProgramFolder().empty());
    const struct {
        const char* given;
        std::string resolved;
    } cases[] = {{"", ProgramFolder() + "log/"}, {"./x", ProgramFolder() + "x/"}};
    for (const auto& c : cases) {
        LogCapture log;  // the folders need not exist: the file may fail to open
        SdkProbe sdk;
        sdk.SetLogPath(c.given);
        sdk.installLogHandler();
        // The install writes the resolved folder back into the log path: "./x" is first stored as
        // "./x/" and then becomes the program folder followed by "x/".
        EXPECT_EQ(c.resolved, sdk.GetLogPath()) << c.given;
    }
}

TEST_F(SdkLogFileTest, InstalledFileStartsWithTheBannerAndTakesPrefixedLines) {
    // The manual clock holds the time still, so the name and banner worked out below match those
    // made during the install even when the real second changes in between.
    win::ScopedManualClock clock;
    auto sdk = Installed();
    std::tm local{};
    ASSERT_TRUE(SdkLogFile::localNow(&local, nullptr));
    EXPECT_EQ(SdkLogFile::fileName(&local), sdk->m_logFile.currentName());
    LogOther();
    const std::string text = FileText(*sdk);
    EXPECT_EQ(0u, text.find(SdkLogFile::banner(&local))) << text;
    const std::vector<std::string> lines = Lines(text);
    ASSERT_FALSE(lines.empty());
    // The first 13 characters are the time, the milliseconds and one space, as in "08:30:05.007 ",
    // so the thread number stays out of the comparison.
    const std::string prefix = SdkLogFile::linePrefix(local, 0, 0).substr(0, 13);
    EXPECT_EQ(0u, lines.back().find(prefix)) << lines.back();
    EXPECT_NE(std::string::npos, lines.back().find("][WARN] a different line"));
}

TEST_F(SdkLogFileTest, ThirtyFiveIdenticalErrorsGiveThirtyOneLinesAndANotice) {
    auto sdk = Installed();
    // The first line and 30 repeats are written; repeats 31 to 34 are only counted, which gives 31
    // lines and a notice about 4 more.
    for (int i = 0; i < 35; ++i) LogSameError();
    // The notice comes out only when a different line ends the run, so without this call the four
    // folded lines would leave no trace.
    LogOther();
    const std::vector<std::string> lines = Lines(FileText(*sdk));
    EXPECT_EQ(31u, CountContaining(lines, "the same error 1"));
    ASSERT_GE(lines.size(), 2u);
    // The notice stands just before the line that ended the run and also carries that line's text.
    const std::string& notice = lines[lines.size() - 2];
    EXPECT_NE(std::string::npos, notice.find(": Last log entry repeated for 4 more lines. ")) << notice;
    EXPECT_NE(std::string::npos, notice.find("a different line")) << notice;
    EXPECT_NE(std::string::npos, lines.back().find("][WARN] a different line"));
}

TEST_F(SdkLogFileTest, LineAboveTheLevelStillFoldsButIsNotWritten) {
    auto sdk = Installed();
    // Level 200 keeps info lines out of the file but still lets warnings through, so the closing
    // LogOther can bring out the notice.
    _setLogLevel(200);
    for (int i = 0; i < 35; ++i) LogInfo();
    LogOther();
    const std::vector<std::string> lines = Lines(FileText(*sdk));
    EXPECT_EQ(0u, CountContaining(lines, "an info line"));
    // Unwritten lines go through the same count: 35 calls less the 31 that would have been written
    // leave 4.
    EXPECT_EQ(1u, CountContaining(lines, "Last log entry repeated for 4 more lines."));
}

TEST_F(SdkLogFileTest, TwoCallSitesNeverFold) {
    auto sdk = Installed();
    // The calls alternate, so no line follows one from its own call site. Were the text alone
    // compared, 80 equal lines would run far past the folding limit of 31.
    for (int i = 0; i < 40; ++i) {
        LogSameError();
        LogSameErrorElsewhere();
    }
    const std::vector<std::string> lines = Lines(FileText(*sdk));
    EXPECT_EQ(80u, CountContaining(lines, "the same error 1"));
    EXPECT_EQ(0u, CountContaining(lines, "Last log entry repeated"));
}

TEST_F(SdkLogFileTest, EachErrorLineMovesTheUploadDueTime) {
    win::ScopedManualClock clock;
    auto sdk = Installed();
    sdk->m_logUploader.setInterval(12000);
    EXPECT_FALSE(sdk->m_logUploader.pending());
    LogInfo();
    EXPECT_FALSE(sdk->m_logUploader.pending());
    LogSameError();
    EXPECT_TRUE(sdk->m_logUploader.pending());
    EXPECT_EQ(Timer::nowMs() + 12000, sdk->m_logUploader.dueMs());
    // The first error at time T made the upload due at T + 12000. The next one, at T + 500, moves
    // that to T + 12500, so the time runs from the latest error and not from the first.
    clock->Advance(500);
    LogOther();
    LogSameErrorElsewhere();
    EXPECT_EQ(Timer::nowMs() + 12000, sdk->m_logUploader.dueMs());
}

TEST_F(SdkLogFileTest, HandlerIsInstalledOnceAndPutBackWhenTheObjectGoes) {
    log_handler_t before = nullptr;
    void* beforeParam = nullptr;
    base_get_log_handler(&before, &beforeParam);
    {
        // Lives in the inner block so that its destructor has run before the handler is read again
        // at the end.
        auto sdk = Installed();
        const std::string name = sdk->m_logFile.currentName();
        log_handler_t installed = nullptr;
        void* installedParam = nullptr;
        base_get_log_handler(&installed, &installedParam);
        EXPECT_NE(before, installed);
        // The second install must do nothing even with another path set: handler, parameter and
        // file name are all compared with those of the first.
        sdk->SetLogPath("/elsewhere");
        sdk->installLogHandler();
        log_handler_t again = nullptr;
        void* againParam = nullptr;
        base_get_log_handler(&again, &againParam);
        EXPECT_EQ(installed, again);
        EXPECT_EQ(installedParam, againParam);
        EXPECT_EQ(name, sdk->m_logFile.currentName());
    }
    log_handler_t after = nullptr;
    void* afterParam = nullptr;
    base_get_log_handler(&after, &afterParam);
    EXPECT_EQ(before, after);
    EXPECT_EQ(beforeParam, afterParam);
}

TEST_F(SdkLogFileTest, UnopenableFileLeavesTheCurrentHandler) {
    // Has to exist before the install to catch the failure line, and before the handler is read so
    // that both readings are taken under the same conditions.
    LogCapture log;
    log_handler_t before = nullptr;
    void* beforeParam = nullptr;
    base_get_log_handler(&before, &beforeParam);
    SdkProbe sdk;
    // The test creates neither of these two folder levels, so opening the log file there fails.
    sdk.SetLogPath((dir.Path() + "/missing/folder").c_str());
    sdk.installLogHandler();
    EXPECT_FALSE(sdk.m_logFile.installed());
    EXPECT_TRUE(log.Contains("Failed to open log file"));
    log_handler_t after = nullptr;
    void* afterParam = nullptr;
    base_get_log_handler(&after, &afterParam);
    EXPECT_EQ(before, after);
    EXPECT_EQ(beforeParam, afterParam);
}

}  // namespace
