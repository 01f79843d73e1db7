// The problem report's collection in a temporary program folder, packed by the real crash-report sender in its zip
// mode: today's client and SDK logs only, a missing systeminfo.txt skipped, app.config with its secrets masked, the
// zip read back; a planted link at "Quibra" refuses the collection and leaves what it names untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "UI/FeedbackReporter.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ZipEntries.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"

namespace fs = std::filesystem;

namespace {

// Runs the report's file collection against a throwaway program folder and a TMPDIR of its own,
// then inspects what came out: the collection folder, the zip and the file modes. SetUp puts the
// sender program in place; the tests that collect write their input through Write, call
// CollectAndZip and look into the folder with Collected. Members are built in declaration order,
// which matters: tmp_ is made from root_, and tmpEnv_ from tmp_. Destruction runs the other way,
// so the TMPDIR override ends before the folder it names.
class FeedbackCollectTest : public ::testing::Test {
protected:
    // TMPDIR already names tmp_ here, because members are built before SetUp runs; the folder
    // itself does not exist until this call.
    void SetUp() override {
        fs::create_directories(tmp_);
        prog_ = root_.Path() + "/P/";
        fs::create_directories(prog_);
        fs::copy_file(FAULTPOST_BIN, prog_ + "faultpost");
        today_ = FeedbackReporter::Today();
    }
    void Write(const std::string& relative, const std::string& bytes) { root_.Write("P/" + relative, bytes); }
    // lstat does not follow links, so even a dangling link left in the collection folder would
    // count as present.
    bool Collected(const std::string& name) const {
        struct stat st {};
        return ::lstat((FeedbackReporter::CollectionFolder() + name).c_str(), &st) == 0;
    }

    win::ScopedManualClock clock_;
    vktest::TempDir root_{"feedback-collect"};
    std::string tmp_ = root_.Path() + "/tmp";
    vktest::ScopedEnv tmpEnv_{"TMPDIR", tmp_};
    std::string prog_;
    std::string today_;
};

TEST_F(FeedbackCollectTest, TodaysLogsTheSystemInformationAndTheMaskedSettingsArePackedByTheSender) {
    struct Case {
        std::string file;  // under the program folder
        bool collected;
    };
    // A client log needs today's date before a dash. An SDK log needs both the vksdk_ prefix and
    // today's date between underscores, so imsdk_ with today's date stays out, as do names without
    // a date.
    const std::vector<Case> cases = {
        {"log/" + today_ + "-101010.log", true},
        {"log/" + today_ + "-235959.log", true},
        {"log/19991231-101010.log", false},
        {"log/vklive.log", false},
        {"log/vkSdk/vksdk_live_" + today_ + "_1.log", true},
        {"log/vkSdk/vksdk_live_19991231_1.log", false},
        {"log/vkSdk/vksdk_live.log", false},
        {"log/vkSdk/imsdk_" + today_ + "_1.log", false},
        {"systeminfo.txt", true},
    };
    // The content repeats the file's own path, so a file packed under another's name would show up
    // in the data check below.
    for (const Case& c : cases) Write(c.file, "bytes of " + c.file);
    Write("config/app.config",
          "login.curUser=amy\nlogin.curPwd=Sup3rSecretValue\nserver.quibra.signKey=SignKeyValue\n");
    // A stale file of an earlier report goes first.
    ASSERT_TRUE(fs::create_directories(FeedbackReporter::CollectionFolder()));
    root_.Write("tmp/Quibra/Crash/CrashRpt/stale.txt", "stale");
    // Each call makes a new name, so the path is kept for reading the zip afterwards.
    const std::string zip = FeedbackReporter::WorkZipPath();
    win::DebugOutputCapture capture;

    ASSERT_TRUE(FeedbackReporter::CollectAndZip(zip, prog_, 300000));

    std::vector<vktest::ZipEntry> entries;
    ASSERT_TRUE(vktest::ReadZip(zip, &entries)) << zip;
    for (const Case& c : cases) {
        const std::string name = fs::path(c.file).filename().string();
        // Sub-folders are flattened: log/vkSdk/x.log is expected as QuibraCrash\x.log, with a
        // backslash inside the entry name.
        const vktest::ZipEntry* entry = vktest::FindEntry(entries, "QuibraCrash\\" + name);
        EXPECT_EQ(entry != nullptr, c.collected) << c.file;
        EXPECT_EQ(Collected(name), c.collected) << c.file;
        if (entry != nullptr) EXPECT_EQ(entry->data, "bytes of " + c.file);
    }
    EXPECT_FALSE(Collected("stale.txt"));
    const vktest::ZipEntry* config = vktest::FindEntry(entries, "QuibraCrash\\app.config");
    ASSERT_NE(config, nullptr);
    // A masked value keeps its first four characters followed by three stars: Sup3rSecretValue
    // becomes Sup3***. The user name is not masked.
    EXPECT_EQ(config->data, "login.curUser=amy\nlogin.curPwd=Sup3***\nserver.quibra.signKey=Sign***\n");
    EXPECT_NE(root_.Read("P/config/app.config").find("Sup3rSecretValue"), std::string::npos) << "the raw file stays";
    struct stat st {};
    ASSERT_EQ(::stat((FeedbackReporter::CollectionFolder() + "app.config").c_str(), &st), 0);
    // The mask 0777 drops the file type bits; what remains must let the owner alone read the copy.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((tmp_ + "/Quibra/Crash").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The sender signals its event once the zip is written.
    const std::string again = FeedbackReporter::WorkZipPath();
    // CollectAndZip answers a bare bool, so the sender is run again directly to see how the wait
    // ended. The collection folder is still filled, hence the same number of entries in the second
    // zip.
    EXPECT_EQ(FeedbackReporter::RunZipMode(prog_ + "faultpost", FeedbackReporter::CollectionFolder(), again, 300000),
              FeedbackReporter::ZipRun::Signalled);
    std::vector<vktest::ZipEntry> second;
    ASSERT_TRUE(vktest::ReadZip(again, &second));
    EXPECT_EQ(vktest::EntryNames(second).size(), entries.size());
    const std::vector<std::wstring> lines = capture.Strings();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"copy files to directory\n"), lines.end());
}

TEST_F(FeedbackCollectTest, AMissingSystemInformationIsSkippedAndAMissingSenderMakesNoZip) {
    Write("log/" + today_ + "-101010.log", "client log");
    fs::remove(prog_ + "faultpost");
    const std::string zip = FeedbackReporter::WorkZipPath();
    // The answer covers the collection, not the zip: it is true even though no sender could be
    // started, so callers have to check for the zip itself.
    EXPECT_TRUE(FeedbackReporter::CollectAndZip(zip, prog_, 300000));
    EXPECT_TRUE(Collected(today_ + "-101010.log"));
    EXPECT_FALSE(Collected("systeminfo.txt"));
    EXPECT_FALSE(Collected("app.config"));
    EXPECT_FALSE(fs::exists(zip));
}

TEST_F(FeedbackCollectTest, APlantedLinkAtTheCrashFolderRefusesTheCollection) {
    Write("log/" + today_ + "-101010.log", "client log");
    Write("config/app.config", "login.curPwd=Sup3rSecretValue\n");
    const std::string elsewhere = root_.Path() + "/elsewhere";
    root_.Write("elsewhere/Crash/CrashRpt/theirs.txt", "keep me");
    // The link must stand before the collection starts, so that the private folder's path already
    // leads into the other folder.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (tmp_ + "/Quibra").c_str()), 0);
    EXPECT_FALSE(FeedbackReporter::CollectAndZip(FeedbackReporter::WorkZipPath(), prog_, 300000));
    EXPECT_EQ(root_.Read("elsewhere/Crash/CrashRpt/theirs.txt"), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere + "/Crash/CrashRpt"), fs::directory_iterator()), 1);
    // The work zip's path lies directly in Crash, so a zip written through the link would be
    // counted here; the line above does the same for collected files.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere + "/Crash"), fs::directory_iterator()), 1);
}

TEST_F(FeedbackCollectTest, WorkingPathsLieInThePrivateCrashFolder) {
    EXPECT_EQ(FeedbackReporter::CollectionFolder(), tmp_ + "/Quibra/Crash/CrashRpt/");
    EXPECT_EQ(FeedbackReporter::UploadZipPath("5.3.4.138"), tmp_ + "/Quibra/Crash/CrashRpt_V5.3.4.138.zip");
    const std::string a = FeedbackReporter::WorkZipPath();
    EXPECT_NE(a, FeedbackReporter::WorkZipPath());
    const std::string name = a.substr(a.rfind('/') + 1);
    // One tilde, 32 digits and ".zip" make 37 characters; the size is asserted first because the
    // checks below index into the name.
    ASSERT_EQ(name.size(), 1u + 32u + 4u) << a;
    EXPECT_EQ(name[0], '~');
    // Searching from index 1, the first character that is no upper-case hex digit must be the dot
    // at 33, which proves that 1 to 32 are all digits.
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 1), 33u);
}

}  // namespace
