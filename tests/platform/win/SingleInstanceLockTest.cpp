/*
 * Checks a named lock that one holder at a time can have, within a process and between processes.
 * The fixture points XDG_RUNTIME_DIR at a fresh folder for each test, so lock files never meet
 * those of a running program or another test. One test forks a child that holds the lock and uses
 * two pipes to keep parent and child in step. The others cover the folder used when the variable
 * is unset and the names that are refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "win/SingleInstanceLock.h"

namespace {

class SingleInstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vk-lock-XXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(SingleInstanceLockTest, SecondHolderIsToldItAlreadyExists) {
    using R = win::SingleInstanceLock::Result;
    R r1, r2, r3;
    auto first = win::SingleInstanceLock::Create("MutexQuibra", &r1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(r1, R::Created);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/MutexQuibra.lock"));
    auto second = win::SingleInstanceLock::Create("MutexQuibra", &r2);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(r2, R::AlreadyExists);
    // Destroying the holder releases the lock, so the same name can be created again straight
    // away.
    first.reset();
    auto third = win::SingleInstanceLock::Create("MutexQuibra", &r3);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(r3, R::Created);
}

TEST_F(SingleInstanceLockTest, LockEndsWithItsHolderProcess) {
    using R = win::SingleInstanceLock::Result;
    // One pipe tells the parent that the child has the lock, the other keeps the child alive until
    // the parent has looked. Both are made before the fork so that each process has their ends.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t pid = fork();
    if (pid == 0) {
        R r;
        auto lock = win::SingleInstanceLock::Create("MutexQuibra", &r);
        char c = lock ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        // Ending with _exit also keeps the forked copy from going on with the test program and
        // removing the parent's folder in TearDown.
        _exit(0);  // the lock is not released by us: the system drops it with the process
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    R r;
    EXPECT_EQ(win::SingleInstanceLock::Create("MutexQuibra", &r), nullptr);
    EXPECT_EQ(r, R::AlreadyExists);
    (void)!write(toChild[1], &c, 1);
    int status = 0;
    // The child must be gone before the lock is tried again; without this wait the next Create
    // could still meet the child's lock.
    waitpid(pid, &status, 0);
    EXPECT_NE(win::SingleInstanceLock::Create("MutexQuibra", &r), nullptr);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

TEST_F(SingleInstanceLockTest, FolderFallsBackToPrivateTmpFolder) {
    unsetenv("XDG_RUNTIME_DIR");
    std::string folder = win::SingleInstanceLock::LockFolder();
    EXPECT_EQ(folder, "/tmp/vklive-run-" + std::to_string(getuid()) + "/");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Octal 022 is the write permission of group and others; neither may be set on a folder under
    // the shared /tmp.
    EXPECT_EQ(st.st_mode & 022, 0u);
}

TEST_F(SingleInstanceLockTest, NamesThatLeaveTheFolderAreRefused) {
    using R = win::SingleInstanceLock::Result;
    R r;
    // This name would put the lock file in the parent of the lock folder.
    EXPECT_EQ(win::SingleInstanceLock::Create("../x", &r), nullptr);
    EXPECT_EQ(r, R::Failed);
    EXPECT_EQ(win::SingleInstanceLock::Create("", &r), nullptr);
}

}  // namespace
