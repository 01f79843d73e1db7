// The existence test on a UTF-8 path: files and folders exist, as with the real call; a missing entry, a dangling
// link and an empty path do not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "win/PathFileExists.h"

namespace {

namespace fs = std::filesystem;

TEST(PathFileExistsTest, FilesAndFoldersExistMissingEntriesDanglingLinksAndEmptyPathsDoNot) {
    const fs::path dir = fs::temp_directory_path() / ("vk-pathexists-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ASSERT_TRUE(fs::create_directories(dir / "a folder; é"));
    const fs::path file = dir / "a song; é.mp3";
    std::ofstream(file) << "la";
    fs::create_symlink(dir / "gone", dir / "dangling");
    fs::create_symlink(file, dir / "link to the song");

    const struct {
        fs::path path;
        bool exists;
    } cases[] = {
        {file, true},          {dir / "a folder; é", true}, {dir / "link to the song", true},
        {dir / "gone", false}, {dir / "dangling", false},   {file / "under a file", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(win::PathFileExistsW(c.path.string()), c.exists) << c.path;
    fs::remove_all(dir);
}

}  // namespace
