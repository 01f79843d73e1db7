// The writer's side of the crash-report sender's zip mode, with small sender programs of the test's own: the
// argument vector and the job through the pipe, the event, the limit on the manual clock, a missing sender.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <sstream>

#include "UI/FeedbackReporter.h"
#include "support/TempDir.h"
#include "win/Clock.h"

namespace {

using ZipRun = FeedbackReporter::ZipRun;

// Calls RunZipMode with shell scripts in place of the sender, so that each way a run can end is
// produced on purpose: the sender exits, signals its event, hangs until the limit, or cannot be
// started. Sender writes the script into the test's own folder, the script leaves what it saw in
// files there, and Lines or Read brings that back for checking.
class FeedbackZipModeTest : public ::testing::Test {
protected:
    // A sender made of the shell script `body`; "$D" names the test's folder inside it.
    std::string Sender(const std::string& body) {
        const std::string path = dir.Write("faultpost", "#!/bin/sh\nD='" + dir.Path() + "'\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }
    std::vector<std::string> Lines(const std::string& name) {
        std::vector<std::string> lines;
        std::istringstream in(dir.Read(name));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    vktest::TempDir dir{"feedback-zip"};
};

// The script writes its own path and arguments one per line, picks the pipe's descriptor and the
// job's length out of them, and copies exactly that many bytes. eval is needed because the
// descriptor number in a redirection comes from a variable. It never signals, so the run answers
// Ended.
TEST_F(FeedbackZipModeTest, TheSenderGetsTheArgumentVectorAndExactlyTheJobBytes) {
    const std::string sender = Sender(
        "printf '%s\\n' \"$0\" \"$@\" > \"$D/args.txt\"\n"
        "for a; do case $a in -frp:*) r=${a#-frp:};; -js:*) n=${a#-js:};; esac; done\n"
        "eval \"head -c $n <&$r\" > \"$D/job.txt\"\n");
    const std::string zipDir = "/tmp/Quibra/Crash/CrashRpt/";
    // The space and the quote test the escaping: the quote must arrive as \" within the JSON.
    const std::string zipPath = "/tmp/Quibra/Crash/~A b\"c.zip";
    EXPECT_EQ(FeedbackReporter::RunZipMode(sender, zipDir, zipPath, 300000), ZipRun::Ended);

    const std::string job = FeedbackReporter::ZipJob(zipDir, zipPath);
    EXPECT_EQ(job,
              "{\"zipDir\":\"/tmp/Quibra/Crash/CrashRpt/\",\"zipFilePath\":\"/tmp/Quibra/Crash/~A b\\\"c.zip\"}\n");
    EXPECT_EQ(dir.Read("job.txt"), job);
    const std::vector<std::string> args = Lines("args.txt");
    // The program's own path and four arguments.
    ASSERT_EQ(args.size(), 5u) << dir.Read("args.txt");
    EXPECT_EQ(args[0], sender);
    EXPECT_EQ(args[1], "-zip:1");
    ASSERT_EQ(args[2].rfind("-frp:", 0), 0u);
    ASSERT_EQ(args[3].rfind("-sw:", 0), 0u);
    // Descriptors 0 to 2 are the standard streams, so a passed one must be higher; substr skips
    // the five characters of "-frp:".
    EXPECT_GT(std::stoi(args[2].substr(5)), 2) << "the sender reads 0 as none";
    EXPECT_GT(std::stoi(args[3].substr(4)), 2);
    // The length includes the line feed that ends the job.
    EXPECT_EQ(args[4], "-js:" + std::to_string(job.size()));
    EXPECT_EQ(FeedbackReporter::ZipArguments("/p/faultpost", 5, 7, 42),
              (std::vector<std::string>{"/p/faultpost", "-zip:1", "-frp:5", "-sw:7", "-js:42"}));
}

// The script writes eight bytes to the event's descriptor, the first being 1, which is a 64-bit 1
// in little-endian order. The sleep keeps the sender alive afterwards, so the event must end the
// wait before the exit could.
TEST_F(FeedbackZipModeTest, ASignalledEventEndsTheWait) {
    const std::string sender = Sender(
        "for a; do case $a in -sw:*) e=${a#-sw:};; esac; done\n"
        "eval \"printf '\\\\001\\\\000\\\\000\\\\000\\\\000\\\\000\\\\000\\\\000' >&$e\"\n"
        "sleep 1\n");
    EXPECT_EQ(FeedbackReporter::RunZipMode(sender, "/d/", "/z.zip", 300000), ZipRun::Signalled);
}

TEST_F(FeedbackZipModeTest, AHungSenderIsEndedAtTheLimitAndAMissingOneIsNotWaitedFor) {
    const std::string sender = Sender("echo started > \"$D/started.txt\"\nexec sleep 60\n");
    win::ScopedManualClock clock;
    // RunZipMode blocks until the sender ends, so it runs on another thread while this one moves
    // the clock.
    auto run =
        std::async(std::launch::async, [&] { return FeedbackReporter::RunZipMode(sender, "/d/", "/z.zip", 300000); });
    // The limit counts on the clock: nothing ends the sender before it has passed.
    for (int i = 0; i < 2000 && dir.Read("started.txt").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One millisecond short of the limit of 300000; the real 100 ms below would expose a wait that
    // ended too soon.
    clock->Advance(299999);
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // The first step reaches the limit; the bounded loop then gives the other thread real time to
    // notice it and end the sender.
    for (int i = 0; i < 2000 && run.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i) {
        clock->Advance(1);
    }
    ASSERT_EQ(run.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(run.get(), ZipRun::TimedOut);

    // The clock is not advanced here, so this call could not return if it waited out the limit.
    EXPECT_EQ(FeedbackReporter::RunZipMode(dir.File("missing"), "/d/", "/z.zip", 300000), ZipRun::NotStarted);
}

}  // namespace
