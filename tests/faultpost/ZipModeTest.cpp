// Zip mode: the job read once from the inherited pipe, the folder packed, the event signalled on every path, and
// descriptor 0 never written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FaultPost.h"
#include "FaultPostFixture.h"
#include "win/InheritedEvent.h"
#include "win/Pipe.h"

namespace fptest {
namespace {

// Plays the client's side of zip mode. SetUp makes an inheritable pipe and event, RunZip writes a
// JSON job into the pipe and starts the mode with both descriptors and the job's length, and the
// test then consumes the event and inspects the archive. The event must be signalled whether or
// not the job could be used, because the client waits on it. The last test runs the real program
// in child processes instead.
class ZipModeTest : public FaultPostTest {
protected:
    void SetUp() override {
        FaultPostTest::SetUp();
        ASSERT_TRUE(win::CreateInheritablePipe(&readEnd_, &writeEnd_));
        event_ = win::CreateInheritableEvent();
        // Keeps the event clear of the three standard descriptors; 0 in particular is treated as
        // "none".
        ASSERT_GT(event_, 2);
    }
    void TearDown() override {
        win::ClosePipeEnd(readEnd_);
        win::ClosePipeEnd(writeEnd_);
        win::CloseInheritableEvent(event_);
        FaultPostTest::TearDown();
    }
    // Runs zip mode with the job text written as the client writes it; `length` -1 takes the text's length.
    void RunZip(const std::string& job, long length = -1) {
        // An empty job leaves the pipe untouched, which also allows a call after the write end was
        // closed.
        if (!job.empty()) {
            ASSERT_TRUE(win::WritePipe(writeEnd_, job));
        }
        // An explicit length may differ from the text, so that tests can announce too little,
        // nothing, or bytes that never come.
        if (length < 0) length = static_cast<long>(job.size());
        RunFaultPost({ExePath(), "-zip:1", "-frp:" + std::to_string(readEnd_), "-sw:" + std::to_string(event_),
                      "-js:" + std::to_string(length), ""},
                     {ExePath()});
    }
    static std::string Job(const std::string& dir, const std::string& zip) {
        Json::Value v;
        v["zipDir"] = dir;
        v["zipFilePath"] = zip;
        Json::StreamWriterBuilder b;
        // No indentation puts the JSON on one line. The line end added after it counts towards the
        // job's length.
        b["indentation"] = "";
        return Json::writeString(b, v) + "\n";
    }

    int readEnd_ = -1;
    int writeEnd_ = -1;
    int event_ = -1;
};

TEST_F(ZipModeTest, AJobIsPackedAndTheEventSignalled) {
    WriteFile(TmpDir() + "/feedback/shot.png", "png bytes");
    WriteFile(TmpDir() + "/feedback/logs/a.log", "log");
    const std::string zip = TmpDir() + "/feedback.zip";
    RunZip(Job(TmpDir() + "/feedback", zip));
    EXPECT_TRUE(win::ConsumeInheritedEvent(event_));
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(zip, &entries));
    EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"QuibraCrash\\logs\\a.log", "QuibraCrash\\shot.png"}));
}

TEST_F(ZipModeTest, AnExistingArchiveGetsTheFolderAppended) {
    WriteFile(TmpDir() + "/feedback/a.txt", "a");
    const std::string zip = TmpDir() + "/feedback.zip";
    RunZip(Job(TmpDir() + "/feedback", zip));
    // Consuming the signal here means that the check after the second run can only be met by a new
    // one.
    EXPECT_TRUE(win::ConsumeInheritedEvent(event_));
    RunZip(Job(TmpDir() + "/feedback", zip));
    EXPECT_TRUE(win::ConsumeInheritedEvent(event_));
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(zip, &entries));
    EXPECT_EQ(entries.size(), 2u);
}

TEST_F(ZipModeTest, UnusableJobsSignalTheEventAndPackNothing) {
    WriteFile(TmpDir() + "/feedback/a.txt", "a");
    const std::string zip = TmpDir() + "/feedback.zip";
    struct Case {
        const char* what;
        std::string job;
        long length;
    } cases[] = {
        {"length 0", Job(TmpDir() + "/feedback", zip), 0},
        {"array", "[\"" + TmpDir() + "/feedback\"]\n", -1},
        {"not json", "{zipDir:", -1},
        {"empty pipe", "", 40},
    };
    for (const auto& c : cases) {
        if (c.job.empty()) {
            // The client ended its write end without writing: the read ends at once.
            win::ClosePipeEnd(writeEnd_);
            writeEnd_ = -1;
        }
        RunZip(c.job, c.length);
        EXPECT_TRUE(win::ConsumeInheritedEvent(event_)) << c.what;
        EXPECT_FALSE(Exists(zip)) << c.what;
        // Drain what a case left in the pipe.
        int flags = fcntl(readEnd_, F_GETFL);
        // The write end is still open in most cases, so a blocking read on an emptied pipe would
        // hang. With length 0 the whole job is left behind and would be read as the next case's
        // job.
        fcntl(readEnd_, F_SETFL, flags | O_NONBLOCK);
        char buf[256];
        while (::read(readEnd_, buf, sizeof(buf)) > 0) {
        }
        // Zip mode expects a blocking pipe, so the old flags come back before the next case.
        fcntl(readEnd_, F_SETFL, flags);
    }
}

TEST_F(ZipModeTest, AJobLongerThanItsLengthIsReadOnlyUpToTheLength) {
    WriteFile(TmpDir() + "/feedback/a.txt", "a");
    const std::string zip = TmpDir() + "/feedback.zip";
    const std::string job = Job(TmpDir() + "/feedback", zip);
    // A length short of the text cuts the JSON: nothing is packed.
    RunZip(job, static_cast<long>(job.size()) - 5);
    EXPECT_TRUE(win::ConsumeInheritedEvent(event_));
    EXPECT_FALSE(Exists(zip));
}

TEST_F(ZipModeTest, DescriptorZeroIsNeverWritten) {
    // The real program, with standard input the write end of a pipe: nothing may arrive in it.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Each row is padded with null pointers to five places; they are skipped when the argument
    // list is built.
    const char* cases[][5] = {
        {"-zip:1", "-frp:0", "-sw:0", "-js:10", nullptr},
        {"-zip:1", "-frp:7", "-sw:0", "-js:10", nullptr},
        {"-rpt:0", "-v:1.0", nullptr, nullptr, nullptr},
        {"-sw:1:0", "-v:1.0", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(fds[1], 0);
            // execv wants writable strings and a closing null pointer, hence the local copy of the
            // path.
            std::vector<char*> argv;
            std::string exe = ExePath();
            argv.push_back(exe.data());
            for (const char* a : c)
                if (a) argv.push_back(const_cast<char*>(a));
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        // Waiting for each child means that anything it wrote is in the pipe before the poll
        // below, which therefore needs no timeout. An exit code of 127 would show that the program
        // did not start.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    pollfd p{fds[0], POLLIN, 0};
    // The parent still holds the write end here. Closing it earlier would make poll report a
    // hang-up and return 1.
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace fptest
