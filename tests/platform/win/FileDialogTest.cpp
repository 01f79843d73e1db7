// The open-file dialog: the request as the caller wrote it, the scripted answers, the flags that check the chosen
// path, the buffer limit and a registered chooser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "base/TextConv.h"
#include "win/FileDialog.h"

namespace {

// Scripted answers, recorded calls and the chooser outlive a test, so they are cleared around each
// one. The chooser must go in TearDown: one test registers a lambda that holds the fixture's
// address, which is invalid once the fixture is destroyed.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::test::ResetOpenFile();
        dir = std::filesystem::path(::testing::TempDir()) / "file_dialog_test";
        std::filesystem::create_directories(dir);
        file = (dir / "clip.mp4").string();
        // The file really exists on disk, as the must-exist flags check the chosen path there.
        std::ofstream(file) << "x";
    }
    void TearDown() override {
        win::test::ResetOpenFile();
        win::SetOpenFileChooser(nullptr);
        std::filesystem::remove_all(dir);
    }
    // Runs the dialog over a buffer of `size` characters; answers the result and the buffer's text.
    std::pair<int, std::wstring> Run(win::DWORD flags, win::DWORD size = 255) {
        std::wstring buffer(size, L'\0');
        win::OPENFILENAMEW ofn;
        // Pairs of label and pattern, each closed by a zero. The zero the compiler adds after the
        // literal makes the empty string that ends the list.
        ofn.lpstrFilter = L"媒体\0*.mp4;*.mp3\0全部\0*.*\0";
        // Counted from one, so this selects the second pair.
        ofn.nFilterIndex = 2;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = size;
        ofn.Flags = flags;
        const int ok = win::GetOpenFileNameW(&ofn);
        // Copying from the C string stops at the first zero. Returning the buffer itself would
        // keep its padding up to `size`, and no comparison with a path would hold.
        return {ok, std::wstring(buffer.c_str())};
    }

    std::filesystem::path dir;
    std::string file;
};

TEST_F(FileDialogTest, TheRequestIsRecordedAndTheScriptedPathFillsTheBuffer) {
    win::test::ScriptOpenFile(base::Utf8ToWide(file));
    const auto [ok, path] = Run(win::OFN_FILEMUSTEXIST | win::OFN_PATHMUSTEXIST);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(path, base::Utf8ToWide(file));
    const auto calls = win::test::OpenFileCalls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].filters.size(), 2u);
    EXPECT_EQ(calls[0].filters[0].first, L"媒体");
    EXPECT_EQ(calls[0].filters[0].second, L"*.mp4;*.mp3");
    EXPECT_EQ(calls[0].filters[1].second, L"*.*");
    EXPECT_EQ(calls[0].filterIndex, 2u);
    EXPECT_EQ(calls[0].maxFile, 255u);
}

// No answer means the user cancelled. A missing file is refused only under the flag that demands
// it, and a missing folder under the path flag. Cancelled and refused choices both answer 0 with
// error 0; only the path that does not fit in 4 characters sets an error, which is how a caller
// tells them apart.
TEST_F(FileDialogTest, CancelsMissingFilesAndPathsThatDoNotFit) {
    struct Case {
        std::optional<std::wstring> answer;
        win::DWORD flags;
        win::DWORD size;
        int ok;
        win::DWORD error;
    } cases[] = {
        {std::nullopt, 0, 255, 0, 0},
        {base::Utf8ToWide((dir / "none.mp4").string()), win::OFN_FILEMUSTEXIST, 255, 0, 0},
        {base::Utf8ToWide((dir / "none.mp4").string()), 0, 255, 1, 0},
        {base::Utf8ToWide((dir / "no" / "none.mp4").string()), win::OFN_PATHMUSTEXIST, 255, 0, 0},
        {base::Utf8ToWide(file), 0, 4, 0, win::FNERR_BUFFERTOOSMALL},
    };
    for (const Case& c : cases) {
        win::test::ScriptOpenFile(c.answer);
        EXPECT_EQ(Run(c.flags, c.size).first, c.ok) << c.flags << " " << c.size;
        EXPECT_EQ(win::CommDlgExtendedError(), c.error);
    }
}

TEST_F(FileDialogTest, WithoutAScriptTheRegisteredChooserAnswersElseItIsCancelled) {
    // With neither a script nor a chooser the dialog counts as cancelled.
    EXPECT_EQ(Run(0).first, 0);
    win::SetOpenFileChooser([this](const win::OpenFileRequest& request) -> std::optional<std::wstring> {
        EXPECT_EQ(request.maxFile, 255u);
        return base::Utf8ToWide(file);
    });
    // The chooser's answer is used under the must-exist flag, which it meets because SetUp made
    // the file.
    const auto [ok, path] = Run(win::OFN_FILEMUSTEXIST);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(path, base::Utf8ToWide(file));
}

}  // namespace
