// The service's system accompaniment: the refusals, the player program started as exactly the chosen file with only
// its path as argument and only the standard descriptors, outliving the close and reaped when it ends, the states and
// events of the open and the close, and a close that waits for an open in flight.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/Service/AV/AVShareFixture.h"
#include "support/TempDir.h"
#include "win/ShellExecute.h"

namespace avtest {
namespace {

namespace fs = std::filesystem;

// Resolves the running test executable's own link, so the helper program built beside it is found
// from any working directory.
fs::path TestBinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The state letter of /proc/<pid>/stat, or 0 when the process is gone (also when it goes while the file is read).
char ProcessState(int pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    ::close(fd);
    if (n <= 0) return 0;
    const std::string text(buf, static_cast<size_t>(n));
    // The command name stands in parentheses and may itself hold spaces or parentheses, so only
    // the last ')' marks its end. In "12 (a) b) S 1" the search stops at the one before " S", and
    // two places on is the 'S'.
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos || paren + 2 >= text.size()) return 0;
    return text[paren + 2];
}

// Gives each test its own copy of the player program and an audio file. Both names hold a space
// and a semicolon, so a launch that went through a shell would split them.
class AccompanyTest : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        // The tests compare the exact number of recorded launches, so those of an earlier test
        // must not count.
        win::test::ResetShellExecute();
        // The copy keeps the permission bits of the original, so it can be executed.
        fs::copy_file(TestBinDir() / "share_player", player);
        audio = dir.Write("song 1;.mp3", "la la");
    }
    void TearDown() override {
        dir.Write("player.go", "");  // a player still waiting ends
        ShareTest::TearDown();
    }
    // Runs one open to its answer and hands back the result whatever its code; callers check that
    // themselves. Plain also adds a "done:<code>" entry to order, which Into does not.
    Result Open(const std::string& playerPath, const std::string& audioPath) {
        Result r;
        av->OpenAppAccompany(playerPath, audioPath, Plain(r));
        EXPECT_TRUE(Wait(r));
        return r;
    }
    bool WaitForRecord() {
        return trdtest::PumpUntil([&] { return fs::exists(dir.File("player.record")); });
    }

    // Must be declared before player, whose initializer already asks it for a path.
    vktest::TempDir dir{"accompany"};
    std::string player = dir.File("my player;echo x");
    std::string audio;
};

TEST_F(AccompanyTest, RefusalsStartNothingAndLeaveTheStateAlone) {
    const std::string text = dir.Write("notes.txt", "not a program");
    // Without an execute bit the file passes the check for existence and fails only at the launch.
    chmod(text.c_str(), 0644);
    // The first two rows stop at the file checks, the last two get as far as the launch. The
    // folder row also has an empty audio path, which would otherwise be refused as missing.
    const struct {
        const char* name;
        std::string player;
        std::string audio;
        const char* text;
    } cases[] = {
        {"missing player", dir.File("no player"), audio, "player application not existed"},
        {"missing audio", player, dir.File("no song.mp3"), "audio file not existed"},
        {"not a program", text, audio, "launch process failed"},
        {"a folder", dir.Path(), "", "launch process failed"},
    };
    for (const auto& c : cases) {
        Result r;
        av->OpenAppAccompany(c.player, c.audio, Into(r));
        // Nothing is pumped between the call and this check, so the refusal has to arrive inside
        // the call itself.
        EXPECT_EQ(r.calls, 1) << c.name;
        EXPECT_EQ(r.code, -1) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(av->GetShareState(false), 0) << c.name;
    }
    // Four cases but two launches: a missing player or audio file is refused before anything is
    // started.
    const auto calls = win::test::ShellExecuteCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].file, text);
    EXPECT_EQ(calls[1].file, dir.Path());
    Settle();
    // The manager is asked only after a successful launch, so a failed one leaves it without any
    // request.
    EXPECT_TRUE(mgr.Ops().empty());
    EXPECT_FALSE(fs::exists(dir.File("player.record")));

    // Closing what was never opened counts as success and is answered inside the call.
    Result closed;
    av->CloseAccompany(Into(closed));
    EXPECT_EQ(closed.calls, 1);
    EXPECT_EQ(closed.code, 0);
    EXPECT_EQ(closed.text, "accompany already closed");
}

TEST_F(AccompanyTest, ThePlayerStartsAsThatFileWithOnlyItsPathOutlivesTheCloseAndIsReaped) {
    Result open = Open(player, "");  // an empty audio path is not tested
    ASSERT_EQ(open.code, 0) << open.text;
    // The share state reads 64 with the accompaniment open, -1 while an open is in flight and 0
    // when closed.
    EXPECT_EQ(av->GetShareState(false), 64);
    const auto calls = win::test::ShellExecuteCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].verb, "open");
    EXPECT_EQ(calls[0].file, player);
    EXPECT_EQ(calls[0].showCmd, 1);

    ASSERT_TRUE(WaitForRecord());
    std::vector<std::string> args;
    std::vector<std::string> fds;
    int pid = 0;
    std::istringstream record(dir.Read("player.record"));
    // The player notes one item per line behind a prefix, so "fd:2" yields "2", and an argument
    // with spaces stays one entry.
    for (std::string line; std::getline(record, line);) {
        if (line.rfind("arg:", 0) == 0) args.push_back(line.substr(4));
        if (line.rfind("fd:", 0) == 0) fds.push_back(line.substr(3));
        if (line.rfind("pid:", 0) == 0) pid = std::stoi(line.substr(4));
    }
    EXPECT_EQ(args, (std::vector<std::string>{player}));
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
    // The pid stays 0 when the record has no such line; stop here rather than look up a process
    // that cannot exist.
    ASSERT_GT(pid, 0);

    Result close;
    av->CloseAccompany(Plain(close));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.code, 0);
    EXPECT_EQ(av->GetShareState(false), 0);
    // Both the open and the close answer the caller first and fire their event afterwards.
    EXPECT_EQ(order, (std::vector<std::string>{"done:0", "opened:1024", "done:0", "closed:1024"}));
    // Still running after the close.
    const char state = ProcessState(pid);
    // 'Z' marks a process that has ended but was not yet reaped, so it does not count as running.
    EXPECT_TRUE(state != 0 && state != 'Z') << state;

    dir.Write("player.go", "");
    // An ended process keeps its /proc entry until its parent reaps it, so 0 proves the reaping
    // and not just the end.
    EXPECT_TRUE(trdtest::PumpUntil([&] { return ProcessState(pid) == 0; })) << "left as " << ProcessState(pid);
}

TEST_F(AccompanyTest, AnOpenAccompanimentOrOneInFlightStartsNothingMore) {
    // The manager now keeps each answer back until Release, which holds the open in flight.
    mgr.hold = true;
    Result first;
    av->OpenAppAccompany(player, audio, Plain(first));
    ASSERT_TRUE(Asked(1));
    EXPECT_EQ(av->GetShareState(false), -1);
    Result during;
    av->OpenAppAccompany(player, audio, Into(during));
    EXPECT_EQ(during.calls, 1);
    EXPECT_EQ(during.code, -9999);
    EXPECT_EQ(during.text, "open accompany blocking");

    // A close waits for the open in flight, then closes it.
    Result close;
    av->CloseAccompany(Plain(close));
    // Time passes, yet the close stays unanswered because the open has not been settled.
    Advance(100);
    EXPECT_EQ(close.calls, 0);
    ASSERT_TRUE(mgr.Release());
    ASSERT_TRUE(Wait(first));
    EXPECT_EQ(av->GetShareState(false), 64);
    // An open on top of an open one succeeds with code 0 but launches no second player.
    Result again;
    av->OpenAppAccompany(player, audio, Into(again));
    EXPECT_EQ(again.calls, 1);
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.text, "already system open");
    EXPECT_EQ(win::test::ShellExecuteCalls().size(), 1u);

    // The waiting close goes on only as the clock advances; give it up to 40 steps of 50, 2000 in
    // all, to reach the manager.
    for (int i = 0; i < 40 && mgr.Ops().size() < 2; ++i) Advance(50);
    ASSERT_TRUE(Asked(2));
    ASSERT_TRUE(mgr.Release(/*stopHolding=*/true));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.calls, 1);
    EXPECT_EQ(close.code, 0);
    EXPECT_EQ(mgr.Ops(), (std::vector<std::string>{"OpenSystemAccompany", "CloseAccompany"}));
}

TEST_F(AccompanyTest, AManagerFailureRestoresTheStateAndFiresNothing) {
    mgr.code = 7;
    mgr.text = "no audio device";
    Result open = Open(player, audio);
    EXPECT_EQ(open.code, 7);
    EXPECT_EQ(open.text, "no audio device");
    EXPECT_EQ(av->GetShareState(false), 0);
    mgr.code = 0;
    ASSERT_EQ(Open(player, audio).code, 0);
    mgr.code = 8;
    Result close;
    av->CloseAccompany(Plain(close));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.code, 8);
    EXPECT_EQ(av->GetShareState(false), 64);
    // The failed open and the failed close each leave only their "done" entry; the single event
    // belongs to the open that succeeded.
    EXPECT_EQ(order, (std::vector<std::string>{"done:7", "done:0", "opened:1024", "done:8"}));
}

}  // namespace
}  // namespace avtest
