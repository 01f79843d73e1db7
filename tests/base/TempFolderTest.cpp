// The temporary folder: $TMPDIR, else the private per-user folder, which is made private or refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "base/TempFolder.h"
#include "support/TempDir.h"

namespace {

// Checks how the temporary folder is chosen and how the private per-user folder is created,
// tightened or refused. The tests set TMPDIR or lay out a parent folder, call the base functions,
// then read the outcome back from the file system through StateOf, so the returned path alone does
// not decide. A refusal shows as an empty path from PrivateUserFolder and as false from
// MakePrivateFolder.
constexpr uid_t kNobody = 65534;

struct FolderState {
    bool exists = false;
    bool isFolder = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

// lstat describes a symbolic link itself, so a link to a folder has isFolder false. A path it
// cannot read gives the default state, whose owner 0 is also root's id. The mask 07777 keeps the
// sticky and set-id bits, so 01777 does not pass for 0777.
FolderState StateOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return {};
    return {true, S_ISDIR(st.st_mode), st.st_uid, st.st_mode & 07777};
}

// Sets TMPDIR (or unsets it for nullopt) for one test and gives the old value back.
class ScopedTmpDir {
public:
    explicit ScopedTmpDir(const std::optional<std::string>& value) {
        // Copied into a string before the change below, because setenv and unsetenv may invalidate
        // the pointer from getenv. An unset variable leaves old_ empty, which the destructor tells
        // apart from one set to "".
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        if (value) {
            setenv("TMPDIR", value->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    ~ScopedTmpDir() {
        if (old_) {
            setenv("TMPDIR", old_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    std::optional<std::string> old_;
};

TEST(TempFolder, TmpdirWinsElseThePrivateFolderUnderTmp) {
    {
        ScopedTmpDir env("/some/tmp");
        EXPECT_EQ(base::GetTempFolder(), "/some/tmp/");
    }
    {
        ScopedTmpDir env("/some/tmp/");
        EXPECT_EQ(base::GetTempFolder(), "/some/tmp/");
    }
    // Unset and empty TMPDIR must lead to the same fallback.
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        ScopedTmpDir env(value);
        const std::string own = "/tmp/vklive-" + std::to_string(getuid());
        EXPECT_EQ(base::GetTempFolder(), own + "/");
        const FolderState state = StateOf(own);
        EXPECT_TRUE(state.isFolder);
        EXPECT_EQ(state.owner, getuid());
        EXPECT_EQ(state.mode, 0700u);
    }
}

TEST(TempFolder, MissingPrivateFolderIsMadeWithOwnerOnlyMode) {
    vktest::TempDir parent;
    const std::string own = parent.Path() + "/vklive-" + std::to_string(getuid());
    EXPECT_EQ(base::PrivateUserFolder(parent.Path()), own + "/");
    // The folder exists by now, so this call also covers reuse, and the parent's trailing slash
    // must not be doubled.
    EXPECT_EQ(base::PrivateUserFolder(parent.Path() + "/"), own + "/");
    const FolderState state = StateOf(own);
    EXPECT_TRUE(state.isFolder);
    EXPECT_EQ(state.owner, getuid());
    EXPECT_EQ(state.mode, 0700u);
}

TEST(TempFolder, ExistingFolderOfOursWithAnotherModeIsMadePrivate) {
    for (mode_t mode : {0777u, 0755u, 0500u, 01777u}) {
        vktest::TempDir parent;
        const std::string own = parent.Path() + "/vklive-" + std::to_string(getuid());
        ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
        // mkdir's mode is cut down by the umask while chmod's is not, so the exact starting mode
        // is set here.
        ASSERT_EQ(chmod(own.c_str(), mode), 0);
        EXPECT_EQ(base::PrivateUserFolder(parent.Path()), own + "/") << std::oct << mode;
        EXPECT_EQ(StateOf(own).mode, 0700u) << std::oct << mode;
    }
}

TEST(TempFolder, LinksFilesAndOtherOwnersFoldersAreRefusedUntouched) {
    vktest::TempDir parent;
    const std::string own = parent.Path() + "/vklive-" + std::to_string(getuid());
    const std::string elsewhere = parent.Path() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);

    // The target is a real folder of the same user, so following the link would find nothing to
    // refuse.
    ASSERT_EQ(symlink(elsewhere.c_str(), own.c_str()), 0);
    EXPECT_EQ(base::PrivateUserFolder(parent.Path()), "");
    EXPECT_EQ(StateOf(elsewhere).mode, 0755u) << "the link's target is left alone";
    ASSERT_EQ(unlink(own.c_str()), 0);

    std::ofstream(own) << "a file";
    EXPECT_EQ(base::PrivateUserFolder(parent.Path()), "");
    EXPECT_FALSE(StateOf(own).isFolder);
    ASSERT_EQ(unlink(own.c_str()), 0);

    // A folder of another user: as root one is made for the test; otherwise the root folder is one.
    std::string foreign = "/";
    // Only a privileged process can give a folder away with chown.
    if (geteuid() == 0) {
        foreign = own;
        ASSERT_EQ(mkdir(foreign.c_str(), 0777), 0);
        ASSERT_EQ(chmod(foreign.c_str(), 0777), 0);
        ASSERT_EQ(chown(foreign.c_str(), kNobody, kNobody), 0);
        EXPECT_EQ(base::PrivateUserFolder(parent.Path()), "");
    }
    const FolderState before = StateOf(foreign);
    ASSERT_NE(before.owner, getuid());
    EXPECT_FALSE(base::MakePrivateFolder(foreign));
    const FolderState after = StateOf(foreign);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.mode, before.mode);
}

TEST(TempFolder, EmptyOrUnmakeablePathIsRefused) {
    vktest::TempDir parent;
    EXPECT_FALSE(base::MakePrivateFolder(""));
    // The parent "missing" does not exist, so success would mean that parents are created too.
    EXPECT_FALSE(base::MakePrivateFolder(parent.File("missing/child")));
    EXPECT_EQ(base::PrivateUserFolder(parent.File("missing")), "");
}

}  // namespace
