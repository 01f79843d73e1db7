// A courseware file's storage.json: picture paths relative to the file's folder and read back through the path
// sanitiser, tampered and oversized files refused whole, atomic writes with failures reported.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "DocStorage.h"
#include "WbssLimits.h"
#include "support/TempDir.h"
#include "win/DebugOutput.h"

using VKLiveWbss::DocStorage;
namespace fs = std::filesystem;

namespace {

class DocStorageTest : public ::testing::Test {
protected:
    // Folder() only builds a path, so the folder has to be created before a test writes into it.
    void SetUp() override { fs::create_directories(Folder()); }
    std::string Folder() const { return tmp_.File("doc"); }
    std::string File() const { return Folder() + "/storage.json"; }
    // A storage.json listing `paths`, every one downloaded.
    void WriteEntries(const std::vector<std::string>& paths) {
        // The JSON is built by hand and not through Save, so that it can hold paths Save would not
        // produce.
        Json::Value root;
        root["Id"] = "doc";
        root["pages"] = static_cast<int>(paths.size());
        root["paths"] = Json::Value(Json::arrayValue);
        for (const std::string& p : paths) {
            Json::Value item;
            item["isDownload"] = 1;
            item["path"] = p;
            item["url"] = "http://cdn.example/" + p;
            root["paths"].append(item);
        }
        std::ofstream(File()) << root.toStyledString();
    }

    vktest::TempDir tmp_{"wbssstorage"};
};

TEST_F(DocStorageTest, PathsAreWrittenRelativeAndReadBackInsideTheFolder) {
    DocStorage storage(File());
    storage.AddPage(Folder() + "/1.png", "http://cdn.example/1.png", true);
    storage.AddPage(Folder() + "/2.png", "http://cdn.example/2.png", false);
    ASSERT_TRUE(storage.Save());
    std::ifstream in(File());
    Json::Value root;
    in >> root;
    EXPECT_EQ(root["paths"][0]["path"].asString(), "1.png");
    EXPECT_EQ(root["paths"][1]["path"].asString(), "2.png");

    // A second object has to read the file, which shows that the entries come from disk and not
    // from memory. The relative "1.png" comes back joined to the folder, with its download flag.
    DocStorage again(File());
    again.Load();
    ASSERT_EQ(again.Entries().size(), 2u);
    EXPECT_EQ(again.Entries()[0].path, Folder() + "/1.png");
    EXPECT_TRUE(again.Entries()[0].downloaded);
    EXPECT_FALSE(again.Entries()[1].downloaded);
}

TEST_F(DocStorageTest, AbsoluteOrEscapingPathsRefuseTheWholeFile) {
    // The first four forms are absolute or climb out of the folder, "a/../../1.png" only at its
    // second step. The last two would stay inside, but an empty segment or a "." is refused too.
    const std::string cases[] = {"/etc/passwd", "../other/1.png", "a/../../1.png", "..", "", "a//b.png", "./1.png"};
    for (const std::string& bad : cases) {
        // The good entry comes first, so an empty result shows that one bad path discards the
        // whole file and not just its own entry.
        WriteEntries({"1.png", bad});
        DocStorage storage(File());
        win::DebugOutputCapture output;
        storage.Load();
        EXPECT_TRUE(storage.Entries().empty()) << bad;
        EXPECT_EQ(storage.Id(), "") << bad;
        ASSERT_FALSE(output.Strings().empty()) << bad;
    }
    // A plain subfolder is allowed: only the form of a path decides, not its depth.
    WriteEntries({"1.png", "sub/2.png"});
    DocStorage storage(File());
    storage.Load();
    EXPECT_EQ(storage.Entries().size(), 2u);
    EXPECT_EQ(storage.Id(), "doc");
}

// The bound is inclusive. Exactly kMaxStorageEntries entries load in full, while one more empties
// the result instead of cutting it off at the bound.
TEST_F(DocStorageTest, MoreEntriesThanTheBoundAreRefused) {
    std::vector<std::string> names;
    for (size_t i = 0; i < VKLiveWbss::WbssLimits::kMaxStorageEntries; ++i) names.push_back(std::to_string(i) + ".png");
    WriteEntries(names);
    DocStorage atBound(File());
    atBound.Load();
    EXPECT_EQ(atBound.Entries().size(), names.size());
    names.push_back("one-more.png");
    WriteEntries(names);
    DocStorage beyond(File());
    beyond.Load();
    EXPECT_TRUE(beyond.Entries().empty());
}

TEST_F(DocStorageTest, SaveReplacesTheFileWholeAndAFailedWriteIsReportedAndKeepsIt) {
    DocStorage storage(File());
    storage.AddPage(Folder() + "/1.png", "u", true);
    ASSERT_TRUE(storage.Save());
    struct stat before {};
    ASSERT_EQ(::stat(File().c_str(), &before), 0);
    // A reader holding the old file keeps reading the old bytes: the new content comes as a new file.
    fs::create_hard_link(File(), tmp_.File("old-link"));
    // The second save lists two pages. Had it written into the existing file, the hard link would
    // show two as well; it must still show one.
    storage.AddPage(Folder() + "/2.png", "u2", true);
    ASSERT_TRUE(storage.Save());
    struct stat after {};
    ASSERT_EQ(::stat(File().c_str(), &after), 0);
    // The hard link keeps the old inode in use, so its number cannot be given to the new file and
    // the comparison is reliable.
    EXPECT_NE(before.st_ino, after.st_ino);
    std::ifstream old(tmp_.File("old-link"));
    Json::Value oldRoot;
    old >> oldRoot;
    EXPECT_EQ(oldRoot["paths"].size(), 1u);

    // The write fails (the target is a folder): reported, answered false, nothing replaced.
    DocStorage blocked(tmp_.File("blocked/storage.json"));
    // This creates the parent folder too, so the only obstacle is the folder that occupies the
    // file's own name.
    fs::create_directories(tmp_.File("blocked/storage.json"));
    win::DebugOutputCapture output;
    EXPECT_FALSE(blocked.Save());
    ASSERT_EQ(output.Strings().size(), 1u);
    EXPECT_NE(output.Strings()[0].find(L"storage.json could not be written"), std::wstring::npos);
    EXPECT_TRUE(fs::is_directory(tmp_.File("blocked/storage.json")));
}

}  // namespace
