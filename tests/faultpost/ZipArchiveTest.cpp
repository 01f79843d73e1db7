// The zip writer: entry names under the root name with "\" joins, contents, the zeroed time record, appending,
// empty folders and links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "FaultPostFixture.h"
#include "ZipArchive.h"

namespace fs = std::filesystem;

namespace fptest {
namespace {

// Packs small folder trees in the fixture's temporary folder with ZipFolder and reads the archives
// back with ReadZip to compare names, contents and attributes. One test also uses the calls
// beneath it: an archive is opened, entries are added from buffers or files, and it is closed
// before it is read. Failures are checked by the returned false together with the printed message.
class ZipArchiveTest : public FaultPostTest {};

TEST_F(ZipArchiveTest, FolderTreeReadsBackWithRootNamesContentsAndZeroDate) {
    const std::string dir = TmpDir() + "/pack";
    WriteFile(dir + "/a.txt", "alpha");
    WriteFile(dir + "/logs/today.log", std::string(300000, 'x'));
    // A folder without files leaves no trace in the archive: the expected list below has only the
    // two files.
    fs::create_directories(dir + "/empty");
    const std::string zipPath = TmpDir() + "/out.zip";

    ASSERT_TRUE(ZipFolder(dir, zipPath, "QuibraCrash"));

    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(zipPath, &entries));
    EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"QuibraCrash\\a.txt", "QuibraCrash\\logs\\today.log"}));
    EXPECT_EQ(entries[0].data, "alpha");
    EXPECT_EQ(entries[1].data, std::string(300000, 'x'));
    for (const auto& e : entries) {
        // The date is in the upper 16 bits and the time in the lower. A zeroed time record has
        // month 0, which is stored as 1 in the month bits: 1 << 5 is 0x20.
        EXPECT_EQ(e.dosDate, 0x0020u << 16) << e.name;
        EXPECT_EQ(e.externalAttributes, 0u) << e.name;
    }
    struct stat st {};
    ASSERT_EQ(::stat(zipPath.c_str(), &st), 0);
    // Only the owner may read or write the archive, since crash data can be private.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Packing again does not replace an entry of the same name. Both stay, oldest first, so a reader
// that looks up by name has to choose.
TEST_F(ZipArchiveTest, ZippingIntoAnExistingArchiveKeepsTheEarlierEntriesAndDuplicates) {
    const std::string dir = TmpDir() + "/pack";
    WriteFile(dir + "/a.txt", "first");
    const std::string zipPath = TmpDir() + "/out.zip";
    ASSERT_TRUE(ZipFolder(dir, zipPath, "QuibraCrash"));
    WriteFile(dir + "/a.txt", "second");
    ASSERT_TRUE(ZipFolder(dir, zipPath, "QuibraCrash"));

    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(zipPath, &entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "QuibraCrash\\a.txt");
    EXPECT_EQ(entries[0].data, "first");
    EXPECT_EQ(entries[1].name, "QuibraCrash\\a.txt");
    EXPECT_EQ(entries[1].data, "second");
}

TEST_F(ZipArchiveTest, LinksAreNeitherFollowedNorPacked) {
    const std::string dir = TmpDir() + "/pack";
    WriteFile(dir + "/real.txt", "real");
    WriteFile(TmpDir() + "/outside.txt", "secret");
    // Following "up" would lead to the parent folder, which contains the packed folder itself, so
    // the walk could go round without end. The second link would bring in a file from outside the
    // tree.
    ASSERT_EQ(::symlink("..", (dir + "/up").c_str()), 0);
    ASSERT_EQ(::symlink((TmpDir() + "/outside.txt").c_str(), (dir + "/link.txt").c_str()), 0);
    const std::string zipPath = TmpDir() + "/out.zip";

    ASSERT_TRUE(ZipFolder(dir, zipPath, "QuibraCrash"));
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(zipPath, &entries));
    EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"QuibraCrash\\real.txt"}));
}

TEST_F(ZipArchiveTest, APlantedLinkAtTheArchivePathIsNotFollowed) {
    const std::string dir = TmpDir() + "/pack";
    WriteFile(dir + "/a.txt", "a");
    const std::string victim = TmpDir() + "/victim.txt";
    WriteFile(victim, "keep me");
    const std::string zipPath = TmpDir() + "/out.zip";
    ASSERT_EQ(::symlink(victim.c_str(), zipPath.c_str()), 0);

    // Packing must fail rather than write through the link; the file it points to keeps its
    // content.
    EXPECT_FALSE(ZipFolder(dir, zipPath, "QuibraCrash"));
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_TRUE(HasLine("create zip file failed.\n"));
}

TEST_F(ZipArchiveTest, BadInputsFailWithTheirMessages) {
    const std::string zipPath = TmpDir() + "/out.zip";
    EXPECT_FALSE(ZipFolder("", zipPath, "QuibraCrash"));
    EXPECT_TRUE(HasLine("filepath is empty"));
    EXPECT_FALSE(ZipFolder(TmpDir() + "/missing", TmpDir() + "/out2.zip", "QuibraCrash"));
    EXPECT_TRUE(HasLine("find file invalid handle"));

    zipFile zip = OpenZipForWrite(TmpDir() + "/out3.zip");
    ASSERT_NE(zip, nullptr);
    // A length of 0, an empty name and a name with ".." are refused, the last also when the ".."
    // stands in the middle. The entry list at the end shows that refused calls leave no entry.
    EXPECT_FALSE(ZipAddBuffer(zip, "UserDesc.txt", "x", 0));
    EXPECT_FALSE(ZipAddBuffer(zip, "", "x", 1));
    EXPECT_FALSE(ZipAddBuffer(zip, "..\\escape.txt", "x", 1));
    EXPECT_FALSE(ZipAddFile(zip, "QuibraCrash\\..\\..\\x", TmpDir() + "/out.zip"));
    EXPECT_FALSE(ZipAddFile(zip, "QuibraCrash\\missing", TmpDir() + "/missing"));
    EXPECT_TRUE(HasLine("Open source file failed.\n"));
    // The archive is still usable after the refused and failed calls.
    EXPECT_TRUE(ZipAddBuffer(zip, "UserDesc.txt", "hi", 2));
    // The zip directory is written on closing, so the archive can only be read after this.
    ASSERT_TRUE(CloseZip(zip));
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(TmpDir() + "/out3.zip", &entries));
    // The entry of the file that could not be opened stays, empty.
    EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"QuibraCrash\\missing", "UserDesc.txt"}));
    EXPECT_EQ(entries[0].data, "");
    EXPECT_EQ(entries[1].data, "hi");
}

// Given a file instead of a folder, ZipFolder makes one entry from the root name and the file's
// own name.
TEST_F(ZipArchiveTest, ASingleFileIsPackedUnderItsOwnName) {
    WriteFile(TmpDir() + "/one.txt", "one");
    ASSERT_TRUE(ZipFolder(TmpDir() + "/one.txt", TmpDir() + "/out.zip", "Root"));
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(TmpDir() + "/out.zip", &entries));
    EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"Root\\one.txt"}));
}

}  // namespace
}  // namespace fptest
