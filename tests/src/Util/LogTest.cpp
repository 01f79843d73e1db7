/*
 * Checks both outputs of the client log: the plain lines copied to the debugger output and the
 * encoded records glog stores on disk. A capture must be alive before the lines are written;
 * PlainLines then strips the time prefix so that the rest can be compared exactly. The tag table
 * and the started log belong to the whole process, so the fixture clears the tag slots after each
 * test, and the record test counts what the folder already holds before it writes. That test uses
 * the plain lines as the truth the decoded records must match.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <thread>
#include <vector>

#include "LogTestStart.h"
#include "Util/Log.h"
#include "base/Base64.h"
#include "base/TextConv.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/Message.h"

namespace {

// The plain lines the debugger output got (each without its time prefix). Every line is followed by its own "\n"
// string; lines of several threads may interleave with each other's "\n", so only the counts must match.
std::vector<std::string> PlainLines(const win::DebugOutputCapture& capture, size_t prefixLen = 23) {
    std::vector<std::string> lines;
    size_t newlines = 0;
    for (const auto& s : capture.Strings()) {
        if (s == L"\n") {
            ++newlines;
            continue;
        }
        // The default of 23 is the length of "YYYY-MM-DD hh:mm:ss:mmm". The prefix is ASCII, so
        // cutting bytes after the UTF-8 conversion is exact. A line shorter than prefixLen makes
        // substr throw.
        lines.push_back(base::WideToUtf8(s).substr(prefixLen));
    }
    EXPECT_EQ(newlines, lines.size());
    return lines;
}

class ClientLog : public ::testing::Test {
protected:
    void TearDown() override {
        // Id 0 empties a slot. Without this, a later test on the same thread would get this test's
        // tag where it expects T_XX.
        for (int name = 0; name < 4; ++name) SetLogThreadId(name, 0);
    }
};

TEST_F(ClientLog, PlainPrefixesFollowThreadLevelTagAndFunction) {
    // The function text is cut to its last two name parts, without return type, parameters or
    // outer namespaces; "::" inside template arguments does not split it. Lambdas become "lambda"
    // in each of the spellings listed. A null or empty tag drops its brackets, while an unknown
    // level or a null function leaves empty ones.
    struct Case {
        int registerAs;  // -1: this thread is not in the tag table
        int level;
        const char* function;
        const char* tag;
        const char* expected;
    };
    const Case cases[] = {
        {0, 1, "void AppService::OnStartUp()", "app", "[T_UI][INFO][app][AppService::OnStartUp] on start up"},
        {1, 0, "AppService::OnStartUp", "app", "[T_DB][DEBUG][app][AppService::OnStartUp] on start up"},
        {2, 2, "static std::string Im::ImService::Login(const std::string&) const", "im",
         "[T_AV][WARN][im][ImService::Login] on start up"},
        {3, 3, "int main(int, char**)", nullptr, "[T_TP][ERROR][main] on start up"},
        {-1, 1, "f", "", "[T_XX][INFO][f] on start up"},
        {0, 7, "A::B", "x", "[T_UI][][x][A::B] on start up"},
        {0, -1, nullptr, nullptr, "[T_UI][][] on start up"},
        {0, 1, "TimerService::QueryServerTime(ResultCallback)::<lambda(int, Json::Value&)>", "t",
         "[T_UI][INFO][t][lambda] on start up"},
        {0, 1, "Foo::Bar()::<LAMBDA_1>::operator()", "t", "[T_UI][INFO][t][lambda] on start up"},
        {0, 1, "auto TimerService::QueryServerTime(ResultCallback)::(anonymous class)::operator()(int) const", "t",
         "[T_UI][INFO][t][lambda] on start up"},
        {0, 1, "void Cls<std::map<int, int> >::Run(int) [with T = int]", "t",
         "[T_UI][INFO][t][Cls<std::map<int, int> >::Run] on start up"},
    };
    const uint32_t self = win::GetCurrentThreadId();
    for (const Case& c : cases) {
        // Puts this thread in one slot and clears the other three, so no slot of the previous case
        // can decide the tag. With -1 all four are cleared.
        for (int name = 0; name < 4; ++name) SetLogThreadId(name, name == c.registerAs ? self : 0);
        win::DebugOutputCapture capture;
        WriteLog(c.level, __FILE__, __LINE__, c.function, "sig", c.tag, "on start %s", "up");
        // The ready-made text must give the same line as the formatted one. A null tag is passed
        // as an empty string here, and both forms must print no tag brackets.
        WriteLogText(c.level, __FILE__, __LINE__, c.function, "sig", c.tag ? c.tag : "", "on start up");
        auto lines = PlainLines(capture);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.expected);
        EXPECT_EQ(lines[1], c.expected);
    }
}

TEST_F(ClientLog, ThreadTagsAreCheckedUiAvDbTpAndLastRegistrationWins) {
    const uint32_t self = win::GetCurrentThreadId();
    win::DebugOutputCapture capture;
    SetLogThreadId(1, self);
    SetLogThreadId(2, self);
    WriteLog(1, "f", 1, "F", nullptr, nullptr, "a");  // AV is compared before DB
    // Slot 2 now holds another id, so this thread is found only in slot 1 and its tag changes from
    // T_AV to T_DB.
    SetLogThreadId(2, 12345);
    WriteLog(1, "f", 1, "F", nullptr, nullptr, "b");
    SetLogThreadId(9, self);  // ignored
    // The new thread has an id of its own that is in no slot, hence T_XX. The join makes sure its
    // line is captured before the lines are read.
    std::thread([] { WriteLog(1, "f", 1, "F", nullptr, nullptr, "c"); }).join();
    auto lines = PlainLines(capture);
    EXPECT_EQ(lines, (std::vector<std::string>{"[T_AV][INFO][F] a", "[T_DB][INFO][F] b", "[T_XX][INFO][F] c"}));
}

TEST_F(ClientLog, DebuggerCopyStartsWithTheLocalTime) {
    // The second value is the wall time in milliseconds: 1'700'000'123 seconds and 45 ms, which
    // the prefix must show as "045".
    win::ScopedManualClock clock(1000, 1'700'000'123'045);
    win::DebugOutputCapture capture;
    WriteLog(1, "f", 1, "F", nullptr, "t", "x");
    const time_t seconds = 1'700'000'123;
    struct tm local {};
    // The expected text is built with the machine's own time zone, so the test holds in any zone.
    localtime_r(&seconds, &local);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%4d-%02d-%02d %02d:%02d:%02d:%03d[T_XX][INFO][t][F] x",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 45);
    // Read directly and not through PlainLines, which would cut off the prefix under test.
    auto strings = capture.Strings();
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(base::WideToUtf8(strings[0]), expected);
    EXPECT_EQ(strings[1], L"\n");
}

using vktest::ClientLogFile;

TEST_F(ClientLog, GlogRecordsDecodeToThePlainLinesWithOneRotation) {
    const std::string dir = logtest::StartClientLogOnce();
    ASSERT_FALSE(dir.empty());
    // A second start is refused and must not move the log: the folder stays the one of the first
    // start.
    EXPECT_FALSE(InitClientLog("/elsewhere"));  // started once per process
    EXPECT_EQ(ClientLogDir(), dir);

    win::DebugOutputCapture capture;
    // Other tests of this process may have written to the same folder, so only the records after
    // this count belong to this test.
    const auto before = logtest::ReadRecords(dir).size();
    // Plain lines of 56, 57 and 58 bytes ("[T_XX][INFO][F] " is 16 bytes), a long one, and lines from other threads.
    WriteLog(1, "src/Util/LogTest.cpp", 101, "F", nullptr, nullptr, "%s", std::string(40, 'a').c_str());
    WriteLog(1, "src/Util/LogTest.cpp", 102, "F", nullptr, nullptr, "%s", std::string(41, 'b').c_str());
    WriteLog(1, "src/Util/LogTest.cpp", 103, "F", nullptr, nullptr, "%s", std::string(42, 'c').c_str());
    // 300 characters of three UTF-8 bytes each make a text of 900 bytes, which must still end up
    // as a single record.
    WriteLogText(3, "src/Util/LogTest.cpp", 104, "F", nullptr, "big", [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "中";
        return s;
    }());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                WriteLog(0, "src/Util/LogTest.cpp", 200 + t, "G", nullptr, "thr", "%d-%d 中文", t, i);
        });
    }
    for (auto& t : threads) t.join();
    auto plain = PlainLines(capture);
    // Four lines from this thread and 4 x 25 from the others.
    ASSERT_EQ(plain.size(), 104u);

    auto records = logtest::ReadRecords(dir);
    // One record for each plain line, none split or lost. It also guards the erase below, which
    // needs at least `before` records.
    ASSERT_EQ(records.size(), before + plain.size());
    records.erase(records.begin(), records.begin() + static_cast<long>(before));
    // Only the file name is stored, without the folders passed to WriteLog.
    EXPECT_EQ(records[0].file, "LogTest.cpp");
    EXPECT_EQ(records[0].line, 101);

    // The Base64 layout of 56, 57 and 58 bytes, as glog stored it.
    EXPECT_EQ(records[0].body.size(), 76u);
    // 56 bytes are 18 groups of three and two bytes over: 19 x 4 = 76 characters, the last of them
    // one "=".
    EXPECT_EQ(records[0].body.substr(72), records[0].body.substr(72, 3) + "=");
    EXPECT_EQ(records[1].body.size(), 78u);
    // 57 bytes fill exactly 76 characters without padding, and a line break follows even though no
    // data comes after it.
    EXPECT_EQ(records[1].body.substr(76), "\r\n");
    EXPECT_EQ(records[2].body.size(), 82u);
    EXPECT_EQ(records[2].body.substr(76, 2), "\r\n");
    // The 58th byte starts a group after the break: 76 + 2 + 4 = 82 characters, ending in two "=".
    EXPECT_EQ(records[2].body.substr(80), "==");

    std::string first;
    ASSERT_TRUE(base::Base64Decode(records[0].body, &first));
    int rotation = 0;
    // Tries the amounts 1 to 7 and keeps the first that gives back the known line; 0 is left to
    // mean that none did. This pairing is sound because the first line was written before any
    // other thread started.
    for (int r = 1; r < 8 && rotation == 0; ++r) {
        if (ClientLogFile::Unscramble(first, r) == plain[0]) rotation = r;
    }
    ASSERT_NE(rotation, 0) << "no rotation turns the first record back into its line";
    // Every record, from every thread, decodes with that one amount to exactly a line written, in order per thread.
    std::vector<std::string> decoded;
    for (const auto& rec : records) {
        std::string bytes;
        ASSERT_TRUE(base::Base64Decode(rec.body, &bytes)) << rec.body;
        decoded.push_back(ClientLogFile::Unscramble(bytes, rotation));
    }
    std::vector<std::string> sortedPlain = plain, sortedDecoded = decoded;
    // Threads may reach the two outputs in different orders, so the lines are compared as sorted
    // lists.
    std::sort(sortedPlain.begin(), sortedPlain.end());
    std::sort(sortedDecoded.begin(), sortedDecoded.end());
    EXPECT_EQ(sortedDecoded, sortedPlain);
    // These four were written before the threads started, so here the order must match too.
    EXPECT_EQ(std::vector<std::string>(decoded.begin(), decoded.begin() + 4),
              std::vector<std::string>(plain.begin(), plain.begin() + 4));
}

}  // namespace
